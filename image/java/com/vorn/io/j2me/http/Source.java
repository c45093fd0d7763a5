package com.vorn.io.j2me.http;

import java.io.IOException;
import java.io.InputStream;

// The response side of a connection: the transport's bytes through a buffer, read as the lines of
// the status and headers and then as the body.
final class Source {
    // The longest line of a response's head; a server that sends more is refused.
    static final int MAX_LINE = 8192;

    private final InputStream in;
    private final byte[] buffer = new byte[2048];
    private int start;
    private int end;

    Source(InputStream in) {
        this.in = in;
    }

    // The next line without its CR LF (or LF), its bytes taken as ISO 8859-1; null at the end of
    // the stream before any byte of a line. IOException for a line longer than MAX_LINE.
    String readLine() throws IOException {
        StringBuffer line = new StringBuffer(80);
        boolean any = false;
        while (true) {
            if (start == end && !fill()) {
                return any ? line.toString() : null;
            }
            any = true;
            int c = buffer[start++] & 0xFF;
            if (c == '\n') {
                int n = line.length();
                if (n > 0 && line.charAt(n - 1) == '\r') {
                    line.setLength(n - 1);
                }
                return line.toString();
            }
            if (line.length() >= MAX_LINE) {
                throw new IOException("Response line too long");
            }
            line.append((char) c);
        }
    }

    // Up to len bytes; -1 at the end of the stream.
    int read(byte[] b, int off, int len) throws IOException {
        if (len == 0) {
            return 0;
        }
        if (start == end) {
            if (len >= buffer.length) {
                return in.read(b, off, len);
            }
            if (!fill()) {
                return -1;
            }
        }
        int n = Math.min(len, end - start);
        System.arraycopy(buffer, start, b, off, n);
        start += n;
        return n;
    }

    int buffered() {
        return end - start;
    }

    int available() throws IOException {
        return end - start + in.available();
    }

    void close() throws IOException {
        in.close();
    }

    private boolean fill() throws IOException {
        int n = in.read(buffer, 0, buffer.length);
        if (n <= 0) {
            return false;
        }
        start = 0;
        end = n;
        return true;
    }
}
