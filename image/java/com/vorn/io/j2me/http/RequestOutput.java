package com.vorn.io.j2me.http;

import com.vorn.io.Slices;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;

// The body of a request, kept until the request is sent (its length then goes out as
// Content-Length); writing after that is an IOException.
final class RequestOutput extends OutputStream {
    private final Protocol owner;
    private final ByteArrayOutputStream body = new ByteArrayOutputStream();
    private boolean closed;

    RequestOutput(Protocol owner) {
        this.owner = owner;
    }

    public synchronized void write(int b) throws IOException {
        check();
        body.write(b);
    }

    public synchronized void write(byte[] b, int off, int len) throws IOException {
        Slices.check(b, off, len);
        check();
        body.write(b, off, len);
    }

    public synchronized void close() throws IOException {
        if (!closed) {
            closed = true;
            owner.outputClosed();
        }
    }

    synchronized byte[] bytes() {
        return body.toByteArray();
    }

    private void check() throws IOException {
        if (closed) {
            throw new IOException("The stream is closed");
        }
        if (owner.requestSent()) {
            throw new IOException("The request was sent");
        }
    }
}
