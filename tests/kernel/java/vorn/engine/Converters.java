package vorn.engine;

import com.vorn.io.CharConv;
import com.vorn.io.CharConvBIG5;
import com.vorn.io.CharConvGB2312;
import com.vorn.io.CharConvISO885915;
import com.vorn.io.CharConvISO88592;

// The converter classes run through the engine into the port's natives: decoding and encoding
// over slices, a double-byte character cut at the end of the input or of the room, and the
// exceptions for bad slices.
public class Converters {
    static boolean same(char[] a, char[] b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) if (a[i] != b[i]) return false;
        return true;
    }

    static boolean same(byte[] a, byte[] b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) if (a[i] != b[i]) return false;
        return true;
    }

    // What decode throws: 0 nothing, 1 NullPointerException, 2 ArrayIndexOutOfBoundsException,
    // 3 another IndexOutOfBoundsException.
    static int decodeThrows(CharConv conv, byte[] src, int off, int len, char[] dst, int dstOff, int[] consumed) {
        try {
            conv.decode(src, off, len, dst, dstOff, consumed);
            return 0;
        } catch (NullPointerException e) {
            return 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            return 2;
        } catch (IndexOutOfBoundsException e) {
            return 3;
        }
    }

    static int encodeThrows(CharConv conv, char[] src, int off, int len, byte[] dst, int dstOff) {
        try {
            conv.encode(src, off, len, dst, dstOff);
            return 0;
        } catch (NullPointerException e) {
            return 1;
        } catch (IndexOutOfBoundsException e) {
            return 3;
        }
    }

    public static int run() {
        int[] consumed = new int[1];

        // ISO-8859-2: C1 bytes are not characters; 0xA0 stays; 0xA1 is A with ogonek. The slice
        // starts at 1 and is written from 2.
        CharConv latin2 = new CharConvISO88592();
        char[] chars = new char[6];
        byte[] latin2Bytes = {0x30, 0x41, (byte) 0x80, (byte) 0xA0, (byte) 0xA1, 0x30};
        if (latin2.decode(latin2Bytes, 1, 4, chars, 2, consumed) != 4 || consumed[0] != 4) return 1;
        if (!same(chars, new char[] {0, 0, 'A', '\uFFFD', '\u00A0', '\u0104'})) return 2;

        // The euro sign: a byte in ISO-8859-15, '?' in ISO-8859-2.
        byte[] one = new byte[1];
        char[] euro = {'\u20AC'};
        if (new CharConvISO885915().encode(euro, 0, 1, one, 0) != 1 || one[0] != (byte) 0xA4) return 3;
        if (latin2.encode(euro, 0, 1, one, 0) != 1 || one[0] != '?') return 4;

        // GB2312: a lead byte at the end of the input is left for the next call.
        CharConv gb = new CharConvGB2312();
        char[] two = new char[2];
        byte[] gbBytes = {(byte) 0xB0, (byte) 0xA1, (byte) 0xB0};
        if (gb.decode(gbBytes, 0, 3, two, 0, consumed) != 1 || consumed[0] != 2 || two[0] != '\u554A') return 5;
        // A lead byte before an invalid trail gives U+FFFD and leaves the trail.
        byte[] badTrail = {(byte) 0xB0, 0x41};
        if (gb.decode(badTrail, 0, 2, two, 0, consumed) != 2 || consumed[0] != 2) return 6;
        if (two[0] != '\uFFFD' || two[1] != 'A') return 7;

        // Big5 both ways; two CJK characters into a room of 3 bytes write one pair only.
        CharConv big5 = new CharConvBIG5();
        byte[] three = {9, 9, 9};
        char[] cjk = {'\u4E00', '\u4E00'};
        if (big5.encode(cjk, 0, 2, three, 0) != 2) return 8;
        if (!same(three, new byte[] {(byte) 0xA4, 0x40, 9})) return 9;
        if (big5.decode(three, 0, 2, two, 1, consumed) != 1 || consumed[0] != 2 || two[1] != '\u4E00') return 10;

        // Bad slices throw before anything is written.
        char[] untouched = {'x', 'x'};
        if (decodeThrows(gb, null, 0, 0, untouched, 0, consumed) != 1) return 11;
        if (decodeThrows(gb, gbBytes, 2, 2, untouched, 0, consumed) != 3) return 12;
        if (decodeThrows(gb, gbBytes, -1, 1, untouched, 0, consumed) != 3) return 13;
        if (decodeThrows(gb, gbBytes, 0, 2, untouched, 3, consumed) != 3) return 14;
        if (decodeThrows(gb, gbBytes, 0, 2, untouched, 0, new int[0]) != 2) return 15;
        if (!same(untouched, new char[] {'x', 'x'})) return 16;
        if (encodeThrows(big5, cjk, 1, 0x7fffffff, three, 0) != 3) return 17;
        if (encodeThrows(big5, cjk, 0, 2, null, 0) != 1) return 18;
        if (!same(three, new byte[] {(byte) 0xA4, 0x40, 9})) return 19;
        return 0;
    }
}
