package java.io;

public abstract class InputStream {
    public InputStream() {
    }

    public abstract int read() throws IOException;

    public int read(byte[] b) throws IOException {
        return read(b, 0, b.length);
    }

    // Reads at least one byte unless at the end (-1); an IOException after the first byte ends the
    // read early with what was read.
    public int read(byte[] b, int off, int len) throws IOException {
        checkSlice(b.length, off, len);
        if (len == 0) {
            return 0;
        }
        int c = read();
        if (c == -1) {
            return -1;
        }
        b[off] = (byte) c;
        int i = 1;
        try {
            for (; i < len; i++) {
                c = read();
                if (c == -1) {
                    break;
                }
                b[off + i] = (byte) c;
            }
        } catch (IOException e) {
            // the bytes read so far are the result
        }
        return i;
    }

    public long skip(long n) throws IOException {
        long remaining = n;
        if (n <= 0) {
            return 0;
        }
        byte[] buffer = new byte[(int) (n < 2048 ? n : 2048)];
        while (remaining > 0) {
            int read = read(buffer, 0, (int) (remaining < buffer.length ? remaining : buffer.length));
            if (read < 0) {
                break;
            }
            remaining -= read;
        }
        return n - remaining;
    }

    public int available() throws IOException {
        return 0;
    }

    public void close() throws IOException {
    }

    public synchronized void mark(int readlimit) {
    }

    public synchronized void reset() throws IOException {
        throw new IOException("mark/reset not supported");
    }

    public boolean markSupported() {
        return false;
    }

    // IndexOutOfBoundsException unless [off, off + len) lies within an array of that length.
    static void checkSlice(int length, int off, int len) {
        if (off < 0 || len < 0 || off > length - len) {
            throw new IndexOutOfBoundsException();
        }
    }
}
