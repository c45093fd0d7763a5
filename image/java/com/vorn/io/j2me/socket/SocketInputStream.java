package com.vorn.io.j2me.socket;

import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InputStream;

// The input stream of a socket connection: each read waits until at least one byte has come or the
// peer has closed its side. A read whose stream is closed while it waits ends with
// InterruptedIOException.
//
// A read of fewer bytes than the stream's buffer takes up to a buffer's worth from the system and
// keeps what was not asked for, so that small reads (a DataInputStream's, a line at a time) cost
// one system call among many; larger reads go straight into the caller's array once the buffer is
// empty. Reads hold the stream's monitor; closing does not need it.
final class SocketInputStream extends InputStream {
    private static final int BUFFER = 16384;

    private final Protocol connection;
    private final byte[] one = new byte[1];
    private byte[] buffer;   // made at the first small read
    private int start;       // the bytes buffer[start..end) came and were not read yet
    private int end;

    SocketInputStream(Protocol connection) {
        this.connection = connection;
    }

    public synchronized int read() throws IOException {
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public synchronized int read(byte[] b, int off, int len) throws IOException {
        ensureOpen();
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (start == end) {
            if (len >= BUFFER) {
                return receive(b, off, len);
            }
            if (buffer == null) {
                buffer = new byte[BUFFER];
            }
            int n = receive(buffer, 0, BUFFER);
            if (n <= 0) {
                return n;
            }
            start = 0;
            end = n;
        }
        int n = Math.min(len, end - start);
        System.arraycopy(buffer, start, b, off, n);
        start += n;
        return n;
    }

    // One read of the socket: at least one byte, or -1 at the end of the stream.
    private int receive(byte[] b, int off, int len) throws IOException {
        int result = Protocol.FAILED;
        while (NativeEvent.asyncNativeStep()) {
            result = connection.read0(b, off, len);
        }
        if (connection.inputState != Protocol.STREAM_OPEN) {
            result = Protocol.INTERRUPTED;
        }
        Deadlines.receivedBytes(result);
        return Protocol.check(result);
    }

    // Not synchronized: a read waiting for bytes holds the monitor, and available never waits.
    public int available() throws IOException {
        ensureOpen();
        int buffered = end - start;
        return Math.max(buffered, 0) + Protocol.check(connection.available0());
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
