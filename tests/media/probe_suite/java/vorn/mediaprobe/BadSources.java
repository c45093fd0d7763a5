package vorn.mediaprobe;

import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.midlet.MIDlet;

// DataSources that misbehave, one way each: what Manager.createPlayer and realize make of them
// ("bad: <case>: <outcome>; <what the source was asked>"), then a well-behaved source still plays
// to its end in the same VM.
public class BadSources extends MIDlet {
    private static final String[] CASES = {
        "well", "connect throws IOException", "connect throws ArithmeticException", "no streams", "a null stream",
        "getContentType throws", "start throws IOException", "read gives 0", "read gives more than asked",
        "read gives -7", "read throws NullPointerException", "read throws IOException",
        "stop and disconnect throw", "the stream lies about its length",
    };

    protected void startApp() {
        byte[] wav = Content.wav(400, null);
        for (int mode = 0; mode < CASES.length; mode++) {
            ProbeSource source = new ProbeSource(wav, "audio/x-wav", null, 4096, mode);
            print(CASES[mode] + ": " + outcome(source) + "; " + source.log);
        }
        try {
            ProbeSource noType = new ProbeSource(wav, null, null, 4096, ProbeSource.WELL);
            print("no content type: " + outcome(noType) + "; " + noType.log);
            ProbeSource text = new ProbeSource(wav, "text/plain", null, 4096, ProbeSource.WELL);
            print("text/plain: " + outcome(text) + "; " + text.log);
            // A realize that failed has used the content up: a second one fails too.
            ProbeSource once = new ProbeSource(wav, "audio/x-wav", null, 4096, ProbeSource.READ_IO);
            Player p = Manager.createPlayer(once);
            print("realize after a failed realize: " + realize(p) + ", then " + realize(p) + "; " + once.log);
            p.close();
            print("closed: " + once.log);

            // A MIDlet's InputStream is held to the same rules.
            InputStream zero = new InputStream() {
                public int read() {
                    return 0;
                }

                public int read(byte[] b, int off, int len) {
                    return 0;
                }
            };
            Player fromZero = Manager.createPlayer(zero, "audio/x-wav");
            print("an InputStream that reads 0: " + realize(fromZero));
            fromZero.close();

            ProbeSource good = new ProbeSource(Content.wav(4000, null), "audio/x-wav", null, 512, ProbeSource.WELL);
            Player player = Manager.createPlayer(good);
            Events events = new Events();
            player.addPlayerListener(events);
            player.start();
            Object end = events.await(PlayerListener.END_OF_MEDIA, 1);
            player.close();
            print("then a good source: END_OF_MEDIA at " + end + " us; " + good.log);
        } catch (Exception e) {
            print("failed: " + e);
        }
        print("done");
        notifyDestroyed();
    }

    // Makes a player of the source, realizes and closes it: "realized" or the exception met.
    private static String outcome(ProbeSource source) {
        Player p;
        try {
            p = Manager.createPlayer(source);
        } catch (IOException e) {
            return "createPlayer: IOException " + e.getMessage();
        } catch (MediaException e) {
            return "createPlayer: MediaException " + e.getMessage();
        }
        String realized = realize(p);
        p.close();
        return realized + ", closed " + (p.getState() == Player.CLOSED);
    }

    private static String realize(Player p) {
        try {
            p.realize();
            return "realized";
        } catch (MediaException e) {
            return "realize: MediaException " + e.getMessage();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String line) {
        System.out.println("bad: " + line);
    }
}
