package com.vorn.io.j2me.socket;

import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InterruptedIOException;
import javax.microedition.io.ServerSocketConnection;
import javax.microedition.io.StreamConnection;

// A server socket ("socket://:port", "serversocket://:port"): listens on every local address;
// each acceptAndOpen waits for the next connection and opens it with the server's mode. Closing the
// server wakes an acceptAndOpen that waits, which then ends with InterruptedIOException.
//
// A port the running suite registered for push is the registration's: the registry listens on it,
// and acceptAndOpen takes the connections it accepts, starting with the one that launched the MIDlet.
final class ServerProtocol implements ServerSocketConnection {
    private final Protocol socket;  // the listening socket (the registration's: never opened here)
    private final int pushEntry;    // the registration that listens, or 0
    private final int mode;
    private boolean connectionOpen = true;

    private ServerProtocol(Protocol socket, int pushEntry, int mode) {
        this.socket = socket;
        this.pushEntry = pushEntry;
        this.mode = mode;
        socket.pushEntry = pushEntry;
    }

    // Listens on the port (0: any free port).
    static ServerProtocol listen(int port, int mode) throws IOException {
        Protocol.startNetworkOnce();
        Protocol socket = new Protocol(mode);
        int entry = port != 0 ? Protocol.bindPush(port) : 0;
        if (entry == 0 && socket.listen0(port) != 0) {
            throw new IOException("Cannot listen on port ".concat(String.valueOf(port)));
        }
        return new ServerProtocol(socket, entry, mode);
    }

    public StreamConnection acceptAndOpen() throws IOException {
        ensureOpen();
        Protocol accepted = new Protocol(mode);
        int result = Protocol.FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = pushEntry != 0 ? accepted.acceptPushed0(pushEntry) : socket.accept0(accepted);
        }
        if (!connectionOpen) {
            accepted.abort();
            throw new InterruptedIOException("Connection closed");
        }
        Protocol.check(result);
        accepted.established();
        return accepted;
    }

    public String getLocalAddress() throws IOException {
        ensureOpen();
        return Protocol.addressText(socket.getLocalAddress0());
    }

    public int getLocalPort() throws IOException {
        ensureOpen();
        return Protocol.check(socket.getLocalPort0());
    }

    public void close() throws IOException {
        synchronized (this) {
            if (!connectionOpen) {
                return;
            }
            connectionOpen = false;
        }
        if (pushEntry != 0) {
            // The registration's socket stays with the registry, which listens on.
            Protocol.unbindPush(pushEntry);
            return;
        }
        int result = Protocol.FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = socket.close0();
        }
        Protocol.check(result);
    }

    private void ensureOpen() throws IOException {
        if (!connectionOpen) {
            throw new IOException("Connection closed");
        }
    }
}
