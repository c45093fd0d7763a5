package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.midlet.MIDlet;

// A probe that does its work once when started, prints each line it has to say with its prefix in
// front (a failure as "failed: " and the exception), then "done", and ends.
abstract class ProbeMidlet extends MIDlet {
    private final String prefix;

    ProbeMidlet(String prefix) {
        this.prefix = prefix;
    }

    protected void startApp() {
        try {
            play();
        } catch (Throwable t) {
            say("failed: " + t);
        }
        say("done");
        notifyDestroyed();
    }

    abstract void play() throws Exception;

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    void say(String line) {
        System.out.println(prefix + line);
    }

    // A prefetched player of the content, telling `events` what it does.
    static Player prefetched(byte[] content, String type, Events events) throws Exception {
        Player p = Manager.createPlayer(new ByteArrayInputStream(content), type);
        p.addPlayerListener(events);
        p.prefetch();
        return p;
    }
}
