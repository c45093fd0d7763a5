package com.vorn.io.j2me.socket;

import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InputStream;

// The input stream of a socket connection: each read waits until at least one byte has come or the
// peer has closed its side. A read whose stream is closed while it waits ends with
// InterruptedIOException.
final class SocketInputStream extends InputStream {
    private final Protocol connection;
    private final byte[] one = new byte[1];

    SocketInputStream(Protocol connection) {
        this.connection = connection;
    }

    public int read() throws IOException {
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        ensureOpen();
        int result = Protocol.FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = connection.read0(b, off, len);
        }
        if (connection.inputState != Protocol.STREAM_OPEN) {
            result = Protocol.INTERRUPTED;
        }
        return Protocol.check(result);
    }

    public int available() throws IOException {
        ensureOpen();
        return Protocol.check(connection.available0());
    }

    public void close() throws IOException {
        connection.closeInput();
    }

    private void ensureOpen() throws IOException {
        if (connection.inputState != Protocol.STREAM_OPEN) {
            throw new IOException("Stream closed");
        }
    }
}
