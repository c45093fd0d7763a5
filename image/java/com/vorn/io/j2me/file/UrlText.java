package com.vorn.io.j2me.file;

import java.io.ByteArrayOutputStream;
import java.io.UnsupportedEncodingException;

// The path of a file URL in its escaped form (RFC 2396: "%" and two hexadecimal digits for each
// byte of a character's UTF-8 form that may not stand in a path) and in its plain form.
final class UrlText {
    private static final String HEX = "0123456789ABCDEF";
    // ASCII characters that stand for themselves in an escaped path besides letters and digits.
    private static final String PATH_MARKS = "-_.!~*'()/:@&=+$,;";

    private UrlText() {
    }

    // The plain text of an escaped path. Characters that should have been escaped but were not are
    // taken as they stand. IllegalArgumentException for a "%" not followed by two hexadecimal
    // digits, or escapes that are not UTF-8.
    static String unescape(String text) {
        if (text.indexOf('%') < 0) {
            return text;
        }
        StringBuffer plain = new StringBuffer(text.length());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < text.length();) {
            char c = text.charAt(i);
            if (c != '%') {
                plain.append(c);
                i++;
                continue;
            }
            bytes.reset();
            while (i < text.length() && text.charAt(i) == '%') {
                int high = i + 2 < text.length() ? Character.digit(text.charAt(i + 1), 16) : -1;
                int low = high >= 0 ? Character.digit(text.charAt(i + 2), 16) : -1;
                if (low < 0) {
                    throw new IllegalArgumentException("Bad escape in ".concat(text));
                }
                bytes.write(high << 4 | low);
                i += 3;
            }
            plain.append(utf8(bytes.toByteArray(), text));
        }
        return plain.toString();
    }

    // The escaped form of a plain path.
    static String escape(String plain) {
        byte[] b;
        try {
            b = plain.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
        StringBuffer escaped = new StringBuffer(b.length + 16);
        for (int i = 0; i < b.length; i++) {
            int v = b[i] & 0xFF;
            char c = (char) v;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || (v < 0x80 && PATH_MARKS.indexOf(c) >= 0)) {
                escaped.append(c);
            } else {
                escaped.append('%').append(HEX.charAt(v >> 4)).append(HEX.charAt(v & 0xF));
            }
        }
        return escaped.toString();
    }

    // Strict UTF-8: every sequence complete and in its shortest form, no surrogates.
    private static String utf8(byte[] b, String text) {
        StringBuffer s = new StringBuffer(b.length);
        for (int i = 0; i < b.length;) {
            int first = b[i] & 0xFF;
            int extra = first < 0x80 ? 0 : first >= 0xC2 && first < 0xE0 ? 1 : first >= 0xE0 && first < 0xF0 ? 2
                    : first >= 0xF0 && first < 0xF5 ? 3 : -1;
            if (extra < 0 || i + extra >= b.length) {
                throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
            }
            int value = extra == 0 ? first : first & (0x3F >> extra);
            for (int k = 1; k <= extra; k++) {
                int next = b[i + k] & 0xFF;
                if ((next & 0xC0) != 0x80) {
                    throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
                }
                value = value << 6 | (next & 0x3F);
            }
            int least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0;
            if (value < least || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
                throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
            }
            if (value >= 0x10000) {
                value -= 0x10000;
                s.append((char) (0xD800 + (value >> 10))).append((char) (0xDC00 + (value & 0x3FF)));
            } else {
                s.append((char) value);
            }
            i += 1 + extra;
        }
        return s.toString();
    }
}
