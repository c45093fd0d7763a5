package com.vorn.io.j2me.http;

import com.vorn.io.Slices;

import java.io.IOException;
import java.io.InputStream;

// The body of a response: as long as its Content-Length, in chunks (each a hexadecimal size line,
// the bytes and a line end; size 0 ends the body, after trailer lines), or to the end of the
// stream when it gives neither. A body that ends before its length or its last chunk is an
// IOException, never a short body taken for a whole one.
final class ResponseInput extends InputStream {
    static final int NONE = 0;
    static final int LENGTH = 1;
    static final int CHUNKED = 2;
    static final int TO_END = 3;

    private final Protocol owner;
    private final Source source;
    private final int framing;
    private long left;         // of the length, or of the current chunk
    private boolean done;
    private boolean closed;
    private final byte[] one = new byte[1];

    ResponseInput(Protocol owner, Source source, int framing, long length) {
        this.owner = owner;
        this.source = source;
        this.framing = framing;
        this.left = framing == LENGTH ? length : 0;
        this.done = framing == NONE || (framing == LENGTH && length == 0);
    }

    public synchronized int read() throws IOException {
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public synchronized int read(byte[] b, int off, int len) throws IOException {
        Slices.check(b, off, len);
        if (closed) {
            throw new IOException("The stream is closed");
        }
        if (len == 0) {
            return 0;
        }
        if (framing == CHUNKED && left == 0 && !done) {
            nextChunk();
        }
        if (done) {
            return -1;
        }
        int want = framing == TO_END ? len : (int) Math.min(len, left);
        int n = source.read(b, off, want);
        if (n < 0) {
            if (framing == TO_END) {
                done = true;
                return -1;
            }
            throw new IOException("The server closed the connection before the end of the body");
        }
        if (framing != TO_END) {
            left -= n;
            if (framing == LENGTH && left == 0) {
                done = true;
            } else if (framing == CHUNKED && left == 0) {
                endOfChunk();
            }
        }
        return n;
    }

    public synchronized int available() throws IOException {
        if (closed || done) {
            return 0;
        }
        int n = framing == TO_END ? source.available() : source.buffered();
        return framing == TO_END ? n : (int) Math.min(n, left);
    }

    public synchronized void close() throws IOException {
        if (!closed) {
            closed = true;
            owner.inputClosed();
        }
    }

    // Reads a chunk's size line (extensions after ';' ignored); size 0 ends the body and its
    // trailer lines are read up to the empty one.
    private void nextChunk() throws IOException {
        String line = source.readLine();
        if (line == null) {
            throw new IOException("The server closed the connection before the last chunk");
        }
        int semicolon = line.indexOf(';');
        String digits = (semicolon >= 0 ? line.substring(0, semicolon) : line).trim();
        long size = 0;
        if (digits.length() == 0 || digits.length() > 15) {
            throw new IOException("Bad chunk size: ".concat(line));
        }
        for (int i = 0; i < digits.length(); i++) {
            int d = Character.digit(digits.charAt(i), 16);
            if (d < 0) {
                throw new IOException("Bad chunk size: ".concat(line));
            }
            size = size << 4 | d;
        }
        if (size == 0) {
            // The trailer section, bounded as a head is, is read and not kept (a body whose
            // stream ends in it is whole all the same).
            source.readFields(null, null, 0);
            done = true;
            return;
        }
        left = size;
    }

    private void endOfChunk() throws IOException {
        String rest = source.readLine();
        if (rest == null || rest.length() != 0) {
            throw new IOException("Bad chunk end");
        }
    }
}
