package com.vorn.pim;

// The Base64 codec (standard alphabet, padding) for binary values.
public final class Base64 {
    private static final String DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    private Base64() {
    }

    public static byte[] encode(byte[] data, int offset, int length) {
        byte[] out = new byte[(length + 2) / 3 * 4];
        int o = 0;
        for (int i = 0; i < length; i += 3) {
            int b0 = data[offset + i] & 0xff;
            int b1 = i + 1 < length ? data[offset + i + 1] & 0xff : 0;
            int b2 = i + 2 < length ? data[offset + i + 2] & 0xff : 0;
            int v = (b0 << 16) | (b1 << 8) | b2;
            out[o++] = (byte) DIGITS.charAt(v >> 18);
            out[o++] = (byte) DIGITS.charAt((v >> 12) & 63);
            out[o++] = i + 1 < length ? (byte) DIGITS.charAt((v >> 6) & 63) : (byte) '=';
            out[o++] = i + 2 < length ? (byte) DIGITS.charAt(v & 63) : (byte) '=';
        }
        return out;
    }

    // The bytes of a Base64 text (white space skipped, padding optional); null when malformed.
    static byte[] decode(byte[] text) {
        byte[] out = new byte[text.length * 3 / 4 + 3];
        int n = 0;
        int bits = 0;
        int count = 0;
        boolean padded = false;
        for (int i = 0; i < text.length; i++) {
            int c = text[i] & 0xff;
            if (c == 0) break;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            if (c == '=') {
                padded = true;
                continue;
            }
            if (padded) return null;
            int v = DIGITS.indexOf((char) c);
            if (v < 0) return null;
            bits = (bits << 6) | v;
            if (++count == 4) {
                out[n++] = (byte) (bits >> 16);
                out[n++] = (byte) (bits >> 8);
                out[n++] = (byte) bits;
                bits = 0;
                count = 0;
            }
        }
        if (count == 1) return null;
        if (count == 2) out[n++] = (byte) (bits >> 4);
        if (count == 3) {
            out[n++] = (byte) (bits >> 10);
            out[n++] = (byte) (bits >> 2);
        }
        byte[] exact = new byte[n];
        System.arraycopy(out, 0, exact, 0, n);
        return exact;
    }
}
