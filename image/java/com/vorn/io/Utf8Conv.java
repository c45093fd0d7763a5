package com.vorn.io;

// UTF-8. Decoding: a malformed sequence gives one U+FFFD for its longest valid beginning (or for one
// byte); overlong forms and values above U+10FFFF are malformed, and an encoded surrogate is one
// U+FFFD for its three bytes; four-byte forms become surrogate pairs; a sequence cut off by the end
// of the slice is left unconsumed.
// Encoding: surrogate pairs become four bytes, a surrogate without its partner '?'.
public final class Utf8Conv extends CharConv {
    public Utf8Conv() {
        super(0);
    }

    public int decode(byte[] src, int srcOffset, int srcLength, char[] dst, int dstOffset, int[] consumed) {
        checkSlices(src.length, srcOffset, srcLength, dst.length, dstOffset, consumed);
        int i = srcOffset;
        int end = srcOffset + srcLength;
        int o = dstOffset;
        int room = dst.length;
        while (i < end && o < room) {
            int b0 = src[i] & 0xff;
            if (b0 < 0x80) {
                dst[o++] = (char) b0;
                i++;
                continue;
            }
            int need;
            int min2;  // range of the second byte, which excludes overlong forms
            int max2;
            if (b0 >= 0xc2 && b0 <= 0xdf) {
                need = 1;
                min2 = 0x80;
                max2 = 0xbf;
            } else if (b0 >= 0xe0 && b0 <= 0xef) {
                need = 2;
                min2 = b0 == 0xe0 ? 0xa0 : 0x80;
                max2 = 0xbf;
            } else if (b0 >= 0xf0 && b0 <= 0xf4) {
                need = 3;
                min2 = b0 == 0xf0 ? 0x90 : 0x80;
                max2 = b0 == 0xf4 ? 0x8f : 0xbf;
            } else {
                dst[o++] = '\ufffd';
                i++;
                continue;
            }
            // Count the valid continuation bytes present.
            int valid = 0;
            while (valid < need && i + 1 + valid < end) {
                int b = src[i + 1 + valid] & 0xff;
                boolean ok = valid == 0 ? b >= min2 && b <= max2 : (b & 0xc0) == 0x80;
                if (!ok) {
                    break;
                }
                valid++;
            }
            if (valid < need) {
                if (i + 1 + valid >= end) {
                    break;  // cut off by the end of the slice: wait for more bytes
                }
                dst[o++] = '\ufffd';
                i += 1 + valid;
                continue;
            }
            if (need == 1) {
                dst[o++] = (char) ((b0 & 0x1f) << 6 | (src[i + 1] & 0x3f));
            } else if (need == 2) {
                char c = (char) ((b0 & 0x0f) << 12 | (src[i + 1] & 0x3f) << 6 | (src[i + 2] & 0x3f));
                dst[o++] = c >= 0xd800 && c <= 0xdfff ? '\ufffd' : c;
            } else {
                if (room - o < 2) {
                    break;
                }
                int cp = (b0 & 0x07) << 18 | (src[i + 1] & 0x3f) << 12 | (src[i + 2] & 0x3f) << 6
                    | (src[i + 3] & 0x3f);
                cp -= 0x10000;
                dst[o++] = (char) (0xd800 | cp >> 10);
                dst[o++] = (char) (0xdc00 | (cp & 0x3ff));
            }
            i += 1 + need;
        }
        consumed[0] = i - srcOffset;
        return o - dstOffset;
    }

    public int encode(char[] src, int srcOffset, int srcLength, byte[] dst, int dstOffset) {
        checkSlices(src.length, srcOffset, srcLength, dst.length, dstOffset, null);
        int i = srcOffset;
        int end = srcOffset + srcLength;
        int o = dstOffset;
        int room = dst.length;
        while (i < end) {
            char c = src[i];
            if (c < 0x80) {
                if (o >= room) {
                    break;
                }
                dst[o++] = (byte) c;
                i++;
            } else if (c < 0x800) {
                if (room - o < 2) {
                    break;
                }
                dst[o++] = (byte) (0xc0 | c >> 6);
                dst[o++] = (byte) (0x80 | (c & 0x3f));
                i++;
            } else if (c >= 0xd800 && c <= 0xdfff) {
                char low = i + 1 < end ? src[i + 1] : 0;
                if (c <= 0xdbff && low >= 0xdc00 && low <= 0xdfff) {
                    if (room - o < 4) {
                        break;
                    }
                    int cp = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    dst[o++] = (byte) (0xf0 | cp >> 18);
                    dst[o++] = (byte) (0x80 | (cp >> 12 & 0x3f));
                    dst[o++] = (byte) (0x80 | (cp >> 6 & 0x3f));
                    dst[o++] = (byte) (0x80 | (cp & 0x3f));
                    i += 2;
                } else {
                    if (o >= room) {
                        break;
                    }
                    dst[o++] = '?';
                    i++;
                }
            } else {
                if (room - o < 3) {
                    break;
                }
                dst[o++] = (byte) (0xe0 | c >> 12);
                dst[o++] = (byte) (0x80 | (c >> 6 & 0x3f));
                dst[o++] = (byte) (0x80 | (c & 0x3f));
                i++;
            }
        }
        return o - dstOffset;
    }
}
