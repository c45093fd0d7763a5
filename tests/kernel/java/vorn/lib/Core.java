package vorn.lib;

import com.vorn.io.Encodings;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.UnsupportedEncodingException;
import java.lang.ref.WeakReference;
import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

// The class library's own decisions (Latin-1 case rules, CLDC's number syntax, the property lookup
// order, the encoding names) and the cases of the kernel's natives, in the engine. Each check
// returns its own number on failure, 0 when all pass.
public class Core {
    interface Marker {
    }

    static class Base implements Marker {
    }

    static class Derived extends Base {
    }

    static Object kept;

    public static int run() throws Exception {
        if (Character.toUpperCase((char) 0xFF) != 0xFF || Character.toUpperCase((char) 0xE9) != 0xC9) return 1;
        if (Character.isUpperCase((char) 0xD7) || !Character.isUpperCase((char) 0xDE) || Character.toLowerCase((char) 0xD7) != 0xD7) return 2;
        if (Character.toUpperCase((char) 0xDF) != 0xDF || Character.toLowerCase((char) 0xC0) != 0xE0 || Character.isLowerCase('A')) return 3;
        if (Character.digit('\u0661', 10) != -1 || Character.digit('z', 36) != 35 || Character.digit('a', 10) != -1) return 4;
        Object[] objects = new Object[0];
        if (objects.getClass().isAssignableFrom(new int[0].getClass())) return 5;
        if (!objects.getClass().isAssignableFrom(new String[0].getClass())) return 6;
        if (!Marker.class.isAssignableFrom(Derived.class) || Derived.class.isAssignableFrom(Base.class)) return 7;
        if (!Object.class.isAssignableFrom(Marker.class) || !Object.class.isAssignableFrom(int[].class)) return 8;
        if (!new Object[0][0].getClass().isAssignableFrom(new String[0][0].getClass())) return 9;
        if (Marker.class.isInstance(null) || !Marker.class.isInstance(new Derived()) || !Marker.class.isInterface()) return 10;
        try {
            Object.class.isAssignableFrom(null);
            return 11;
        } catch (NullPointerException e) {
        }
        Object[] mixed = {"s", new Integer(1), "t"};
        String[] strings = new String[3];
        try {
            System.arraycopy(mixed, 0, strings, 0, 3);
            return 12;
        } catch (ArrayStoreException e) {
        }
        if (strings[0] != mixed[0] || strings[1] != null || strings[2] != null) return 13;
        int[] ints = {1, 2, 3, 4, 5};
        System.arraycopy(ints, 0, ints, 1, 4);
        if (ints[0] != 1 || ints[1] != 1 || ints[4] != 4) return 14;
        System.arraycopy(ints, 1, ints, 0, 4);
        if (ints[0] != 1 || ints[3] != 4 || ints[4] != 4) return 15;
        int failures = 0;
        Object[][] bad = {{null, ints}, {ints, null}, {ints, new long[5]}, {"x", ints}, {ints, strings}};
        for (int i = 0; i < bad.length; i++) {
            try {
                System.arraycopy(bad[i][0], 0, bad[i][1], 0, 1);
            } catch (NullPointerException e) {
                failures += i < 2 ? 1 : 100;
            } catch (ArrayStoreException e) {
                failures += i >= 2 ? 1 : 100;
            }
        }
        if (failures != 5) return 16;
        int[][] ranges = {{-1, 0, 1}, {0, -1, 1}, {0, 0, -1}, {3, 0, 3}, {0, 3, 3}, {5, 0, 0}};
        for (int i = 0; i < ranges.length; i++) {
            try {
                System.arraycopy(ints, ranges[i][0], new int[5], ranges[i][1], ranges[i][2]);
                if (i != 5) return 17;
            } catch (ArrayIndexOutOfBoundsException e) {
                if (i == 5) return 18;
            }
        }
        if (!"\\".equals(System.getProperty("file.separator"))) return 19;
        if (!"CLDC-1.1".equals(System.getProperty("microedition.configuration"))) return 20;
        if (System.getProperty("no.such.property") != null) return 21;
        try {
            System.getProperty("");
            return 22;
        } catch (IllegalArgumentException e) {
        }
        if (!"ISO88591".equals(Encodings.normalise("iso_8859-1")) || !"ISO88591".equals(Encodings.normalise("us-ascii"))) return 23;
        if (!"UTF8".equals(Encodings.normalise("utf-8")) || Encodings.normalise(null) != null) return 24;
        String plain = "plain";
        if (Encodings.filterChars(plain, "-_", false) != plain || !"ab".equals(Encodings.filterChars("a-b_", "-_", false))) return 25;
        if ("abc".regionMatches(false, -1, "abc", 0, 0) || !"abc".regionMatches(false, 0, "abc", 0, 0)) return 26;
        String upper = "ABC";
        String mixedUpper = "ABC1";
        if (upper.toUpperCase() != upper || mixedUpper.toUpperCase() == mixedUpper || !mixedUpper.toUpperCase().equals(mixedUpper)) return 27;
        if (!"\u00c9T\u00c9".equals("\u00e9t\u00e9".toUpperCase()) || !"\u00ff\u00df".equals("\u00ff\u00df".toUpperCase())) return 28;
        if (!"aBc".equalsIgnoreCase("AbC") || "\u00ff".equalsIgnoreCase("\u0178")) return 29;
        String s = "hello";
        if (s.substring(0, 5) != s || s.replace('z', 'y') != s || s.trim() != s || s.concat("") != s || s.toLowerCase() != s) return 30;
        if ("hello".hashCode() != 99162322 || "".hashCode() != 0) return 31;
        StringBuffer sb = new StringBuffer(0).append("abc");
        if (sb.capacity() != 3) return 32;
        String shared = sb.toString();
        sb.setCharAt(0, 'X');
        sb.append("d");
        if (!"abc".equals(shared) || !"Xbcd".equals(sb.toString())) return 33;
        sb.setLength(1);
        sb.append("yz");
        if (!"Xyz".equals(sb.toString()) || !"Xbcd".equals(new StringBuffer("Xbcd").toString())) return 34;
        try {
            Integer.parseInt("+5");
            return 35;
        } catch (NumberFormatException e) {
        }
        if (Integer.parseInt("-0") != 0 || Long.parseLong("-9223372036854775808") != Long.MIN_VALUE) return 36;
        if ("x".intern() != "x" || new String("runtime").intern() != new String("runtime").intern()) return 37;
        String lit = "literal";
        if (new String(lit).intern() != lit) return 38;
        byte[] utf8 = "a\u00e9\u20ac".getBytes("UTF-8");
        if (utf8.length != 6 || utf8[1] != (byte) 0xc3 || utf8[3] != (byte) 0xe2) return 39;
        if (!"a\u00e9\u20ac".equals(new String(utf8, "UTF-8"))) return 40;
        if ("\u00e9?".getBytes().length != 2 || "\u20ac".getBytes()[0] != '?') return 41;
        try {
            "x".getBytes("NO-SUCH");
            return 42;
        } catch (UnsupportedEncodingException e) {
        }
        try {
            new String(new byte[1], "../CharConv");
            return 43;
        } catch (UnsupportedEncodingException e) {
        }
        byte[] latin2 = "\u0104".getBytes("ISO-8859-2");
        if (latin2.length != 1 || latin2[0] != (byte) 0xa1 || !"\u0104".equals(new String(latin2, "iso_8859_2"))) return 44;
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        OutputStreamWriter w = new OutputStreamWriter(bytes, "UTF-8");
        w.write("a\ud83d");
        w.write("\ude00b");
        w.close();
        byte[] written = bytes.toByteArray();
        if (written.length != 6 || written[1] != (byte) 0xf0 || written[5] != 'b') return 45;
        InputStreamReader r = new InputStreamReader(new ByteArrayInputStream(written), "UTF-8");
        char[] chars = new char[8];
        int n = r.read(chars, 0, 8);
        if (n != 4 || chars[1] != '\ud83d' || chars[2] != '\ude00' || r.read() != -1) return 46;
        InputStreamReader cut = new InputStreamReader(new ByteArrayInputStream(new byte[] {0x41, (byte) 0xe2, (byte) 0x82}), "UTF-8");
        if (cut.read() != 'A' || cut.read() != 0xfffd || cut.read() != -1) return 47;
        if (Runtime.getRuntime().totalMemory() <= 0 || Runtime.getRuntime().freeMemory() > Runtime.getRuntime().totalMemory()) return 48;
        kept = new Object();
        WeakReference strong = new WeakReference(kept);
        WeakReference weak = new WeakReference(new Object());
        System.gc();
        if (strong.get() != kept || weak.get() != null) return 49;
        Calendar c = Calendar.getInstance(TimeZone.getTimeZone("GMT"));
        c.setTime(new Date(951782400000L));  // 2000-02-29
        if (c.get(Calendar.YEAR) != 2000 || c.get(Calendar.MONTH) != Calendar.FEBRUARY || c.get(Calendar.DATE) != 29) return 50;
        c.set(Calendar.MONTH, 13);
        if (c.get(Calendar.YEAR) != 2001 || c.get(Calendar.MONTH) != Calendar.MARCH || c.get(Calendar.DATE) != 1) return 51;
        if (!"Thu Jan 01 00:00:00 GMT 1970".equals(new Date(0).toString())) return 52;
        if (!"GMT".equals(TimeZone.getDefault().getID()) || TimeZone.getTimeZone("Nowhere/City").getRawOffset() != 0) return 53;
        Object o = Class.forName("com.vorn.io.CharConvBIG5").newInstance();
        if (!(o instanceof com.vorn.io.CharConv)) return 54;
        try {
            Class.forName("no.such.Class");
            return 55;
        } catch (ClassNotFoundException e) {
        }
        try {
            Class.forName("com.vorn.io.CharConv").newInstance();
            return 56;
        } catch (InstantiationException e) {
        }
        if (!"java.lang.Object".equals(Object.class.getName()) || !new Object().toString().startsWith("java.lang.Object@")) return 57;
        if (!"java.lang.Error: m".equals(new Error("m").toString()) || !"class java.lang.String".equals("".getClass().toString())) return 58;
        return 0;
    }
}
