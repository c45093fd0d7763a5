package com.vorn.io.j2me.socket;

import com.vorn.io.j2me.Ports;
import com.vorn.kernel.NativeEvent;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import javax.microedition.io.Connection;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.SocketConnection;

// A TCP socket connection: "socket://host:port" (a client) or the connection a server socket
// accepted. The natives read and write the first six fields below, which lie in this order; every
// native except the local-address pair refuses a connection whose open flag is clear. The blocking
// natives (open, read, write, close, accept, and the network start) are called in the loop of the
// thread's NativeEvent, which waits while the native asks it to and calls it again.
//
// The socket itself is closed only when the connection and both of its streams are closed; closing
// one stream shuts down that direction, which wakes an operation parked in it.
public class Protocol implements SocketConnection {
    // The stream states.
    static final int STREAM_OPEN = 1;
    static final int STREAM_CLOSED = 2;

    // The results of the natives beside counts and values.
    static final int END_OF_STREAM = -1;
    static final int PENDING = -100;
    static final int BAD_OPTION = -256;
    static final int NULL_BUFFER = -257;
    static final int BAD_RANGE = -258;
    static final int FAILED = -259;
    static final int INTERRUPTED = -260;
    static final int REFUSED = -261;
    static final int TIMED_OUT = -262;

    boolean open;            // set while the connection is established or being established
    int handle = -1;         // the socket
    boolean connectionOpen;  // this side's own flag; the natives do not read it
    int pushEntry;           // the push registry's entry that handed the connection over, or 0
    int inputState;          // 0 never opened, then STREAM_OPEN, STREAM_CLOSED
    int outputState;

    private final int mode;  // Connector.READ, WRITE or READ_WRITE

    // The addresses, as they were once the connection was made. Closing both streams shuts the
    // socket down both ways, after which the system may no longer tell them, while the connection
    // itself is open and must still answer; the natives' "unknown" values until then.
    private int remoteAddress = -1;
    private int remotePort = FAILED;
    private int localAddress = FAILED;
    private int localPort = FAILED;

    // Set once the network has started; guarded by the class's monitor.
    private static boolean networkStarted;

    Protocol(int mode) {
        this.mode = mode;
    }

    // Opens the part of a "socket:" URL after the scheme: "//host:port" connects, "//:port" and
    // "//:" (any free port) listen.
    public static Connection open(String rest, int mode) throws IOException {
        String host = hostOf(rest);
        String portText = rest.substring(rest.indexOf(':') + 1);
        if (host.length() == 0) {
            return ServerProtocol.listen(portOf(portText, true), mode);
        }
        return connect(host, portOf(portText, false), mode);
    }

    // Opens the part of a "serversocket:" URL after the scheme: "//:port" or "//:".
    public static Connection openServer(String rest, int mode) throws IOException {
        if (hostOf(rest).length() != 0) {
            throw new IllegalArgumentException("A server socket takes no host: ".concat(rest));
        }
        return ServerProtocol.listen(portOf(rest.substring(rest.indexOf(':') + 1), true), mode);
    }

    // The host of "//host:port" (empty for a server's).
    private static String hostOf(String rest) {
        if (!rest.startsWith("//")) {
            throw new IllegalArgumentException("Malformed address: ".concat(rest));
        }
        int colon = rest.indexOf(':', 2);
        if (colon < 0) {
            throw new IllegalArgumentException("No port: ".concat(rest));
        }
        return rest.substring(2, colon);
    }

    // A port of 1 to 5 decimal digits up to 65535; a server's may be empty or 0 (any free port).
    private static int portOf(String digits, boolean server) {
        if (digits.length() == 0 && server) {
            return 0;
        }
        int port = Ports.parse(digits);
        if (port == 0 && !server) {
            throw new IllegalArgumentException("Bad port: ".concat(digits));
        }
        return port;
    }

    // Starts the network once for the process; asked again after a failure.
    static void startNetworkOnce() throws IOException {
        synchronized (Protocol.class) {
            if (networkStarted) {
                return;
            }
            int started = 0;
            while (NativeEvent.asyncNativeStep()) {
                started = startNetwork();
            }
            if (started != 1) {
                throw new IOException("The network could not be started");
            }
            networkStarted = true;
        }
    }

    private static Protocol connect(String host, int port, int mode) throws IOException {
        startNetworkOnce();
        Protocol c = new Protocol(mode);
        int result = FAILED;
        // The connect deadline covers looking the name up as well as making the connection.
        Deadlines.connecting(c);
        try {
            int address = lookUp(host);
            while (NativeEvent.asyncNativeStep()) {
                result = c.open0(address, port);
                Deadlines.connectStep(c);
            }
        } finally {
            Deadlines.connected();
        }
        if (result == REFUSED) {
            throw new ConnectionNotFoundException(host.concat(":").concat(String.valueOf(port)));
        }
        check(result);
        c.established();
        return c;
    }

    // The IPv4 address of a host name (host byte order). The lookup runs beside the VM, so other
    // threads go on while it waits for the name service, and ends at the connect deadline when one
    // is in force.
    private static int lookUp(String host) throws IOException {
        int[] address = new int[1];
        int limit = Deadlines.connectTimeLeft();
        int result = FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = resolveHost(host, limit, address);
        }
        if (result == TIMED_OUT) {
            Deadlines.connectTimedOut();
            throw new InterruptedIOException("No address for ".concat(host).concat(" in time"));
        }
        if (result != 0) {
            throw new ConnectionNotFoundException(host);
        }
        return address[0];
    }

    // The connection is made (connected, or accepted by a server socket): it is open, and its
    // addresses are taken while the socket still knows them.
    void established() {
        connectionOpen = true;
        remoteAddress = getAddress0();
        remotePort = getPort0();
        localAddress = getLocalAddress0();
        localPort = getLocalPort0();
    }

    // Turns a native's result into the exception it stands for; other results pass.
    static int check(int result) throws IOException {
        switch (result) {
            case BAD_OPTION:
                throw new IllegalArgumentException();
            case NULL_BUFFER:
                throw new NullPointerException();
            case BAD_RANGE:
                throw new IndexOutOfBoundsException();
            case FAILED:
                throw new IOException();
            case INTERRUPTED:
                throw new InterruptedIOException();
            case REFUSED:
                throw new ConnectionNotFoundException();
            default:
                return result;
        }
    }

    private void ensureOpen() throws IOException {
        if (!connectionOpen) {
            throw new IOException("Connection closed");
        }
    }

    public synchronized InputStream openInputStream() throws IOException {
        ensureOpen();
        if ((mode & Connector.READ) == 0) {
            throw new IOException("Connection not open for reading");
        }
        if (inputState != 0) {
            throw new IOException("Input stream already opened");
        }
        inputState = STREAM_OPEN;
        return new SocketInputStream(this);
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public synchronized OutputStream openOutputStream() throws IOException {
        ensureOpen();
        if ((mode & Connector.WRITE) == 0) {
            throw new IOException("Connection not open for writing");
        }
        if (outputState != 0) {
            throw new IOException("Output stream already opened");
        }
        outputState = STREAM_OPEN;
        return new SocketOutputStream(this);
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public synchronized void close() throws IOException {
        if (connectionOpen) {
            connectionOpen = false;
            closeWhenDone();
        }
    }

    // The input stream closes: its direction is shut down, which wakes a read parked in it.
    synchronized void closeInput() throws IOException {
        if (inputState == STREAM_OPEN) {
            inputState = STREAM_CLOSED;
            if (open) {
                shutdown0(1);
            }
            closeWhenDone();
        }
    }

    synchronized void closeOutput() throws IOException {
        if (outputState == STREAM_OPEN) {
            outputState = STREAM_CLOSED;
            if (open) {
                shutdown0(2);
            }
            closeWhenDone();
        }
    }

    // Closes the socket once nothing uses it any more.
    private void closeWhenDone() throws IOException {
        if (connectionOpen || inputState == STREAM_OPEN || outputState == STREAM_OPEN || !open) {
            return;
        }
        int result = FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = close0();
        }
        check(result);
    }

    public void setSocketOption(byte option, int value) throws IOException {
        if (option < DELAY || option > SNDBUF || value < 0) {
            throw new IllegalArgumentException("Bad socket option");
        }
        ensureOpen();
        check(setSocketOption0(option, value));
    }

    // The option's value, or -1 when it is not available.
    public int getSocketOption(byte option) throws IOException {
        if (option < DELAY || option > SNDBUF) {
            throw new IllegalArgumentException("Bad socket option");
        }
        ensureOpen();
        return check(getSocketOption0(option));
    }

    public String getLocalAddress() throws IOException {
        ensureOpen();
        return addressText(localAddress != FAILED ? localAddress : getLocalAddress0());
    }

    public int getLocalPort() throws IOException {
        ensureOpen();
        return check(localPort != FAILED ? localPort : getLocalPort0());
    }

    public String getAddress() throws IOException {
        ensureOpen();
        int address = remoteAddress != -1 ? remoteAddress : getAddress0();
        if (address == -1) {
            throw new IOException("No remote address");
        }
        return addressText(address);
    }

    public int getPort() throws IOException {
        ensureOpen();
        return check(remotePort != FAILED ? remotePort : getPort0());
    }

    // An IPv4 address (host order) as dotted decimals; FAILED is the natives' failure.
    static String addressText(int address) throws IOException {
        if (address == FAILED) {
            throw new IOException();
        }
        return new StringBuffer(15).append(address >>> 24).append('.').append((address >>> 16) & 0xFF)
                .append('.').append((address >>> 8) & 0xFF).append('.').append(address & 0xFF).toString();
    }

    // 1 once the network has started (for the whole process), 0 when it could not start.
    static native int startNetwork();

    // Looks a host name up, at most limitMs (0: as long as the name service takes): 0 with its IPv4
    // address in host byte order in address[0], FAILED when it is not found, TIMED_OUT, or PENDING
    // (called in the thread's NativeEvent loop).
    static native int resolveHost(String host, int limitMs, int[] address);

    native int open0(int address, int port);

    // Makes this connection a server socket listening on the port (0: any free port).
    native int listen0(int port);

    // Accepts a connection on this server socket into `into`.
    native int accept0(Protocol into);

    // The push registration of a port the running suite registered (an entry), or 0 when none has it;
    // IOException when it belongs to another suite or is in use.
    static native int bindPush(int port);

    // Opens this connection on one the registration accepted; PENDING while none has come.
    native int acceptPushed0(int entry);

    // The MIDlet's server socket over the registration is closed.
    static native void unbindPush(int entry);

    native int read0(byte[] b, int off, int len);

    native int write0(byte[] b, int off, int len);

    native int available0();

    native int shutdown0(int how);

    native int close0();

    // Closes the socket at once (nothing waits for the peer), when it is open.
    native void abort();

    native int getPort0();

    native int getAddress0();

    native int getLocalPort0();

    native int getLocalAddress0();

    native int getSocketOption0(int option);

    native int setSocketOption0(int option, int value);
}
