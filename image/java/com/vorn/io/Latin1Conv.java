package com.vorn.io;

// ISO-8859-1: each byte is the character of the same number; characters above 0xFF become '?'.
public final class Latin1Conv extends CharConv {
    public Latin1Conv() {
        super(0);
    }

    public int decode(byte[] src, int srcOffset, int srcLength, char[] dst, int dstOffset, int[] consumed) {
        checkSlices(src.length, srcOffset, srcLength, dst.length, dstOffset, consumed);
        int n = dst.length - dstOffset < srcLength ? dst.length - dstOffset : srcLength;
        for (int i = 0; i < n; i++) {
            dst[dstOffset + i] = (char) (src[srcOffset + i] & 0xff);
        }
        consumed[0] = n;
        return n;
    }

    public int encode(char[] src, int srcOffset, int srcLength, byte[] dst, int dstOffset) {
        checkSlices(src.length, srcOffset, srcLength, dst.length, dstOffset, null);
        int n = dst.length - dstOffset < srcLength ? dst.length - dstOffset : srcLength;
        for (int i = 0; i < n; i++) {
            char c = src[srcOffset + i];
            dst[dstOffset + i] = (byte) (c <= 0xff ? c : '?');
        }
        return n;
    }
}
