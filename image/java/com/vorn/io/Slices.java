package com.vorn.io;

// The check of the stream methods that take a part of an array: NullPointerException for no array,
// IndexOutOfBoundsException for a part that does not lie within it (in 64-bit arithmetic, so that
// no sum wraps).
public final class Slices {
    private Slices() {
    }

    public static void check(byte[] b, int off, int len) {
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || (long) off + len > b.length) {
            throw new IndexOutOfBoundsException();
        }
    }
}
