package javax.microedition.lcdui;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;

// Images from encoded data through the MIDP API: from a whole array, from a slice of a larger
// one, from a stream (read in small pieces), and what each throws for data it cannot decode.
public class DecodeChecks {
    static final int NONE = 0;
    static final int NULL_POINTER = 1;
    static final int ILLEGAL_ARGUMENT = 2;
    static final int INDEX = 3;
    static final int OUT_OF_MEMORY = 5;
    static final int IO = 6;

    // A stream that hands out at most 7 bytes a read.
    static final class Trickle extends InputStream {
        private final byte[] data;
        private int at;

        Trickle(byte[] data) {
            this.data = data;
        }

        public int read() {
            return at < data.length ? data[at++] & 0xFF : -1;
        }

        public int read(byte[] b, int off, int len) {
            if (at >= data.length) {
                return -1;
            }
            int n = Math.min(Math.min(len, 7), data.length - at);
            System.arraycopy(data, at, b, off, n);
            at += n;
            return n;
        }
    }

    public static Image decode(byte[] data) {
        return Image.createImage(data, 0, data.length);
    }

    // The data in the middle of a larger array.
    public static Image decodeSlice(byte[] data) {
        byte[] larger = new byte[data.length + 9];
        for (int i = 0; i < larger.length; i++) {
            larger[i] = (byte) 0xA5;
        }
        System.arraycopy(data, 0, larger, 5, data.length);
        return Image.createImage(larger, 5, data.length);
    }

    // With the heap that collects at every allocation: garbage lies below the data when the
    // decoder's first allocation runs a collection, so the data moves down while the decoder
    // reads it. (Image.createImage would allocate the image in between and collect first.)
    public static Image decodeMoving(byte[] data) {
        ImmutableImage image = new ImmutableImage();
        byte[] garbage = new byte[64];
        byte[] copy = new byte[data.length];
        System.arraycopy(data, 0, copy, 0, data.length);
        garbage = null;
        image.decode(copy, 0, copy.length);
        return image;
    }

    public static Image decodeStream(byte[] data) throws IOException {
        return Image.createImage(new Trickle(data));
    }

    // The kind of what was thrown.
    static int kindOf(Throwable t) {
        if (t instanceof NullPointerException) return NULL_POINTER;
        if (t instanceof IllegalArgumentException) return ILLEGAL_ARGUMENT;
        if (t instanceof ArrayIndexOutOfBoundsException) return INDEX;
        if (t instanceof OutOfMemoryError) return OUT_OF_MEMORY;
        if (t instanceof IOException) return IO;
        return -2;
    }

    public static int decodeThrows(byte[] data, int offset, int length) {
        try {
            Image image = Image.createImage(data, offset, length);
            return image.getWidth() > 0 && image.getHeight() > 0 && !image.isMutable() ? NONE : -1;
        } catch (Throwable t) {
            return kindOf(t);
        }
    }

    public static int streamThrows(byte[] data) {
        try {
            decodeStream(data);
            return NONE;
        } catch (Throwable t) {
            return kindOf(t);
        }
    }

    // The argument checks before any decoding.
    public static int run() {
        if (decodeThrows(null, 0, 0) != NULL_POINTER) return 1;
        byte[] small = new byte[10];
        if (decodeThrows(small, -1, 2) != INDEX) return 2;
        if (decodeThrows(small, 0, 11) != INDEX) return 3;
        if (decodeThrows(small, 9, 2) != INDEX) return 4;
        if (decodeThrows(small, 0x7FFFFFFF, 0x7FFFFFFF) != INDEX) return 5;
        if (decodeThrows(small, 0, 0) != ILLEGAL_ARGUMENT) return 6;
        if (decodeThrows(small, 3, 4) != ILLEGAL_ARGUMENT) return 7;
        if (streamThrows(new byte[0]) != IO) return 8;
        try {
            Image.createImage((InputStream) null);
            return 9;
        } catch (NullPointerException e) {
        } catch (IOException e) {
            return 10;
        }
        return 0;
    }
}
