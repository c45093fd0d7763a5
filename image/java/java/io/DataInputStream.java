package java.io;

// Big-endian primitive values and modified UTF-8 strings, as DataOutputStream writes them.
public class DataInputStream extends InputStream implements DataInput {
    protected InputStream in;

    public DataInputStream(InputStream in) {
        this.in = in;
    }

    public int read() throws IOException {
        return in.read();
    }

    public final int read(byte[] b) throws IOException {
        return in.read(b, 0, b.length);
    }

    public final int read(byte[] b, int off, int len) throws IOException {
        return in.read(b, off, len);
    }

    public final void readFully(byte[] b) throws IOException {
        readFully(b, 0, b.length);
    }

    // EOFException when the stream ends first.
    public final void readFully(byte[] b, int off, int len) throws IOException {
        checkSlice(b.length, off, len);
        int n = 0;
        while (n < len) {
            int count = in.read(b, off + n, len - n);
            if (count < 0) {
                throw new EOFException();
            }
            n += count;
        }
    }

    public final int skipBytes(int n) throws IOException {
        int total = 0;
        while (total < n) {
            int skipped = (int) in.skip(n - total);
            if (skipped <= 0) {
                break;
            }
            total += skipped;
        }
        return total;
    }

    private int readByteOrEof() throws IOException {
        int c = in.read();
        if (c < 0) {
            throw new EOFException();
        }
        return c;
    }

    public final boolean readBoolean() throws IOException {
        return readByteOrEof() != 0;
    }

    public final byte readByte() throws IOException {
        return (byte) readByteOrEof();
    }

    public final int readUnsignedByte() throws IOException {
        return readByteOrEof();
    }

    public final short readShort() throws IOException {
        return (short) readUnsignedShort();
    }

    public final int readUnsignedShort() throws IOException {
        int high = readByteOrEof();
        return high << 8 | readByteOrEof();
    }

    public final char readChar() throws IOException {
        return (char) readUnsignedShort();
    }

    public final int readInt() throws IOException {
        int b0 = readByteOrEof();
        int b1 = readByteOrEof();
        int b2 = readByteOrEof();
        return b0 << 24 | b1 << 16 | b2 << 8 | readByteOrEof();
    }

    public final long readLong() throws IOException {
        long high = readInt();
        return high << 32 | (readInt() & 0xffffffffL);
    }

    public final float readFloat() throws IOException {
        return Float.intBitsToFloat(readInt());
    }

    public final double readDouble() throws IOException {
        return Double.longBitsToDouble(readLong());
    }

    public final String readUTF() throws IOException {
        return readUTF(this);
    }

    // A two-byte length and that many bytes of modified UTF-8; UTFDataFormatException for a
    // malformed or cut sequence.
    public static final String readUTF(DataInput in) throws IOException {
        int length = in.readUnsignedShort();
        byte[] bytes = new byte[length];
        in.readFully(bytes, 0, length);
        char[] chars = new char[length];
        int count = 0;
        int i = 0;
        while (i < length) {
            int c = bytes[i] & 0xff;
            if (c < 0x80) {
                chars[count++] = (char) c;
                i++;
            } else if ((c & 0xe0) == 0xc0) {
                if (i + 1 >= length || (bytes[i + 1] & 0xc0) != 0x80) {
                    throw new UTFDataFormatException();
                }
                chars[count++] = (char) ((c & 0x1f) << 6 | (bytes[i + 1] & 0x3f));
                i += 2;
            } else if ((c & 0xf0) == 0xe0) {
                if (i + 2 >= length || (bytes[i + 1] & 0xc0) != 0x80 || (bytes[i + 2] & 0xc0) != 0x80) {
                    throw new UTFDataFormatException();
                }
                chars[count++] = (char) ((c & 0x0f) << 12 | (bytes[i + 1] & 0x3f) << 6 | (bytes[i + 2] & 0x3f));
                i += 3;
            } else {
                throw new UTFDataFormatException();
            }
        }
        return new String(chars, 0, count);
    }

    public long skip(long n) throws IOException {
        return in.skip(n);
    }

    public int available() throws IOException {
        return in.available();
    }

    public void close() throws IOException {
        in.close();
    }

    public synchronized void mark(int readlimit) {
        in.mark(readlimit);
    }

    public synchronized void reset() throws IOException {
        in.reset();
    }

    public boolean markSupported() {
        return in.markSupported();
    }
}
