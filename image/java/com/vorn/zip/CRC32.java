package com.vorn.zip;

public final class CRC32 {
    private CRC32() {
    }

    // The CRC-32 of length bytes of data from offset (as zlib's crc32 from 0).
    // IndexOutOfBoundsException for a slice outside the array.
    public static native int crc32(byte[] data, int offset, int length);
}
