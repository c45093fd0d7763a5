package java.io;

import com.vorn.io.CharConv;
import com.vorn.io.Encodings;

// Characters decoded from a byte stream by the converter of an encoding (the default encoding
// unless one is named).
public class InputStreamReader extends Reader {
    private InputStream in;
    private final CharConv converter;
    private final byte[] bytes = new byte[256];
    private int bytePos;
    private int byteCount;
    private final char[] chars = new char[256];
    private int charPos;
    private int charCount;
    private final int[] consumed = new int[1];
    private boolean atEnd;

    public InputStreamReader(InputStream is) {
        this(is, Encodings.defaultConverter());
    }

    public InputStreamReader(InputStream is, String enc) throws UnsupportedEncodingException {
        this(is, Encodings.converter(enc));
    }

    private InputStreamReader(InputStream is, CharConv converter) {
        super(is);
        this.in = is;
        this.converter = converter;
    }

    private void ensureOpen() throws IOException {
        if (in == null) {
            throw new IOException("Stream closed");
        }
    }

    // Decodes more characters; false at the end of the stream with nothing left.
    private boolean fill() throws IOException {
        while (true) {
            if (byteCount > 0) {
                int n = converter.decode(bytes, bytePos, byteCount, chars, 0, consumed);
                bytePos += consumed[0];
                byteCount -= consumed[0];
                if (n > 0) {
                    charPos = 0;
                    charCount = n;
                    return true;
                }
                if (byteCount == bytes.length) {
                    // Bytes the converter takes no character from: one replacement for one byte.
                    bytePos++;
                    byteCount--;
                    chars[0] = '\ufffd';
                    charPos = 0;
                    charCount = 1;
                    return true;
                }
            }
            if (atEnd) {
                if (byteCount > 0) {
                    // A character cut off by the end of the stream.
                    byteCount = 0;
                    chars[0] = '\ufffd';
                    charPos = 0;
                    charCount = 1;
                    return true;
                }
                return false;
            }
            if (bytePos > 0) {
                System.arraycopy(bytes, bytePos, bytes, 0, byteCount);
                bytePos = 0;
            }
            int read = in.read(bytes, byteCount, bytes.length - byteCount);
            if (read < 0) {
                atEnd = true;
            } else {
                byteCount += read;
            }
        }
    }

    public int read() throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (charPos >= charCount && !fill()) {
                return -1;
            }
            return chars[charPos++];
        }
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (off < 0 || len < 0 || off > cbuf.length - len) {
                throw new IndexOutOfBoundsException();
            }
            if (len == 0) {
                return 0;
            }
            if (charPos >= charCount && !fill()) {
                return -1;
            }
            int n = charCount - charPos;
            if (n > len) {
                n = len;
            }
            System.arraycopy(chars, charPos, cbuf, off, n);
            charPos += n;
            return n;
        }
    }

    public boolean ready() throws IOException {
        synchronized (lock) {
            ensureOpen();
            return charPos < charCount || in.available() > 0;
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (in != null) {
                in.close();
                in = null;
            }
        }
    }
}
