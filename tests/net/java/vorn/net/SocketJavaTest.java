package vorn.net;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.ServerSocketConnection;
import javax.microedition.io.SocketConnection;
import javax.microedition.io.StreamConnection;

// The socket connections through Connector, run by net_java_tests against peers on loopback: each
// method is one step the C++ test calls and returns "" when everything went as expected, else what
// went wrong.
public final class SocketJavaTest {
    private static ServerSocketConnection server;
    private static String failure;

    private SocketJavaTest() {
    }

    static byte patternAt(int i) {
        return (byte) (i % 251);
    }

    private static String url(int port) {
        return "socket://127.0.0.1:".concat(String.valueOf(port));
    }

    private static String fail(String what) {
        return what == null ? "failed" : what;
    }

    private static String expect(String what, int got, int wanted) {
        if (got == wanted) {
            return null;
        }
        return new StringBuffer(what).append(": ").append(got).append(" instead of ").append(wanted).toString();
    }

    // Reads exactly b.length bytes; false at an early end of stream.
    private static boolean readFully(InputStream in, byte[] b) throws IOException {
        for (int n = 0; n < b.length;) {
            int r = in.read(b, n, b.length - n);
            if (r < 0) {
                return false;
            }
            n += r;
        }
        return true;
    }

    // Writes `size` bytes of the pattern to an echo peer from a second thread while this one reads
    // them back; then numbers through the data streams; the addresses on both ends.
    static String echo(int port, int size) throws Exception {
        final SocketConnection c = (SocketConnection) Connector.open(url(port));
        final OutputStream out = c.openOutputStream();
        InputStream in = c.openInputStream();
        final byte[] sent = new byte[size];
        for (int i = 0; i < size; i++) {
            sent[i] = patternAt(i);
        }
        failure = null;
        Thread writer = new Thread() {
            public void run() {
                try {
                    // In pieces of different sizes, so that writes and reads interleave.
                    for (int off = 0, piece = 1; off < sent.length; off += piece, piece = piece * 3 + 1) {
                        if (piece > sent.length - off) {
                            piece = sent.length - off;
                        }
                        out.write(sent, off, piece);
                    }
                    out.flush();
                } catch (IOException e) {
                    failure = "write: ".concat(e.toString());
                }
            }
        };
        writer.start();
        byte[] got = new byte[size];
        if (!readFully(in, got)) {
            return "early end of stream";
        }
        writer.join();
        if (failure != null) {
            return failure;
        }
        for (int i = 0; i < size; i++) {
            if (got[i] != sent[i]) {
                return expect("byte at ".concat(String.valueOf(i)), got[i], sent[i]);
            }
        }
        DataOutputStream dout = new DataOutputStream(out);
        dout.writeInt(0x12345678);
        dout.writeUTF("h\u00e9llo");
        DataInputStream din = new DataInputStream(in);
        String s = expect("int", din.readInt(), 0x12345678);
        if (s != null) {
            return s;
        }
        if (!din.readUTF().equals("h\u00e9llo")) {
            return "readUTF";
        }
        if (!c.getAddress().equals("127.0.0.1") || !c.getLocalAddress().equals("127.0.0.1")) {
            return "addresses ".concat(c.getAddress()).concat(" ").concat(c.getLocalAddress());
        }
        if ((s = expect("port", c.getPort(), port)) != null) {
            return s;
        }
        if (c.getLocalPort() <= 0 || c.getLocalPort() == port) {
            return expect("local port", c.getLocalPort(), -1);
        }
        in.close();
        out.close();
        c.close();
        return "";
    }

    // Listens on any free port (or the one given); the port.
    static int listen(String url) throws IOException {
        server = (ServerSocketConnection) Connector.open(url);
        return server.getLocalPort();
    }

    static void closeServer() throws IOException {
        server.close();
    }

    // Accepts one connection on the server that listen opened, reads five bytes and sends them back
    // in upper case; "the peer's port|the server's port".
    static String acceptOne() throws IOException {
        SocketConnection c = (SocketConnection) server.acceptAndOpen();
        if (!c.getAddress().equals("127.0.0.1") || c.getLocalPort() != server.getLocalPort()) {
            return "addresses";
        }
        InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        byte[] b = new byte[5];
        if (!readFully(in, b)) {
            return "early end of stream";
        }
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Character.toUpperCase((char) b[i]);
        }
        out.write(b);
        String result = String.valueOf(c.getPort()).concat("|").concat(String.valueOf(c.getLocalPort()));
        c.close();
        out.close();
        // The socket stays open while its input stream does.
        if (in.available() != 0) {
            return "available";
        }
        in.close();
        server.close();
        try {
            server.acceptAndOpen();
            return "accept after close";
        } catch (IOException expected) {
        }
        return result;
    }

    // A thread parked in acceptAndOpen is woken by closing the server from another thread.
    static String closeWakesAccept() throws Exception {
        final ServerSocketConnection s = (ServerSocketConnection) Connector.open("serversocket://:");
        failure = "not woken";
        Thread t = new Thread() {
            public void run() {
                try {
                    s.acceptAndOpen();
                    failure = "accepted";
                } catch (InterruptedIOException e) {
                    failure = "";
                } catch (IOException e) {
                    failure = e.toString();
                }
            }
        };
        t.start();
        Thread.sleep(50);
        s.close();
        t.join();
        return failure;
    }

    // Reads what the peer sent before it closed; every read after that gives -1. With both streams
    // closed the connection still tells its addresses, until it is closed itself.
    static String peerCloses(int port, int expected) throws IOException {
        SocketConnection c = (SocketConnection) Connector.open(url(port));
        InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        int count = 0;
        for (int b; (b = in.read()) >= 0; count++) {
            if ((byte) b != patternAt(count)) {
                return expect("byte", b, patternAt(count) & 0xFF);
            }
        }
        String s = expect("count", count, expected);
        if (s != null) {
            return s;
        }
        if (in.read() != -1 || in.read(new byte[4], 0, 4) != -1) {
            return "read after the end";
        }
        if (in.read(new byte[4], 4, 0) != 0) {
            return "empty read";
        }
        int localPort = c.getLocalPort();
        in.close();
        out.close();
        if (!c.getAddress().equals("127.0.0.1") || !c.getLocalAddress().equals("127.0.0.1")) {
            return "addresses after the streams closed";
        }
        if ((s = expect("port after the streams closed", c.getPort(), port)) != null
                || (s = expect("local port after the streams closed", c.getLocalPort(), localPort)) != null) {
            return s;
        }
        c.close();
        try {
            c.getAddress();
            return "address of a closed connection";
        } catch (IOException e) {
        }
        try {
            c.getLocalPort();
            return "local port of a closed connection";
        } catch (IOException e) {
        }
        return "";
    }

    // Connects to a port nothing listens on and to a name no host has.
    static String refused(int closedPort) throws IOException {
        try {
            Connector.open(url(closedPort));
            return "connected to a closed port";
        } catch (ConnectionNotFoundException expected) {
        }
        try {
            Connector.open("socket://no.such.invalid:80");
            return "connected to no host";
        } catch (ConnectionNotFoundException e) {
            if (!"no.such.invalid".equals(e.getMessage())) {
                return fail(e.getMessage());
            }
        }
        return "";
    }

    // Connection strings that are refused before anything is opened.
    static String badUrls() throws IOException {
        String[] urls = {
            "socket://127.0.0.1", "socket://127.0.0.1:", "socket://127.0.0.1:0", "socket://127.0.0.1:65536",
            "socket://127.0.0.1:12a", "socket://127.0.0.1:-1", "socket:127.0.0.1:80", "serversocket://h:80",
            "socket://:123456",
        };
        for (int i = 0; i < urls.length; i++) {
            try {
                Connector.open(urls[i]).close();
                return urls[i];
            } catch (IllegalArgumentException expected) {
            }
        }
        return "";
    }

    // Closing the input stream from another thread wakes a read parked in it with
    // InterruptedIOException; the connection stays usable for writing, and closing everything
    // closes the socket (the peer sees the end).
    static String closeWakesRead(int port) throws Exception {
        final SocketConnection c = (SocketConnection) Connector.open(url(port));
        final InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        failure = "not woken";
        Thread reader = new Thread() {
            public void run() {
                try {
                    in.read();
                    failure = "read returned";
                } catch (InterruptedIOException e) {
                    failure = "";
                } catch (IOException e) {
                    failure = e.toString();
                }
            }
        };
        reader.start();
        Thread.sleep(50);
        c.close();  // the streams keep the socket open: the read still waits
        Thread.sleep(50);
        if (!failure.equals("not woken")) {
            return "woken by closing the connection: ".concat(failure);
        }
        in.close();
        reader.join();
        if (failure.length() != 0) {
            return failure;
        }
        try {
            in.read();
            return "read after close";
        } catch (IOException expected) {
        }
        out.write(7);
        out.close();
        return "";
    }

    private static SocketConnection parked;
    private static InputStream parkedInput;

    // Leaves a thread parked in a read of a new connection.
    static void parkReader(int port) throws Exception {
        parked = (SocketConnection) Connector.open(url(port));
        parkedInput = parked.openInputStream();
        new Thread() {
            public void run() {
                try {
                    parkedInput.read();
                } catch (IOException e) {
                }
            }
        }.start();
        Thread.sleep(50);
    }

    static void closeParked() throws IOException {
        parked.close();
        parkedInput.close();
    }

    // The options' round trips, and the refusals.
    static String options(int port) throws IOException {
        SocketConnection c = (SocketConnection) Connector.open(url(port));
        int[][] cases = {
            // option, value set, value read back
            {SocketConnection.DELAY, 0, 0}, {SocketConnection.DELAY, 1, 1}, {SocketConnection.LINGER, 5, 5},
            {SocketConnection.LINGER, 0, -1}, {SocketConnection.KEEPALIVE, 1, 1}, {SocketConnection.KEEPALIVE, 0, 0},
        };
        for (int i = 0; i < cases.length; i++) {
            c.setSocketOption((byte) cases[i][0], cases[i][1]);
            String s = expect("option ".concat(String.valueOf(cases[i][0])), c.getSocketOption((byte) cases[i][0]),
                    cases[i][2]);
            if (s != null) {
                return s;
            }
        }
        c.setSocketOption(SocketConnection.RCVBUF, 1000);
        c.setSocketOption(SocketConnection.SNDBUF, 1000);
        if (c.getSocketOption(SocketConnection.RCVBUF) <= 0 || c.getSocketOption(SocketConnection.SNDBUF) <= 0) {
            return "buffer sizes";
        }
        byte[] bad = {5, -1};
        for (int i = 0; i < bad.length; i++) {
            try {
                c.getSocketOption(bad[i]);
                return "option accepted";
            } catch (IllegalArgumentException expected) {
            }
        }
        try {
            c.setSocketOption(SocketConnection.LINGER, -1);
            return "negative value accepted";
        } catch (IllegalArgumentException expected) {
        }
        c.close();
        try {
            c.getSocketOption(SocketConnection.DELAY);
            return "option of a closed connection";
        } catch (IOException expected) {
        }
        try {
            c.getAddress();
            return "address of a closed connection";
        } catch (IOException expected) {
        }
        try {
            c.openInputStream();
            return "stream of a closed connection";
        } catch (IOException expected) {
        }
        return "";
    }

    // The mode decides which streams open, and each stream opens once.
    static String modes(int port) throws IOException {
        StreamConnection c = (StreamConnection) Connector.open(url(port), Connector.READ);
        try {
            c.openOutputStream();
            return "output of a read-only connection";
        } catch (IOException expected) {
        }
        InputStream in = c.openInputStream();
        try {
            c.openDataInputStream();
            return "second input stream";
        } catch (IOException expected) {
        }
        byte[] b = new byte[2];
        try {
            in.read(null, 0, 1);
            return "null buffer";
        } catch (NullPointerException expected) {
        }
        try {
            in.read(b, 1, 2);
            return "range";
        } catch (IndexOutOfBoundsException expected) {
        }
        in.close();
        c.close();
        return "";
    }

    // `size` bytes to a slow reader in writes of `piece` bytes, each the pattern's first `piece`.
    static String sendLarge(int port, int size, int piece) throws IOException {
        StreamConnection c = (StreamConnection) Connector.open(url(port));
        OutputStream out = c.openOutputStream();
        byte[] b = new byte[piece];
        for (int i = 0; i < piece; i++) {
            b[i] = patternAt(i);
        }
        for (int off = 0; off < size; off += piece) {
            out.write(b, 0, size - off < piece ? size - off : piece);
        }
        out.close();
        c.close();
        return "";
    }

    // Reads the pattern to the end; the count, or -1 when a byte differs.
    static int receiveLarge(int port) throws IOException {
        StreamConnection c = (StreamConnection) Connector.open(url(port));
        InputStream in = c.openInputStream();
        byte[] b = new byte[8192];
        int total = 0;
        for (int n; (n = in.read(b)) > 0; total += n) {
            for (int i = 0; i < n; i++) {
                if (b[i] != patternAt(total + i)) {
                    return -1;
                }
            }
        }
        in.close();
        c.close();
        return total;
    }
}
