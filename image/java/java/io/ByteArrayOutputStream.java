package java.io;

public class ByteArrayOutputStream extends OutputStream {
    protected byte[] buf;
    protected int count;

    public ByteArrayOutputStream() {
        this(32);
    }

    public ByteArrayOutputStream(int size) {
        if (size < 0) {
            throw new IllegalArgumentException();
        }
        buf = new byte[size];
    }

    private void reserve(int extra) {
        int needed = count + extra;
        if (needed < 0) {
            throw new OutOfMemoryError();
        }
        if (needed > buf.length) {
            int newLength = buf.length * 2;
            if (newLength < needed) {
                newLength = needed;
            }
            byte[] larger = new byte[newLength];
            System.arraycopy(buf, 0, larger, 0, count);
            buf = larger;
        }
    }

    public synchronized void write(int b) {
        reserve(1);
        buf[count++] = (byte) b;
    }

    public synchronized void write(byte[] b, int off, int len) {
        InputStream.checkSlice(b.length, off, len);
        reserve(len);
        System.arraycopy(b, off, buf, count, len);
        count += len;
    }

    public synchronized void reset() {
        count = 0;
    }

    public synchronized byte[] toByteArray() {
        byte[] copy = new byte[count];
        System.arraycopy(buf, 0, copy, 0, count);
        return copy;
    }

    public int size() {
        return count;
    }

    // The bytes decoded in the default encoding.
    public String toString() {
        return new String(buf, 0, count);
    }

    public synchronized void close() throws IOException {
    }
}
