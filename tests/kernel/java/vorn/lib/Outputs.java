package vorn.lib;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Random;
import java.util.Stack;
import java.util.Vector;

// Results of the class library where the Java API defines them, one line per case. The same source
// runs on the JDK, which gives the expected text (see tests/kernel/CMakeLists.txt), and in the
// engine, whose text must be the same. Only the API common to both is used.
public class Outputs {
    private static StringBuffer out;

    private static void line(String s) {
        out.append(s).append('\n');
    }

    private static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    private static String hex(long bits) {
        return Long.toString(bits >>> 32, 16).concat(":").concat(Long.toString(bits & 0xffffffffL, 16));
    }

    public static String integers() {
        out = new StringBuffer();
        int[] ints = {0, 1, -1, 7, -7, 10, 35, 36, 100, -100, 255, 0x7fffffff, 0x80000000, 123456789, -987654321};
        int[] radices = {2, 8, 10, 16, 36, 1, 37, 0, -10};
        for (int i = 0; i < ints.length; i++) {
            StringBuffer sb = new StringBuffer();
            for (int r = 0; r < radices.length; r++) {
                sb.append(Integer.toString(ints[i], radices[r])).append(' ');
            }
            sb.append(Integer.toHexString(ints[i])).append(' ').append(Integer.toOctalString(ints[i]));
            sb.append(' ').append(Integer.toBinaryString(ints[i])).append(' ').append(ints[i]);
            line(sb.toString());
        }
        long[] longs = {0L, -1L, 0x7fffffffffffffffL, 0x8000000000000000L, 1234567890123456789L, -42L, 4294967296L};
        for (int i = 0; i < longs.length; i++) {
            StringBuffer sb = new StringBuffer();
            for (int r = 0; r < radices.length; r++) {
                sb.append(Long.toString(longs[i], radices[r])).append(' ');
            }
            sb.append(longs[i]).append(' ').append(new Long(longs[i]).hashCode());
            line(sb.toString());
        }
        String[] texts = {"0", "-0", "123", "-123", "2147483647", "2147483648", "-2147483648", "-2147483649",
            "", "-", "--1", "1-", " 1", "1 ", "12a", "ff", "FF", "7fffffff", "80000000", "-80000000",
            "zz", "ZZ", "1111111111111111111111111111111", "99999999999999999999", "0000000000000000012",
            "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
            "1\u0000"};
        int[] parseRadices = {10, 16, 36, 2, 1, 37};
        for (int i = 0; i < texts.length; i++) {
            StringBuffer sb = new StringBuffer();
            for (int r = 0; r < parseRadices.length; r++) {
                try {
                    sb.append(Integer.parseInt(texts[i], parseRadices[r]));
                } catch (NumberFormatException e) {
                    sb.append("NFE");
                }
                sb.append(' ');
                try {
                    sb.append(Long.parseLong(texts[i], parseRadices[r]));
                } catch (NumberFormatException e) {
                    sb.append("NFE");
                }
                sb.append(' ');
            }
            try {
                sb.append(Byte.parseByte(texts[i])).append(' ');
            } catch (NumberFormatException e) {
                sb.append("NFE ");
            }
            try {
                sb.append(Short.parseShort(texts[i], 16));
            } catch (NumberFormatException e) {
                sb.append("NFE");
            }
            line(sb.toString());
        }
        try {
            Integer.parseInt(null);
        } catch (NumberFormatException e) {
            line("null NFE");
        }
        line(new StringBuffer().append(new Integer(-5).hashCode()).append(' ').append(new Short((short) -3).hashCode())
            .append(' ').append(new Byte((byte) -2).hashCode()).append(' ').append(new Character('A').hashCode())
            .append(' ').append(Boolean.TRUE.hashCode()).append(' ').append(Boolean.FALSE.hashCode())
            .append(' ').append(new Integer(5).equals(new Integer(5))).append(' ').append(new Integer(5).equals(new Long(5)))
            .append(' ').append(Integer.valueOf("-77").intValue()).append(' ').append(Integer.valueOf("zz", 36).intValue())
            .toString());
        return out.toString();
    }

    public static String strings() {
        out = new StringBuffer();
        String s = "Hello, World";
        String empty = "";
        int[] starts = {-5, -1, 0, 1, 4, 11, 12, 13, 100};
        for (int i = 0; i < starts.length; i++) {
            int k = starts[i];
            line(new StringBuffer().append(s.indexOf('o', k)).append(' ').append(s.lastIndexOf('o', k))
                .append(' ').append(s.indexOf("o", k)).append(' ').append(s.indexOf("", k)).append(' ')
                .append(s.indexOf("World", k)).append(' ').append(s.startsWith("lo", k)).append(' ')
                .append(s.indexOf('H', k)).append(' ').append(s.lastIndexOf('d', k)).toString());
        }
        line(new StringBuffer().append(s.indexOf('o')).append(' ').append(s.lastIndexOf('o')).append(' ')
            .append(s.indexOf(0x1006F)).append(' ').append(s.indexOf(-1)).append(' ').append(empty.indexOf(""))
            .append(' ').append(empty.lastIndexOf('x')).append(' ').append(s.indexOf("xyz")).toString());
        String[][] pairs = {{"abc", "abd"}, {"abc", "ab"}, {"", "a"}, {"b", "a"}, {"\u00e9", "e"}, {"A", "a"},
            {"same", "same"}, {"\uffff", "\u0000"}};
        for (int i = 0; i < pairs.length; i++) {
            String a = pairs[i][0];
            String b = pairs[i][1];
            line(new StringBuffer().append(a.compareTo(b)).append(' ').append(a.equals(b)).append(' ')
                .append(a.equalsIgnoreCase(b)).append(' ').append(a.hashCode()).append(' ')
                .append(a.concat(b)).append(' ').append(a.endsWith(b)).append(' ').append(a.startsWith(b)).toString());
        }
        String[] trims = {"  x  ", "x", "", "   ", "\u0000\t a b \n\u001f", "\u00a0x\u00a0"};
        for (int i = 0; i < trims.length; i++) {
            line(new StringBuffer().append('[').append(trims[i].trim()).append("] ").append(trims[i].trim().length()).toString());
        }
        line("Hello \u00e9\u00c9 ABC xyz".toUpperCase());
        line("Hello \u00e9\u00c9 ABC xyz".toLowerCase());
        line(s.replace('o', '0').replace('x', 'y'));
        line(s.substring(7).concat("|").concat(s.substring(0, 5)).concat("|").concat(s.substring(12)));
        int[][] ranges = {{-1, 2}, {3, 2}, {0, 13}, {5, 5}, {13, 13}};
        for (int i = 0; i < ranges.length; i++) {
            try {
                line(new StringBuffer().append('[').append(s.substring(ranges[i][0], ranges[i][1])).append(']').toString());
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        int[] regions = {-1, 0, 1, 11, 12, 13};
        for (int i = 0; i < regions.length; i++) {
            StringBuffer sb = new StringBuffer();
            for (int j = 0; j < regions.length; j++) {
                sb.append(s.regionMatches(true, regions[i], "LO, wORLD", regions[j], 3) ? 'T' : 'F');
                sb.append(s.regionMatches(false, regions[i], "lo, World", regions[j], 0) ? 'T' : 'F');
                sb.append(s.regionMatches(regions[i], "lo, World", regions[j], -1) ? 'T' : 'F');
            }
            line(sb.toString());
        }
        int[] at = {-1, 0, 11, 12};
        for (int i = 0; i < at.length; i++) {
            try {
                line(String.valueOf(s.charAt(at[i])));
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        char[] chars = {'a', 'b', 'c', 'd'};
        int[][] slices = {{0, 4}, {1, 2}, {4, 0}, {-1, 1}, {2, 3}, {1, -1}, {0x7fffffff, 1}};
        for (int i = 0; i < slices.length; i++) {
            try {
                line(new String(chars, slices[i][0], slices[i][1]).concat("|")
                    .concat(String.valueOf(chars, slices[i][0], slices[i][1])));
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        char[] dst = new char[6];
        int[][] gets = {{0, 3, 0}, {2, 5, 3}, {-1, 2, 0}, {3, 2, 0}, {0, 13, 0}, {0, 3, 4}, {0, 0, 6}};
        for (int i = 0; i < gets.length; i++) {
            try {
                s.getChars(gets[i][0], gets[i][1], dst, gets[i][2]);
                line(new String(dst).replace('\u0000', '_'));
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        line(new StringBuffer().append(String.valueOf((Object) null)).append(String.valueOf(true))
            .append(String.valueOf('c')).append(String.valueOf(-12)).append(String.valueOf(-12L))
            .append(String.valueOf(chars)).append(new String(new StringBuffer("buf"))).append(new String())
            .append(new String("copy")).append(String.valueOf(new char[0])).toString());
        return out.toString();
    }

    public static String buffers() {
        out = new StringBuffer();
        StringBuffer b = new StringBuffer();
        line(new StringBuffer().append(b.capacity()).append(' ').append(new StringBuffer("abc").capacity())
            .append(' ').append(new StringBuffer(0).append("abc").capacity()).toString());
        b.append("0123456789");
        b.insert(0, "<").insert(b.length(), '>').insert(5, 42).insert(3, -7L).insert(1, true).insert(0, 'c');
        line(b.toString());
        b.insert(2, (Object) null).insert(4, new char[] {'x', 'y'}).insert(b.length(), "end");
        line(b.toString());
        b.delete(0, 3).delete(4, 4).delete(b.length() - 2, b.length() + 100).deleteCharAt(0);
        line(b.toString());
        String kept = b.toString();
        b.reverse();
        line(b.toString().concat("|").concat(kept));
        b.setLength(5);
        String five = b.toString();
        b.append("!");
        b.setCharAt(0, '#');
        line(b.toString().concat("|").concat(five));
        b.setLength(8);
        line(b.toString().replace('\u0000', '_'));
        b.setLength(0);
        line(new StringBuffer().append('[').append(b.toString()).append(']').append(b.reverse().length()).toString());
        int[][] deletes = {{-1, 2}, {3, 2}, {0, 0}, {20, 30}};
        for (int i = 0; i < deletes.length; i++) {
            try {
                line(new StringBuffer("abcdef").delete(deletes[i][0], deletes[i][1]).toString());
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        int[] inserts = {-1, 0, 6, 7};
        for (int i = 0; i < inserts.length; i++) {
            try {
                line(new StringBuffer("abcdef").insert(inserts[i], "XY").toString());
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
            try {
                line(new StringBuffer("abcdef").deleteCharAt(inserts[i]).toString());
            } catch (IndexOutOfBoundsException e) {
                line(name(e));
            }
        }
        StringBuffer grow = new StringBuffer(3);
        StringBuffer caps = new StringBuffer();
        for (int i = 0; i < 40; i++) {
            grow.append('x');
            caps.append(grow.capacity()).append(',');
        }
        grow.ensureCapacity(200);
        caps.append(grow.capacity());
        line(caps.toString());
        line(new StringBuffer().append(1.5f).append(' ').append(-0.0).append(' ').append((Object) "o")
            .append(new char[] {'a', 'b', 'c'}, 1, 2).append(false).append(0x7fffffffffffffffL).toString());
        try {
            new StringBuffer(-1);
            line("no exception");
        } catch (NegativeArraySizeException e) {
            line(name(e));
        }
        return out.toString();
    }

    private static String dump(Hashtable h) {
        StringBuffer sb = new StringBuffer();
        for (Enumeration e = h.keys(); e.hasMoreElements();) {
            sb.append(e.nextElement()).append(',');
        }
        sb.append(' ');
        for (Enumeration e = h.elements(); e.hasMoreElements();) {
            sb.append(e.nextElement()).append(',');
        }
        return sb.append(' ').append(h.size()).append(' ').append(h.toString()).toString();
    }

    public static String collections() {
        out = new StringBuffer();
        Hashtable h = new Hashtable();
        for (int i = 0; i < 30; i++) {
            h.put(new Integer(i * 7 - 40), Integer.toString(i));
            if (i % 6 == 5) {
                line(dump(h));
            }
        }
        h.put("key", "v1");
        line(String.valueOf(h.put("key", "v2")).concat(" ").concat(String.valueOf(h.remove("key")))
            .concat(" ").concat(String.valueOf(h.remove("key"))));
        for (int i = 0; i < 30; i += 3) {
            h.remove(new Integer(i * 7 - 40));
        }
        line(dump(h));
        line(new StringBuffer().append(h.containsKey(new Integer(-33))).append(h.contains("4"))
            .append(h.contains("3")).append(h.get(new Integer(-26))).append(h.isEmpty()).toString());
        Hashtable words = new Hashtable(0);
        String[] keys = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu"};
        for (int i = 0; i < keys.length; i++) {
            words.put(keys[i], new Integer(i));
        }
        line(dump(words));
        words.clear();
        line(dump(words));
        try {
            words.put(null, "x");
        } catch (NullPointerException e) {
            line(name(e));
        }
        try {
            words.put("x", null);
        } catch (NullPointerException e) {
            line(name(e));
        }
        try {
            new Hashtable(-1);
        } catch (IllegalArgumentException e) {
            line(name(e));
        }
        Vector v = new Vector(3, 2);
        StringBuffer caps = new StringBuffer();
        for (int i = 0; i < 10; i++) {
            v.addElement(new Integer(i));
            caps.append(v.capacity()).append(',');
        }
        Vector doubling = new Vector(0);
        for (int i = 0; i < 5; i++) {
            doubling.addElement("d");
            caps.append(doubling.capacity()).append(',');
        }
        line(caps.toString());
        v.insertElementAt("first", 0);
        v.insertElementAt("last", v.size());
        v.removeElementAt(3);
        v.removeElement(new Integer(7));
        v.setElementAt(null, 4);
        line(v.toString());
        line(new StringBuffer().append(v.indexOf(null)).append(' ').append(v.indexOf(new Integer(8), 5))
            .append(' ').append(v.lastIndexOf(new Integer(1))).append(' ').append(v.lastIndexOf("first", 0))
            .append(' ').append(v.contains("last")).append(' ').append(v.firstElement()).append(' ')
            .append(v.lastElement()).append(' ').append(v.size()).toString());
        int[] bad = {-1, 11, 12};
        for (int i = 0; i < bad.length; i++) {
            StringBuffer sb = new StringBuffer();
            try {
                sb.append(v.elementAt(bad[i]));
            } catch (RuntimeException e) {
                sb.append(name(e));
            }
            sb.append(' ');
            try {
                v.insertElementAt("x", bad[i]);
                sb.append("ok");
            } catch (RuntimeException e) {
                sb.append(name(e));
            }
            sb.append(' ');
            try {
                v.removeElementAt(bad[i]);
                sb.append("ok");
            } catch (RuntimeException e) {
                sb.append(name(e));
            }
            sb.append(' ');
            try {
                sb.append(v.lastIndexOf("x", bad[i]));
            } catch (RuntimeException e) {
                sb.append(name(e));
            }
            line(sb.toString());
        }
        v.setSize(3);
        line(v.toString().concat(" ").concat(String.valueOf(v.size())));
        v.setSize(5);
        Object[] copy = new Object[5];
        v.copyInto(copy);
        line(v.toString().concat(String.valueOf(copy[4])));
        v.trimToSize();
        line(String.valueOf(v.capacity()));
        v.removeAllElements();
        try {
            v.firstElement();
        } catch (RuntimeException e) {
            line(name(e).concat(v.toString()));
        }
        Vector self = new Vector();
        self.addElement(self);
        self.addElement("x");
        line(self.toString());
        Stack st = new Stack();
        st.push("a");
        st.push("b");
        st.push("a");
        line(new StringBuffer().append(st.search("a")).append(st.search("b")).append(st.search("z"))
            .append(st.peek()).append(st.pop()).append(st.pop()).append(st.empty()).append(st.pop())
            .append(st.empty()).toString());
        try {
            st.pop();
        } catch (RuntimeException e) {
            line(name(e));
        }
        Enumeration e = new Vector().elements();
        try {
            e.nextElement();
        } catch (RuntimeException x) {
            line(name(x));
        }
        return out.toString();
    }

    public static String random() {
        out = new StringBuffer();
        long[] seeds = {0L, 42L, -1L, 0x123456789abcdefL};
        for (int k = 0; k < seeds.length; k++) {
            Random r = new Random(seeds[k]);
            StringBuffer sb = new StringBuffer();
            for (int i = 0; i < 5; i++) {
                sb.append(r.nextInt()).append(',').append(r.nextInt(10)).append(',').append(r.nextInt(1 << 20))
                    .append(',').append(r.nextInt(0x7fffffff)).append(',').append(r.nextLong()).append(',')
                    .append(Float.floatToIntBits(r.nextFloat())).append(',').append(hex(Double.doubleToLongBits(r.nextDouble())))
                    .append(' ');
            }
            line(sb.toString());
        }
        Random r = new Random(5);
        r.nextInt();
        r.setSeed(5);
        line(String.valueOf(r.nextInt()));
        try {
            r.nextInt(0);
        } catch (IllegalArgumentException e) {
            line(name(e));
        }
        return out.toString();
    }

    public static String data() throws java.io.IOException {
        out = new StringBuffer();
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream d = new DataOutputStream(bytes);
        d.writeUTF("a\u0000\u00e9\u20ac\ud83d\ude00");
        d.writeInt(-2);
        d.writeLong(0x0102030405060708L);
        d.writeShort(0x12345);
        d.writeChar(0xfffe);
        d.writeFloat(-1.5f);
        d.writeDouble(0.1);
        d.writeBoolean(true);
        d.writeChars("hi");
        byte[] b = bytes.toByteArray();
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            sb.append(b[i] & 0xff).append(' ');
        }
        line(sb.toString());
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(b));
        String back = in.readUTF();
        line(new StringBuffer().append(back.length()).append(' ').append((int) back.charAt(5)).append(' ')
            .append(in.readInt()).append(' ').append(in.readLong()).append(' ').append(in.readShort()).append(' ')
            .append((int) in.readChar()).append(' ').append(in.readFloat()).append(' ').append(in.readDouble())
            .append(' ').append(in.readBoolean()).append(' ').append(in.readChar()).append(in.readChar()).append(' ')
            .append(in.read()).toString());
        try {
            in.readInt();
        } catch (java.io.EOFException e) {
            line(name(e));
        }
        Object[] utf = {new byte[] {(byte) 0xc3, (byte) 0xa9}, new byte[] {(byte) 0xc3}, new byte[] {(byte) 0xe2, (byte) 0x82}, new byte[] {(byte) 0xe2, (byte) 0x82, (byte) 0xac},
            new byte[] {(byte) 0xc0, (byte) 0x80}, new byte[] {(byte) 0xed, (byte) 0xa0, (byte) 0x80}, new byte[] {(byte) 0xf0, (byte) 0x9f, (byte) 0x98, (byte) 0x80},
            new byte[] {(byte) 0xf4, (byte) 0x90, (byte) 0x80, (byte) 0x80}, new byte[] {(byte) 0xff, 0x41}, new byte[] {(byte) 0xe2, 0x41, (byte) 0xac},
            new byte[] {(byte) 0x80, (byte) 0xbf}, new byte[] {0x41, (byte) 0xf0, (byte) 0x9f}};
        for (int i = 0; i < utf.length; i++) {
            try {
                String t = new String((byte[]) utf[i], "UTF-8");
                StringBuffer u = new StringBuffer();
                for (int k = 0; k < t.length(); k++) {
                    u.append(Integer.toHexString(t.charAt(k))).append(' ');
                }
                byte[] again = t.getBytes("UTF-8");
                u.append('|');
                for (int k = 0; k < again.length; k++) {
                    u.append(Integer.toHexString(again[k] & 0xff)).append(' ');
                }
                line(u.toString());
            } catch (java.io.UnsupportedEncodingException e) {
                line(name(e));
            }
        }
        return out.toString();
    }

    // Values whose text the Java API defines exactly (the shortest decimal that reads back as the
    // value); the expected text comes from a JDK whose conversions follow that rule.
    public static String floats() {
        out = new StringBuffer();
        double[] doubles = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 100.0, 1e7, 9999999.0, 1e-3, 9.999e-4, 1e21, 1e22, 1e23,
            2e23, 4.9e-324, 2.2250738585072014E-308, 2.225073858507201E-308, 1.7976931348623157e308, 0.30000000000000004,
            123456789.0, 1.0 / 3, 2.0 / 3, 5e-324 * 3, 1.0E-5, 12345.678, 0.001, 0.0010, 1e300 * 1e10, -1e300 * 1e10,
            0.0 / 0.0, 3.0e-44, 8.41e21, 5.0E-324};
        for (int i = 0; i < doubles.length; i++) {
            line(Double.toString(doubles[i]));
        }
        float[] floats = {0.0f, -0.0f, 1.0f, 0.1f, 1e7f, 9999999.0f, 1e-3f, 1.4e-45f, 1.17549435E-38f, 3.4028235e38f,
            1.0f / 3, 8.589973e9f, 1.00000005E10f, 2e-3f, 123456.79f, 3.0e-44f, 7.0e-45f, 16777216.0f, 0.3f};
        for (int i = 0; i < floats.length; i++) {
            line(Float.toString(floats[i]));
        }
        Random r = new Random(1234);
        for (int i = 0; i < 600; i++) {
            double d = Double.longBitsToDouble(r.nextLong());
            float f = Float.intBitsToFloat(r.nextInt());
            double nice = r.nextInt(1000000) / (double) (1 << r.nextInt(20));
            float small = Float.intBitsToFloat(r.nextInt(0x01000000));
            line(new StringBuffer().append(d).append(' ').append(f).append(' ').append(nice).append(' ')
                .append((float) nice).append(' ').append(small).append(' ').append(Double.longBitsToDouble(r.nextInt(100000)))
                .toString());
        }
        String[] texts = {"1", "-1", "+1.5", "1e10", "1E-10", ".5", "5.", "1.e3", "  7.25  ", "1f", "1D", "0x10", "1e", "e1",
            ".", "-", "", "NaN", "-Infinity", "+NaN", "Infinityx", "1..2", "1e+5", "1e-5000", "1e5000", "-0", "-0.0e0",
            "2.2250738585072011e-308", "2.4703282292062327e-324", "2.4703282292062328e-324",
            "9007199254740993", "9007199254740992.5", "1.00000017881393432617187499", "1.000000178813934326171875",
            "1.00000017881393432617187501", "3.4028236e38", "3.4028235677973366e38", "1.4e-45", "7.0e-46", "7.1e-46",
            "0.000000000000000000000000000000000000000000000000001e51",
            "123456789012345678901234567890123456789012345678901234567890e-50", "00000000000000000000012.5e-1"};
        for (int i = 0; i < texts.length; i++) {
            StringBuffer sb = new StringBuffer();
            try {
                sb.append(hex(Double.doubleToLongBits(Double.parseDouble(texts[i]))));
            } catch (NumberFormatException e) {
                sb.append("NFE");
            }
            sb.append(' ');
            try {
                sb.append(Integer.toHexString(Float.floatToIntBits(Float.valueOf(texts[i]).floatValue())));
            } catch (NumberFormatException e) {
                sb.append("NFE");
            }
            line(sb.toString());
        }
        line(new StringBuffer().append(new Float(Float.NaN).equals(new Float(0.0f / 0.0f))).append(' ')
            .append(new Double(0.0).equals(new Double(-0.0))).append(' ').append(new Double(1.5).hashCode()).append(' ')
            .append(new Float(1.5f).hashCode()).append(' ').append(Float.floatToIntBits(0.0f / 0.0f)).append(' ')
            .append(hex(Double.doubleToLongBits(0.0 / 0.0))).append(' ').append(new Float(2.5).intValue()).append(' ')
            .append(new Double(-2.5e20).longValue()).append(' ').append(Float.isInfinite(3e38f * 10)).toString());
        line(new StringBuffer().append(Math.sqrt(2.0)).append(' ').append(Math.floor(-2.5)).append(' ')
            .append(Math.ceil(-2.5)).append(' ').append(Math.ceil(-0.5)).append(' ').append(Math.abs(-0.0f)).append(' ')
            .append(Math.max(-0.0, 0.0)).append(' ').append(Math.min(-0.0, 0.0)).append(' ').append(Math.max(1.0f, 0.0f / 0.0f))
            .append(' ').append(Math.abs(Integer.MIN_VALUE)).append(' ').append(Math.sqrt(-1.0)).toString());
        return out.toString();
    }

    // On the JDK: every section (or the one named), each after a line naming it, in UTF-8.
    public static void main(String[] args) throws Exception {
        String[] names = {"integers", "strings", "buffers", "collections", "random", "data", "floats"};
        for (int i = 0; i < names.length; i++) {
            if (args.length > 0 && !args[0].equals(names[i])) {
                continue;
            }
            byte[] text = "== ".concat(names[i]).concat("\n").concat(section(i)).getBytes("UTF-8");
            System.out.write(text, 0, text.length);
        }
        System.out.flush();
    }

    public static String section(int i) throws Exception {
        switch (i) {
            case 0: return integers();
            case 1: return strings();
            case 2: return buffers();
            case 3: return collections();
            case 4: return random();
            case 5: return data();
            default: return floats();
        }
    }
}
