package vorn.spacetaker;

import java.io.IOException;
import java.io.InputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.midlet.MIDlet;

// Plays content of "vorn.space.bytes" bytes (zeros, as audio/mpeg) from a stream: the player keeps
// what it is fed in a spool file, the device memory's. Once 512 KB have gone to the player, it
// prints what the shared folders' volume holds; then what realizing the player came to, and what
// the volume holds once the player is closed.
public class SpoolerMidlet extends MIDlet {
    static final int MARK = 512 * 1024;

    protected void startApp() {
        final int bytes = Integer.parseInt(System.getProperty("vorn.space.bytes"));
        InputStream zeros = new InputStream() {
            private int at;

            public int read() {
                byte[] one = new byte[1];
                return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
            }

            public int read(byte[] b, int off, int len) {
                if (at == MARK) {
                    TakerMidlet.print("spooled " + MARK + ": used " + used());
                }
                if (at >= bytes) {
                    return -1;
                }
                int n = Math.min(len, bytes - at);
                for (int i = 0; i < n; i++) {
                    b[off + i] = 0;
                }
                at += n;
                return n;
            }
        };
        String realized = "done";
        Player player = null;
        try {
            player = Manager.createPlayer(zeros, "audio/mpeg");
            player.realize();
        } catch (Exception e) {
            realized = e.getMessage();
        }
        TakerMidlet.print("realize: " + realized);
        if (player != null) {
            player.close();
        }
        TakerMidlet.print("closed: used " + used());
        notifyDestroyed();
    }

    static long used() {
        try {
            FileConnection c = (FileConnection) Connector.open("file:///".concat("My Pictures/"), Connector.READ);
            try {
                return c.usedSize();
            } finally {
                c.close();
            }
        } catch (IOException e) {
            return -1;
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
