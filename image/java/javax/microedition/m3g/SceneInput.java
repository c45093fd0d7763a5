package javax.microedition.m3g;

import java.io.IOException;

// A little-endian cursor over the bytes of one object of a scene file. Every read stays inside the
// object: a field that would reach past its end is a malformed file, never a read of the next
// object's bytes. Counts read from the file are checked against the bytes left before anything
// is allocated for them.
final class SceneInput {
    private final byte[] data;
    private int pos;
    private final int end;

    SceneInput(byte[] data, int pos, int end) {
        this.data = data;
        this.pos = pos;
        this.end = end;
    }

    int left() {
        return end - pos;
    }

    // Fails unless n more bytes are there; n may be any count read from the file (or a product of
    // counts formed in long), so nothing is allocated for a count the data cannot back.
    void need(long n) throws IOException {
        if (n < 0 || n > end - pos) {
            throw new IOException("Field past the end of its object");
        }
    }

    // The position after a field of n bytes (a small constant), which must be there.
    private int after(int n) throws IOException {
        int p = pos;
        if (end - p < n) {
            throw new IOException("Field past the end of its object");
        }
        pos = p + n;
        return p;
    }

    int u8() throws IOException {
        return data[after(1)] & 0xFF;
    }

    // A byte that holds a signed value.
    int s8() throws IOException {
        return data[after(1)];
    }

    boolean bool() throws IOException {
        int b = u8();
        if (b > 1) {
            throw new IOException("Boolean neither 0 nor 1");
        }
        return b == 1;
    }

    int u16() throws IOException {
        int p = after(2);
        byte[] d = data;
        return (d[p] & 0xFF) | (d[p + 1] & 0xFF) << 8;
    }

    // The commonest field (lengths, counts, references): its bound test in line.
    int i32() throws IOException {
        int p = pos;
        if (end - p < 4) {
            throw new IOException("Field past the end of its object");
        }
        pos = p + 4;
        byte[] d = data;
        return (d[p] & 0xFF) | (d[p + 1] & 0xFF) << 8 | (d[p + 2] & 0xFF) << 16 | d[p + 3] << 24;
    }

    long u32() throws IOException {
        return i32() & 0xFFFFFFFFL;
    }

    // An unsigned field the API takes as an int: values above Integer.MAX_VALUE have no meaning there.
    int u32AsInt() throws IOException {
        int v = i32();
        if (v < 0) {
            throw new IOException("Value out of range");
        }
        return v;
    }

    // The count of an array whose elements take at least elementSize bytes each.
    int count(int elementSize) throws IOException {
        long n = u32();
        need(n * elementSize);
        return (int) n;
    }

    float f32() throws IOException {
        return Float.intBitsToFloat(i32());
    }

    // The arrays below check their length once and then decode natively: vertex, index and
    // keyframe data are most of a file's bytes.
    float[] floats(int n) throws IOException {
        need(4L * n);
        float[] v = new float[n];
        Loader.decodeFloats(data, pos, v, n);
        pos += 4 * n;
        return v;
    }

    // n keyframes of a time (an unsigned int) and `components` floats each, into times[0 .. n)
    // and values[0 .. n x components).
    void keyframes(int n, int components, int[] times, float[] values) throws IOException {
        need((long) n * (4 + 4L * components));
        if (Loader.decodeKeyframes(data, pos, n, components, times, values) < 0) {
            throw new IOException("Value out of range");
        }
        pos += n * (4 + 4 * components);
    }

    short[] shorts(int n) throws IOException {
        need(2L * n);
        short[] v = new short[n];
        Loader.decodeShorts(data, pos, v, n);
        pos += 2 * n;
        return v;
    }

    // n unsigned values of `size` bytes (1, 2 or 4; 4-byte values above Integer.MAX_VALUE are
    // refused, as the API takes these as ints).
    int[] unsigned(int n, int size) throws IOException {
        need((long) n * size);
        int[] v = new int[n];
        if (Loader.decodeUnsigned(data, pos, v, n, size) < 0) {
            throw new IOException("Value out of range");
        }
        pos += n * size;
        return v;
    }

    byte[] bytes(int n) throws IOException {
        need(n);
        byte[] v = new byte[n];
        System.arraycopy(data, pos, v, 0, n);
        pos += n;
        return v;
    }

    // Byte[]: a count, then the bytes.
    byte[] byteArray() throws IOException {
        return bytes(count(1));
    }

    // 0xRRGGBB from three bytes R, G, B.
    int rgb() throws IOException {
        need(3);
        int v = (data[pos] & 0xFF) << 16 | (data[pos + 1] & 0xFF) << 8 | (data[pos + 2] & 0xFF);
        pos += 3;
        return v;
    }

    // 0xAARRGGBB from four bytes R, G, B, A.
    int rgba() throws IOException {
        int v = rgb();
        return u8() << 24 | v;
    }

    // A zero-terminated UTF-8 string; malformed sequences and a missing terminator are refused.
    String string() throws IOException {
        int start = pos;
        int stop = start;
        while (stop < end && data[stop] != 0) {
            stop++;
        }
        if (stop == end) {
            throw new IOException("String without terminator");
        }
        StringBuffer s = new StringBuffer(stop - start);
        int i = start;
        while (i < stop) {
            int b = data[i++] & 0xFF;
            int extra;
            int c;
            if (b < 0x80) {
                extra = 0;
                c = b;
            } else if (b >= 0xC2 && b < 0xE0) {
                extra = 1;
                c = b & 0x1F;
            } else if (b >= 0xE0 && b < 0xF0) {
                extra = 2;
                c = b & 0x0F;
            } else if (b >= 0xF0 && b < 0xF5) {
                extra = 3;
                c = b & 0x07;
            } else {
                throw new IOException("Malformed UTF-8");
            }
            if (stop - i < extra) {
                throw new IOException("Malformed UTF-8");
            }
            for (int k = 0; k < extra; k++) {
                int t = data[i++] & 0xFF;
                if ((t & 0xC0) != 0x80) {
                    throw new IOException("Malformed UTF-8");
                }
                c = c << 6 | (t & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF))) {
                throw new IOException("Malformed UTF-8");
            }
            if (c >= 0x10000) {
                c -= 0x10000;
                s.append((char) (0xD800 + (c >> 10)));
                s.append((char) (0xDC00 + (c & 0x3FF)));
            } else {
                s.append((char) c);
            }
        }
        pos = stop + 1;
        return s.toString();
    }
}
