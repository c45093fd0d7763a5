package com.vorn.io;

import java.io.UnsupportedEncodingException;

// Encoding names and the converters behind String, InputStreamReader, OutputStreamWriter and
// PrintStream. A name is normalised (without '-' and '_', upper case, "USASCII" read as
// "ISO88591"); ISO-8859-1 and UTF-8 are converted here, every other encoding by the port's
// converter class CharConv + that name in this package.
public final class Encodings {
    private static final String PACKAGE_PREFIX = "com.vorn.io.CharConv";
    private static final String LATIN1 = "ISO88591";
    private static final String UTF8 = "UTF8";

    // Converters found so far, by normalised name.
    private static String[] names;
    private static CharConv[] converters;
    private static int count;

    // The default encoding ("microedition.encoding") and whether it is something else than
    // ISO-8859-1, which the conversions of the default encoding then do not take as a shortcut.
    private static boolean started;
    private static boolean nonLatin1Default;
    private static CharConv defaultConverter;

    private Encodings() {
    }

    // Run once when the VM starts the main task; the conversions start it themselves otherwise.
    public static synchronized void startUp() {
        names = new String[64];
        converters = new CharConv[64];
        count = 0;
        String name = System.getProperty("microedition.encoding");
        nonLatin1Default = !LATIN1.equals(normalise(name));
        defaultConverter = null;
        if (nonLatin1Default && name != null) {
            try {
                defaultConverter = converter(name);
            } catch (UnsupportedEncodingException e) {
                // an unknown default encoding converts as ISO-8859-1
            }
        }
        if (defaultConverter == null) {
            defaultConverter = new Latin1Conv();
        }
        started = true;
    }

    private static void ensureStarted() {
        if (!started) {
            startUp();
        }
    }

    // null for null; else without '-' and '_', upper-cased (Latin-1), and "USASCII" as "ISO88591".
    public static String normalise(String name) {
        if (name == null) {
            return null;
        }
        String n = filterChars(name, "-_", false).toUpperCase();
        return n.equals("USASCII") ? LATIN1 : n;
    }

    // The characters of text that occur in set (keep true) or do not (keep false); the same String
    // when none is dropped.
    public static String filterChars(String text, String set, boolean keep) {
        int length = text.length();
        char[] kept = new char[length];
        int n = 0;
        for (int i = 0; i < length; i++) {
            char c = text.charAt(i);
            if ((set.indexOf(c) >= 0) == keep) {
                kept[n++] = c;
            }
        }
        return n == length ? text : new String(kept, 0, n);
    }

    public static CharConv defaultConverter() {
        ensureStarted();
        return defaultConverter;
    }

    // The converter of the named encoding; UnsupportedEncodingException when there is none.
    public static synchronized CharConv converter(String enc) throws UnsupportedEncodingException {
        if (enc == null) {
            throw new NullPointerException();
        }
        if (names == null) {
            names = new String[64];
            converters = new CharConv[64];
        }
        String name = normalise(enc);
        for (int i = 0; i < count; i++) {
            if (names[i].equals(name)) {
                return converters[i];
            }
        }
        CharConv converter = load(name);
        if (converter == null) {
            throw new UnsupportedEncodingException(enc);
        }
        if (count < names.length) {
            names[count] = name;
            converters[count] = converter;
            count++;
        }
        return converter;
    }

    // Only names of letters and digits can name a converter class of this package.
    private static CharConv load(String name) {
        if (name.equals(LATIN1)) {
            return new Latin1Conv();
        }
        if (name.equals(UTF8)) {
            return new Utf8Conv();
        }
        int length = name.length();
        if (length == 0) {
            return null;
        }
        for (int i = 0; i < length; i++) {
            char c = name.charAt(i);
            if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) {
                return null;
            }
        }
        try {
            Object o = Class.forName(PACKAGE_PREFIX.concat(name)).newInstance();
            return o instanceof CharConv ? (CharConv) o : null;
        } catch (ClassNotFoundException e) {
            return null;
        } catch (InstantiationException e) {
            return null;
        } catch (IllegalAccessException e) {
            return null;
        }
    }

    // The bytes decoded in the default encoding.
    public static char[] decode(byte[] bytes, int off, int len) {
        checkSlice(bytes, off, len);
        ensureStarted();
        if (!nonLatin1Default) {
            char[] chars = new char[len];
            for (int i = 0; i < len; i++) {
                chars[i] = (char) (bytes[off + i] & 0xff);
            }
            return chars;
        }
        return decode(defaultConverter, bytes, off, len);
    }

    public static char[] decode(byte[] bytes, int off, int len, String enc)
        throws UnsupportedEncodingException {
        checkSlice(bytes, off, len);
        return decode(converter(enc), bytes, off, len);
    }

    // Every converter makes at most one character per byte; a character cut off at the end gives
    // U+FFFD.
    private static char[] decode(CharConv converter, byte[] bytes, int off, int len) {
        char[] chars = new char[len];
        int[] consumed = new int[1];
        int n = converter.decode(bytes, off, len, chars, 0, consumed);
        if (consumed[0] < len) {
            chars[n++] = '\ufffd';
        }
        if (n == len) {
            return chars;
        }
        char[] exact = new char[n];
        System.arraycopy(chars, 0, exact, 0, n);
        return exact;
    }

    private static void checkSlice(byte[] bytes, int off, int len) {
        if (off < 0 || len < 0 || off > bytes.length - len) {
            throw new StringIndexOutOfBoundsException();
        }
    }

    // The String encoded in the default encoding.
    public static byte[] encode(String s) {
        ensureStarted();
        if (!nonLatin1Default) {
            int length = s.length();
            char[] chars = new char[length];
            s.getChars(0, length, chars, 0);
            byte[] bytes = new byte[length];
            for (int i = 0; i < length; i++) {
                char c = chars[i];
                bytes[i] = (byte) (c <= 0xff ? c : '?');
            }
            return bytes;
        }
        return encode(defaultConverter, s);
    }

    public static byte[] encode(String s, String enc) throws UnsupportedEncodingException {
        return encode(converter(enc), s);
    }

    // Every converter writes at most three bytes per character.
    private static byte[] encode(CharConv converter, String s) {
        int length = s.length();
        char[] chars = new char[length];
        s.getChars(0, length, chars, 0);
        if (length > Integer.MAX_VALUE / 3) {
            throw new OutOfMemoryError();
        }
        byte[] bytes = new byte[3 * length];
        int n = converter.encode(chars, 0, length, bytes, 0);
        byte[] exact = new byte[n];
        System.arraycopy(bytes, 0, exact, 0, n);
        return exact;
    }
}
