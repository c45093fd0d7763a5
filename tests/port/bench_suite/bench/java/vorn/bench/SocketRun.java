package vorn.bench;

import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.SocketConnection;
import javax.microedition.midlet.MIDlet;

// Moves bytes through a socket as a MIDlet does, in pieces of 8 KB: with "bench.mode" receive it
// reads from 127.0.0.1:"bench.port" until the peer closes, with send it writes "bench.bytes" bytes
// there and closes; then it prints how many bytes it moved and in how many milliseconds.
public class SocketRun extends MIDlet implements Runnable {
    private static final int PIECE = 8192;

    public SocketRun() {
    }

    protected void startApp() {
        new Thread(this).start();
    }

    public void run() {
        try {
            String mode = System.getProperty("bench.mode");
            SocketConnection connection =
                    (SocketConnection) Connector.open("socket://127.0.0.1:" + System.getProperty("bench.port"));
            byte[] piece = new byte[PIECE];
            long moved = 0;
            long start;
            if ("send".equals(mode)) {
                long bytes = Long.parseLong(System.getProperty("bench.bytes"));
                OutputStream out = connection.openOutputStream();
                start = System.currentTimeMillis();
                while (moved < bytes) {
                    int n = (int) Math.min(PIECE, bytes - moved);
                    out.write(piece, 0, n);
                    moved += n;
                }
                out.close();
            } else {
                InputStream in = connection.openInputStream();
                start = System.currentTimeMillis();
                for (int n; (n = in.read(piece, 0, PIECE)) > 0;) {
                    moved += n;
                }
                in.close();
            }
            long ms = System.currentTimeMillis() - start;
            connection.close();
            System.out.println("bench: " + mode + " " + moved + " bytes in " + ms + " ms");
        } catch (Exception e) {
            System.out.println("bench: failed: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
