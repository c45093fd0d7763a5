package com.vorn.io.j2me.socket;

import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InterruptedIOException;
import javax.microedition.io.ServerSocketConnection;
import javax.microedition.io.StreamConnection;

// A server socket ("socket://:port", "serversocket://:port"): listens on every local address;
// each acceptAndOpen waits for the next connection and opens it with the server's mode. Closing the
// server wakes an acceptAndOpen that waits, which then ends with InterruptedIOException.
final class ServerProtocol implements ServerSocketConnection {
    private final Protocol socket;  // the listening socket
    private final int mode;
    private boolean connectionOpen = true;

    private ServerProtocol(Protocol socket, int mode) {
        this.socket = socket;
        this.mode = mode;
    }

    // Listens on the port (0: any free port).
    static ServerProtocol listen(int port, int mode) throws IOException {
        Protocol.startNetworkOnce();
        Protocol socket = new Protocol(mode);
        if (socket.listen0(port) != 0) {
            throw new IOException("Cannot listen on port ".concat(String.valueOf(port)));
        }
        return new ServerProtocol(socket, mode);
    }

    public StreamConnection acceptAndOpen() throws IOException {
        ensureOpen();
        Protocol accepted = new Protocol(mode);
        int result = Protocol.FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = socket.accept0(accepted);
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
