package vorn.socketprobe;

import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.ServerSocketConnection;
import javax.microedition.io.SocketConnection;
import javax.microedition.midlet.MIDlet;

// A socket's input stream as a MIDlet reads it, against the peer at 127.0.0.1:"vorn.probe.port",
// which serves its connections in order:
// - "pieces": PIECES_TOTAL bytes of a pattern, sent in pieces of many sizes; the MIDlet reads them
//   in turn a byte, an int, up to three bytes, 20,000 bytes at once and up to a thousand, checks
//   every byte in its place, and then reads the end of the stream;
// - "available": 100 bytes sent at once; after a read of one byte the rest is available and one
//   read takes it without waiting for more; a byte to the peer asks it to close.
// Then, with no peer, "reopen": a server socket on "vorn.probe.serverport" is opened and closed
// REOPEN_ROUNDS times, each closed while a thread waits in acceptAndOpen and opened again at once
// on the same port; once the last is closed, a connection to the port is refused.
// Prints "probe: <case>: <result>" for each, then "probe: done".
public class SocketProbe extends MIDlet {
    static final int PIECES_TOTAL = 100000;
    static final int REOPEN_ROUNDS = 50;

    private String address;

    protected void startApp() {
        address = "socket://127.0.0.1:" + System.getProperty("vorn.probe.port");
        String pieces;
        try {
            pieces = pieces();
        } catch (Throwable t) {
            pieces = t.toString();
        }
        System.out.println("probe: pieces: " + pieces);
        String available;
        try {
            available = available();
        } catch (Throwable t) {
            available = t.toString();
        }
        System.out.println("probe: available: " + available);
        String reopen;
        try {
            reopen = reopen("socket://:" + System.getProperty("vorn.probe.serverport"));
        } catch (Throwable t) {
            reopen = t.toString();
        }
        System.out.println("probe: reopen: " + reopen);
        System.out.println("probe: done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    // The pattern's byte at `offset`, as the peer sends it.
    static int pattern(int offset) {
        return (offset * 31 + (offset >> 8)) & 0xFF;
    }

    private String pieces() throws Exception {
        SocketConnection c = (SocketConnection) Connector.open(address, Connector.READ);
        DataInputStream in = c.openDataInputStream();
        byte[] bytes = new byte[20000];
        int got = 0;
        for (int step = 0; got < PIECES_TOTAL; step++) {
            int left = PIECES_TOTAL - got;
            int n;
            switch (step % 5) {
                case 0:
                    bytes[0] = (byte) in.readUnsignedByte();
                    n = 1;
                    break;
                case 1:
                    if (left < 4) {
                        continue;
                    }
                    int v = in.readInt();
                    for (int i = 0; i < 4; i++) {
                        bytes[i] = (byte) (v >> (24 - 8 * i));
                    }
                    n = 4;
                    break;
                case 2:
                    n = in.read(bytes, 0, Math.min(3, left));
                    break;
                case 3:
                    n = Math.min(bytes.length, left);
                    in.readFully(bytes, 0, n);
                    break;
                default:
                    n = in.read(bytes, 0, Math.min(1000, left));
                    break;
            }
            if (n <= 0) {
                return "the stream ended after " + got + " bytes";
            }
            for (int i = 0; i < n; i++) {
                if ((bytes[i] & 0xFF) != pattern(got + i)) {
                    return "byte " + (got + i) + " is " + (bytes[i] & 0xFF) + ", not " + pattern(got + i);
                }
            }
            got += n;
        }
        int end = in.read();
        in.close();
        c.close();
        return got + " bytes in order, then " + end;
    }

    private String available() throws Exception {
        SocketConnection c = (SocketConnection) Connector.open(address);
        InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        int first = in.read();
        int afterOne = in.available();
        byte[] bytes = new byte[200];
        int rest = in.read(bytes, 0, bytes.length);
        int afterRest = in.available();
        out.write('x');
        out.flush();
        int end = in.read();
        in.close();
        out.close();
        c.close();
        return first + " " + afterOne + " " + rest + " " + afterRest + " " + end;
    }

    private String reopen(String url) throws Exception {
        int woken = 0;
        for (int round = 0; round < REOPEN_ROUNDS; round++) {
            final ServerSocketConnection server;
            try {
                server = (ServerSocketConnection) Connector.open(url);
            } catch (IOException e) {
                return "round " + round + " could not listen: " + e;
            }
            final boolean[] accepting = new boolean[2];
            Thread acceptor = new Thread() {
                public void run() {
                    accepting[0] = true;
                    try {
                        server.acceptAndOpen().close();
                    } catch (IOException e) {
                        accepting[1] = true;
                    }
                }
            };
            acceptor.start();
            // Until the acceptor runs; it goes straight on into acceptAndOpen. The close below is right
            // whether or not the accept waits by then.
            for (int i = 0; i < 100000 && !accepting[0]; i++) {
                Thread.yield();
            }
            server.close();
            acceptor.join();
            if (accepting[1]) {
                woken++;
            }
        }
        String connect;
        try {
            Connector.open("socket://127.0.0.1" + url.substring("socket://".length())).close();
            connect = "a connection was taken";
        } catch (IOException e) {
            connect = "then refused";
        }
        return woken + " of " + REOPEN_ROUNDS + " accepts ended by the close, " + connect;
    }
}
