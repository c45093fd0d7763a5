package com.vorn.io.j2me.http;

import java.io.IOException;
import java.io.InputStream;
import java.util.Vector;

// The response side of a connection: the transport's bytes through a buffer, read as the lines of
// the status and headers and then as the body.
//
// What a server sends besides the body is bounded, so that no server can make a connection read
// for ever or fill the heap; past a bound the request ends with an IOException:
// - a line (status line, header line, continuation line, chunk size, trailer line): MAX_LINE bytes;
// - a head (a status line and its header lines, continuation lines included), and the trailer
//   section after the last chunk: MAX_HEAD bytes and MAX_FIELDS fields;
// - interim (1xx) responses before the final one: MAX_INTERIM.
final class Source {
    static final int MAX_LINE = 8192;
    static final int MAX_HEAD = 65536;
    static final int MAX_FIELDS = 256;
    static final int MAX_INTERIM = 16;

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

    // The header lines after a first line of `used` bytes, up to the empty line that ends them:
    // each field's name and value into keys and values (continuation lines joined to the value of
    // their field with one blank), or, when keys is null, read and dropped. False when the stream
    // ended before the empty line; IOException when a line is not a field or the head passes its
    // bounds.
    boolean readFields(Vector keys, Vector values, int used) throws IOException {
        int fields = 0;
        StringBuffer value = null;  // of the last field, while continuation lines may follow
        for (;;) {
            String line = readLine();
            if (line == null) {
                endField(values, value);
                return false;
            }
            used += line.length() + 2;
            if (used > MAX_HEAD) {
                throw new IOException("Response head too long");
            }
            if (line.length() == 0) {
                endField(values, value);
                return true;
            }
            char first = line.charAt(0);
            if ((first == ' ' || first == '\t') && fields > 0) {
                if (value != null) {
                    value.append(' ').append(line.trim());
                }
                continue;
            }
            int colon = line.indexOf(':');
            if (colon <= 0) {
                throw new IOException("Bad header line: ".concat(line));
            }
            if (++fields > MAX_FIELDS) {
                throw new IOException("Too many header lines");
            }
            if (keys != null) {
                endField(values, value);
                keys.addElement(line.substring(0, colon).trim());
                value = new StringBuffer(line.substring(colon + 1).trim());
            }
        }
    }

    private static void endField(Vector values, StringBuffer value) {
        if (value != null) {
            values.addElement(value.toString());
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
