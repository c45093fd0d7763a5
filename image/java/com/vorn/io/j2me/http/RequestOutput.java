package com.vorn.io.j2me.http;

import com.vorn.io.Slices;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;

// The body of a request. What is written is kept until the connection sends it: whole with the
// rest of the request, or, from the first flush on, in parts at each flush (see Protocol). Closing
// the stream sends what is left of the request. The stream shares its connection's lock.
final class RequestOutput extends OutputStream {
    private final Protocol owner;
    private final ByteArrayOutputStream pending = new ByteArrayOutputStream();
    private boolean closed;

    RequestOutput(Protocol owner) {
        this.owner = owner;
    }

    public void write(int b) throws IOException {
        synchronized (owner) {
            check();
            pending.write(b);
        }
    }

    public void write(byte[] b, int off, int len) throws IOException {
        Slices.check(b, off, len);
        synchronized (owner) {
            check();
            pending.write(b, off, len);
        }
    }

    // Sends the request's head, unless it has gone, and what was written since the last flush.
    public void flush() throws IOException {
        synchronized (owner) {
            check();
            owner.flushBody();
        }
    }

    public void close() throws IOException {
        synchronized (owner) {
            if (!closed) {
                closed = true;
                owner.outputClosed();
            }
        }
    }

    // What was written since it was last taken.
    byte[] take() {
        byte[] b = pending.toByteArray();
        pending.reset();
        return b;
    }

    private void check() throws IOException {
        if (closed) {
            throw new IOException("The stream is closed");
        }
        owner.checkBody();
    }
}
