package com.vorn;

import com.vorn.ams.Resources;
import com.vorn.device.Clipboard;
import com.vorn.zip.CRC32;
import com.vorn.zip.DeflaterOutputStream;
import com.vorn.zip.InflaterInputStream;

import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;

// What this phone offers MIDlets beyond the standard APIs: the clipboard that its text editors
// share, CRC-32, raw deflate streams and the texts of the phone's language module. A MIDlet that
// uses them runs only here.
public final class Extensions {
    private Extensions() {
    }

    // Puts text on the clipboard (as UTF-8, which the editors paste); false when it could not be
    // stored, the clipboard being empty then.
    public static boolean setClipboardText(String text) {
        if (text == null) {
            throw new NullPointerException();
        }
        return Clipboard.set(utf8(text));
    }

    // Takes the clipboard's text, which empties it; null when it was empty.
    public static String takeClipboardText() {
        byte[] data = Clipboard.get();
        if (data == null) {
            return null;
        }
        try {
            return new String(data, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
    }

    // The CRC-32 of length bytes of data from offset (zlib's and java.util.zip's value).
    // IndexOutOfBoundsException for a slice outside the array.
    public static int crc32(byte[] data, int offset, int length) {
        return CRC32.crc32(data, offset, length);
    }

    // A stream of the bytes inflated from raw deflate data (no zlib header) read from in.
    public static InputStream inflating(InputStream in) {
        return new InflaterInputStream(in);
    }

    // A stream that writes raw deflate data of the bytes written to it onto out; close (or its
    // finish) ends the data.
    public static OutputStream deflating(OutputStream out) {
        return new DeflaterOutputStream(out);
    }

    // A text of the phone's language module in its UI language: kind 2, 3, 4, 6 or 7 and the
    // number within the kind; "<unknown>" when the module has none.
    public static String localizedString(int kind, int number) {
        return Resources.getLocalizedString(kind, number);
    }

    private static byte[] utf8(String text) {
        try {
            return text.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
    }
}
