package vorn.mediaprobe;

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
}
