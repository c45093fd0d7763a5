package java.io;

// Big-endian primitive values and modified UTF-8 strings, as DataInputStream reads them.
public class DataOutputStream extends OutputStream implements DataOutput {
    protected OutputStream out;

    public DataOutputStream(OutputStream out) {
        this.out = out;
    }

    public void write(int b) throws IOException {
        out.write(b);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
    }

    public void flush() throws IOException {
        out.flush();
    }

    public void close() throws IOException {
        out.close();
    }

    public final void writeBoolean(boolean v) throws IOException {
        out.write(v ? 1 : 0);
    }

    public final void writeByte(int v) throws IOException {
        out.write(v);
    }

    public final void writeShort(int v) throws IOException {
        out.write(v >>> 8);
        out.write(v);
    }

    public final void writeChar(int v) throws IOException {
        out.write(v >>> 8);
        out.write(v);
    }

    public final void writeInt(int v) throws IOException {
        byte[] b = {(byte) (v >>> 24), (byte) (v >>> 16), (byte) (v >>> 8), (byte) v};
        out.write(b, 0, 4);
    }

    public final void writeLong(long v) throws IOException {
        writeInt((int) (v >>> 32));
        writeInt((int) v);
    }

    public final void writeFloat(float v) throws IOException {
        writeInt(Float.floatToIntBits(v));
    }

    public final void writeDouble(double v) throws IOException {
        writeLong(Double.doubleToLongBits(v));
    }

    public final void writeChars(String s) throws IOException {
        int length = s.length();
        for (int i = 0; i < length; i++) {
            writeChar(s.charAt(i));
        }
    }

    // A two-byte length and the string in modified UTF-8 (0 as two bytes, no four-byte forms);
    // UTFDataFormatException when it takes more than 65535 bytes.
    public final void writeUTF(String str) throws IOException {
        int length = str.length();
        char[] chars = new char[length];
        str.getChars(0, length, chars, 0);
        long encoded = 0;
        for (int i = 0; i < length; i++) {
            char c = chars[i];
            encoded += c >= 1 && c <= 0x7f ? 1 : c <= 0x7ff ? 2 : 3;
        }
        if (encoded > 65535) {
            throw new UTFDataFormatException();
        }
        byte[] bytes = new byte[(int) encoded + 2];
        bytes[0] = (byte) (encoded >>> 8);
        bytes[1] = (byte) encoded;
        int n = 2;
        for (int i = 0; i < length; i++) {
            char c = chars[i];
            if (c >= 1 && c <= 0x7f) {
                bytes[n++] = (byte) c;
            } else if (c <= 0x7ff) {
                bytes[n++] = (byte) (0xc0 | c >> 6);
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            } else {
                bytes[n++] = (byte) (0xe0 | c >> 12);
                bytes[n++] = (byte) (0x80 | (c >> 6 & 0x3f));
                bytes[n++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        out.write(bytes, 0, n);
    }
}
