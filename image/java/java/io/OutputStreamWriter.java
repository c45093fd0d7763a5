package java.io;

import com.vorn.io.CharConv;
import com.vorn.io.Encodings;

// Characters encoded onto a byte stream by the converter of an encoding (the default encoding
// unless one is named). A high surrogate at the end of a write waits for its partner.
public class OutputStreamWriter extends Writer {
    // Room for any converter: at most three bytes per character.
    private static final int CHUNK = 128;

    private OutputStream out;
    private final CharConv converter;
    private final byte[] bytes = new byte[3 * CHUNK + 4];
    private final char[] pair = new char[2];
    private char pendingHigh;

    public OutputStreamWriter(OutputStream os) {
        this(os, Encodings.defaultConverter());
    }

    public OutputStreamWriter(OutputStream os, String enc) throws UnsupportedEncodingException {
        this(os, Encodings.converter(enc));
    }

    private OutputStreamWriter(OutputStream os, CharConv converter) {
        super(os);
        this.out = os;
        this.converter = converter;
    }

    private void ensureOpen() throws IOException {
        if (out == null) {
            throw new IOException("Stream closed");
        }
    }

    public void write(int c) throws IOException {
        char[] one = {(char) c};
        write(one, 0, 1);
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || off > cbuf.length - len) {
                throw new IndexOutOfBoundsException();
            }
            if (len == 0) {
                return;
            }
            if (pendingHigh != 0) {
                pair[0] = pendingHigh;
                pair[1] = cbuf[off];
                pendingHigh = 0;
                boolean paired = pair[1] >= 0xdc00 && pair[1] <= 0xdfff;
                encode(pair, 0, paired ? 2 : 1);
                if (paired) {
                    off++;
                    len--;
                }
            }
            if (len > 0 && isHigh(cbuf[off + len - 1])) {
                pendingHigh = cbuf[off + len - 1];
                len--;
            }
            encode(cbuf, off, len);
        }
    }

    private static boolean isHigh(char c) {
        return c >= 0xd800 && c <= 0xdbff;
    }

    private void encode(char[] cbuf, int off, int len) throws IOException {
        while (len > 0) {
            int n = len < CHUNK ? len : CHUNK;
            if (n < len && isHigh(cbuf[off + n - 1])) {
                n--;  // keep a pair together
            }
            int written = converter.encode(cbuf, off, n, bytes, 0);
            out.write(bytes, 0, written);
            off += n;
            len -= n;
        }
    }

    // A waiting high surrogate is written alone (as the converter writes an unpaired one).
    private void flushPending() throws IOException {
        if (pendingHigh != 0) {
            pair[0] = pendingHigh;
            pendingHigh = 0;
            encode(pair, 0, 1);
        }
    }

    public void flush() throws IOException {
        synchronized (lock) {
            ensureOpen();
            flushPending();
            out.flush();
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (out != null) {
                flushPending();
                out.close();
                out = null;
            }
        }
    }
}
