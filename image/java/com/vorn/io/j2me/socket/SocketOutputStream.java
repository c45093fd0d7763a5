package com.vorn.io.j2me.socket;

import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.OutputStream;

// The output stream of a socket connection: a write returns once every byte has gone to the
// socket, waiting as often as the socket is full. Nothing is buffered on this side. A write whose
// stream is closed while it waits ends with InterruptedIOException, which tells how many bytes went.
final class SocketOutputStream extends OutputStream {
    private final Protocol connection;
    private final byte[] one = new byte[1];

    SocketOutputStream(Protocol connection) {
        this.connection = connection;
    }

    public void write(int b) throws IOException {
        one[0] = (byte) b;
        write(one, 0, 1);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        ensureOpen();
        int written = 0;
        do {
            int result = Protocol.FAILED;
            while (NativeEvent.asyncNativeStep()) {
                result = connection.write0(b, off + written, len - written);
            }
            if (connection.outputState != Protocol.STREAM_OPEN) {
                InterruptedIOException e = new InterruptedIOException("Stream closed");
                e.bytesTransferred = written;
                throw e;
            }
            int n = Protocol.check(result);
            if (n <= 0 && written < len) {
                throw new IOException();
            }
            written += n;
        } while (written < len);
    }

    public void flush() throws IOException {
        ensureOpen();
        flush0();
    }

    public void close() throws IOException {
        connection.closeOutput();
    }

    private void ensureOpen() throws IOException {
        if (connection.outputState != Protocol.STREAM_OPEN) {
            throw new IOException("Stream closed");
        }
    }

    // 0: nothing is buffered natively.
    private native int flush0();
}
