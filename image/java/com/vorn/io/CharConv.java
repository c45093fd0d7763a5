package com.vorn.io;

// A converter between UTF-16 and one code page. Each subclass fixes the id of its page; the
// conversions are done by the port, except for ISO-8859-1 and UTF-8, which the class library
// converts itself (Latin1Conv and Utf8Conv, id 0). The class library finds a port converter by the
// normalised name of its encoding (CharConv + name, e.g. CharConvISO88592 for "ISO-8859-2"; see
// Encodings).
//
// The slices are checked by the natives: a null array throws NullPointerException, a negative or
// overlong slice IndexOutOfBoundsException, an empty consumed array
// ArrayIndexOutOfBoundsException; nothing is read or written then.
public abstract class CharConv {
    private final int id;

    protected CharConv(int id) {
        this.id = id;
    }

    // Decodes the bytes src[srcOffset, srcOffset + srcLength) into dst from dstOffset, at most
    // dst.length - dstOffset characters. consumed[0] receives the number of bytes used; a
    // double-byte character cut off at the end of the slice is left for the next call. Returns the
    // number of characters written. Undecodable bytes give U+FFFD.
    public int decode(byte[] src, int srcOffset, int srcLength, char[] dst, int dstOffset, int[] consumed) {
        return charConvDecode(id, src, srcOffset, srcLength, dst, dstOffset, consumed);
    }

    // Encodes the characters src[srcOffset, srcOffset + srcLength) into dst from dstOffset, at most
    // dst.length - dstOffset bytes, never part of a double-byte character. Returns the number of
    // bytes written. Characters the page cannot hold give '?'.
    public int encode(char[] src, int srcOffset, int srcLength, byte[] dst, int dstOffset) {
        return charConvEncode(id, src, srcOffset, srcLength, dst, dstOffset);
    }

    // The checks of the natives, for the converters written in Java (consumed null: none).
    static void checkSlices(int srcArrayLength, int srcOffset, int srcLength, int dstArrayLength,
                            int dstOffset, int[] consumed) {
        if (srcOffset < 0 || srcLength < 0 || srcOffset > srcArrayLength - srcLength
            || dstOffset < 0 || dstOffset > dstArrayLength) {
            throw new IndexOutOfBoundsException();
        }
        if (consumed != null && consumed.length == 0) {
            throw new ArrayIndexOutOfBoundsException(0);
        }
    }

    private static native int charConvDecode(int id, byte[] src, int srcOffset, int srcLength,
                                             char[] dst, int dstOffset, int[] consumed);

    private static native int charConvEncode(int id, char[] src, int srcOffset, int srcLength,
                                             byte[] dst, int dstOffset);
}
