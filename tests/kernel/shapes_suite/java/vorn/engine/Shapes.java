package vorn.engine;

// Every instruction shape over the edge values of its types, with the exceptions of every check:
// each section folds what it computes (values, and which exception each failing case threw) into
// one number. The engine's tests run the sections on compiled code and on the interpreter and
// compare the numbers. Values come from tables through fields, so javac folds nothing.
public class Shapes {
    static final int[] INTS = {0, 1, -1, 2, -2, 7, -7, 31, 32, 33, 63, 64, 0x55555555, 0x7fffffff, 0x80000000,
                               0x7ffffffe, 0x80000001, 1000000, -1000000, 0xffff, 0x8000};
    static final long[] LONGS = {0L, 1L, -1L, 2L, -2L, 63L, 64L, 0x123456789abcdefL, 0xfedcba9876543210L,
                                 Long.MAX_VALUE, Long.MIN_VALUE, 0xffffffffL, 0x80000000L, -0x80000000L,
                                 0x100000000L, 1000000007L};
    static final float[] FLOATS = {0f, -0f, 1f, -1f, 0.5f, -2.5f, 1e10f, -1e10f, 3.4e38f, Float.MAX_VALUE,
                                   Float.MIN_VALUE, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                                   2147483648f, -2147483904f, 123.456f};
    static final double[] DOUBLES = {0d, -0d, 1d, -1d, 0.5d, -2.5d, 1e10, -1e19, 9.3e18, Double.MAX_VALUE,
                                     Double.MIN_VALUE, Double.NaN, Double.POSITIVE_INFINITY,
                                     Double.NEGATIVE_INFINITY, 2147483647.5, -2147483648.75, 1e300};

    static long hash;

    static void mix(long v) { hash = hash * 0x100000001b3L + v + (hash >>> 29); }
    static void mixI(int v) { mix(v); }
    static void mixF(float v) { mix(Float.floatToIntBits(v)); }
    static void mixD(double v) { mix(Double.doubleToLongBits(v)); }
    static void mixB(boolean v) { mix(v ? 1 : 0); }

    // Which exception a failing case threw.
    static void caught(Throwable t) {
        if (t instanceof ArithmeticException) mix(1001);
        else if (t instanceof ArrayIndexOutOfBoundsException) mix(1002);
        else if (t instanceof NullPointerException) mix(1003);
        else if (t instanceof ClassCastException) mix(1004);
        else if (t instanceof ArrayStoreException) mix(1005);
        else if (t instanceof NegativeArraySizeException) mix(1006);
        else if (t instanceof IllegalMonitorStateException) mix(1007);
        else if (t instanceof IllegalStateException) mix(1008);
        else if (t instanceof OutOfMemoryError) mix(1009);
        else mix(1999);
    }

    public static long section(int which) {
        hash = 17;
        switch (which) {
            case 0: ints(); break;
            case 1: intConstants(); break;
            case 2: longs(); break;
            case 3: floats(); break;
            case 4: doubles(); break;
            case 5: conversions(); break;
            case 6: branches(); break;
            case 7: switches(); break;
            case 8: arrays(); break;
            case 9: fields(); break;
            case 10: checks(); break;
            case 11: shuffles(); break;
            case 12: loops(); break;
            case 13: ShapesCalls.run(); break;
            case 14: held(); break;
            case 15: allocations(); break;
            case 16: typeTests(); break;
            case 17: throwsAndMonitors(); break;
            case 18: nativesThroughTables(); break;
            case 19: loopLocals(); break;
            case 20: arrayStores(); break;
            case 21: nativeCallers(); break;
            case 22: ShapesStatics.run(); break;
            default: return -1;
        }
        return hash;
    }

    public static final int SECTIONS = 23;

    // The class library's section, which needs the whole of the device's library (a MIDlet runs it
    // after the others).
    public static long librarySection() {
        hash = 17;
        ShapesLibrary.run();
        return hash;
    }

    static void ints() {
        for (int i = 0; i < INTS.length; i++) {
            int a = INTS[i];
            mixI(-a);
            mixI((byte) a);
            mixI((char) a);
            mixI((short) a);
            for (int j = 0; j < INTS.length; j++) {
                int b = INTS[j];
                mixI(a + b);
                mixI(a - b);
                mixI(a * b);
                mixI(a & b);
                mixI(a | b);
                mixI(a ^ b);
                mixI(a << b);
                mixI(a >> b);
                mixI(a >>> b);
                try {
                    mixI(a / b);
                } catch (ArithmeticException e) {
                    caught(e);
                }
                try {
                    mixI(a % b);
                } catch (ArithmeticException e) {
                    caught(e);
                }
                int c = a;
                c += b;
                c -= a;
                mixI(c);
            }
        }
    }

    static void intConstants() {
        for (int i = 0; i < INTS.length; i++) {
            int a = INTS[i];
            int s;
            mixI(a + 5);
            mixI(a - 100000);
            mixI(a * 31);
            mixI(a * -7);
            mixI(a & 0xff);
            mixI(a | 0x100);
            mixI(a ^ -1);
            mixI(a << 3);
            mixI(a >> 31);
            mixI(a >>> 17);
            s = a + 1;
            mixI(s);
            s = a * 3;
            mixI(s);
            s = a & 0x7f;
            mixI(s);
            s = a | 2;
            mixI(s);
            s = a ^ 0x55;
            mixI(s);
            s = a << 9;
            mixI(s);
            s = a >> 4;
            mixI(s);
            s = a >>> 4;
            mixI(s);
            int t = s + a;
            mixI(t);
            t = s - a;
            mixI(t);
            t = a + 12345;
            mixI(t);
            a += 70000;
            mixI(a);
            a++;
            mixI(a);
        }
    }

    static void longs() {
        for (int i = 0; i < LONGS.length; i++) {
            long a = LONGS[i];
            mix(-a);
            mixI((int) a);
            mixF((float) a);
            mixD((double) a);
            mix(a * 0x5deece66dL);
            mix(a + 0xbL);
            mix(a << 13);
            mix(a >> 7);
            mix(a >>> 40);
            long s = a * 1000003L;
            mix(s);
            s = a + 11L;
            mix(s);
            s += a;
            mix(s);
            for (int j = 0; j < LONGS.length; j++) {
                long b = LONGS[j];
                mix(a + b);
                mix(a - b);
                mix(a * b);
                mix(a & b);
                mix(a | b);
                mix(a ^ b);
                mix(a << (int) b);
                mix(a >> (int) b);
                mix(a >>> (int) b);
                mixB(a < b);
                mixB(a == b);
                mixB(a >= b);
                try {
                    mix(a / b);
                } catch (ArithmeticException e) {
                    caught(e);
                }
                try {
                    mix(a % b);
                } catch (ArithmeticException e) {
                    caught(e);
                }
            }
        }
    }

    static void floats() {
        for (int i = 0; i < FLOATS.length; i++) {
            float a = FLOATS[i];
            mixF(-a);
            mixF(a * 0.25f);
            mixF(a + 1.5f);
            mixF(a - 1.5f);
            float s = a * 3f;
            mixF(s);
            for (int j = 0; j < FLOATS.length; j++) {
                float b = FLOATS[j];
                mixF(a + b);
                mixF(a - b);
                mixF(a * b);
                mixF(a / b);
                mixF(a % b);
                mixB(a < b);
                mixB(a <= b);
                mixB(a > b);
                mixB(a >= b);
                mixB(a == b);
                mixB(a != b);
                float c = a;
                c += b;
                mixF(c);
            }
            mixB(a < 1.5f);
            mixB(a > 1.5f);
            mixB(a == 0.5f);
            mixB(a != 0.5f);
            mixB(a <= -2.5f);
            mixB(a >= -2.5f);
        }
    }

    static void doubles() {
        for (int i = 0; i < DOUBLES.length; i++) {
            double a = DOUBLES[i];
            mixD(-a);
            for (int j = 0; j < DOUBLES.length; j++) {
                double b = DOUBLES[j];
                mixD(a + b);
                mixD(a - b);
                mixD(a * b);
                mixD(a / b);
                mixD(a % b);
                mixB(a < b);
                mixB(a <= b);
                mixB(a > b);
                mixB(a >= b);
                mixB(a == b);
            }
        }
    }

    static void conversions() {
        for (int i = 0; i < FLOATS.length; i++) {
            float f = FLOATS[i];
            mixI((int) f);
            mix((long) f);
            mixD((double) f);
        }
        for (int i = 0; i < DOUBLES.length; i++) {
            double d = DOUBLES[i];
            mixI((int) d);
            mix((long) d);
            mixF((float) d);
        }
        for (int i = 0; i < INTS.length; i++) {
            int a = INTS[i];
            mix((long) a);
            mixF((float) a);
            mixD((double) a);
        }
        for (int i = 0; i < LONGS.length; i++) {
            long a = LONGS[i];
            mixF((float) a);
            mixD((double) a);
        }
    }

    static int cmp(int a, int b) {
        int r = (a == b ? 1 : 0) | (a != b ? 2 : 0) | (a < b ? 4 : 0) | (a >= b ? 8 : 0) | (a > b ? 16 : 0)
                | (a <= b ? 32 : 0);
        if (a == 0) r |= 64;
        if (a != 0) r |= 128;
        if (a < 0) r |= 256;
        if (a >= 0) r |= 512;
        if (a > 0) r |= 1024;
        if (a <= 0) r |= 2048;
        if (a == 7) r |= 4096;
        if (a < -7) r |= 8192;
        if (a >= 1000000) r |= 16384;
        return r;
    }

    static int cmpStack(int[] v, int k) {
        int r = 0;
        if (v[k] == v[k + 1]) r |= 1;
        if (v[k] != v[k + 1]) r |= 2;
        if (v[k] < v[k + 1]) r |= 4;
        if (v[k] >= v[k + 1]) r |= 8;
        if (v[k] > v[k + 1]) r |= 16;
        if (v[k] <= v[k + 1]) r |= 32;
        if (v[k] == 0) r |= 64;
        if (v[k] > 0) r |= 128;
        return r;
    }

    static void branches() {
        for (int i = 0; i < INTS.length; i++) {
            for (int j = 0; j < INTS.length; j++) {
                mixI(cmp(INTS[i], INTS[j]));
            }
        }
        for (int k = 0; k + 1 < INTS.length; k++) mixI(cmpStack(INTS, k));
        Object a = new Object();
        Object b = null;
        Object[] pair = {a, b, a};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                mixB(pair[i] == pair[j]);
                mixB(pair[i] != pair[j]);
                mixB(pair[i] == null);
                mixB(pair[i] != null);
            }
        }
    }

    static int table(int k) {
        switch (k) {
            case -2: return 1;
            case -1: return 2;
            case 0: return 3;
            case 1: return 4;
            case 2: return 5;
            case 4: return 6;
            default: return 7;
        }
    }

    static int lookup(int k) {
        switch (k) {
            case 0x80000000: return 1;
            case -100000: return 2;
            case 7: return 3;
            case 33: return 4;
            case 1000000: return 5;
            case 0x7fffffff: return 6;
            default: return 0;
        }
    }

    static void switches() {
        for (int i = 0; i < INTS.length; i++) {
            mixI(table(INTS[i]));
            mixI(lookup(INTS[i]));
        }
        for (int k = -5; k < 8; k++) mixI(table(k));
    }

    static void arrays() {
        byte[] b = new byte[4];
        char[] c = new char[4];
        short[] s = new short[4];
        int[] n = new int[4];
        long[] l = new long[4];
        float[] f = new float[4];
        double[] d = new double[4];
        boolean[] z = new boolean[4];
        Object[] o = new Object[4];
        int[] indices = {0, 3, -1, 4, 0x80000000, 2};
        for (int v = 0; v < INTS.length; v++) {
            int x = INTS[v];
            for (int k = 0; k < indices.length; k++) {
                int i = indices[k];
                try {
                    b[i] = (byte) x;
                    mixI(b[i]);
                    c[i] = (char) x;
                    mixI(c[i]);
                    s[i] = (short) x;
                    mixI(s[i]);
                    n[i] = x;
                    mixI(n[i]);
                    n[i] += x;
                    mixI(n[i]++);
                    l[i] = (long) x * x;
                    mix(l[i]);
                    l[i] += x;
                    mix(l[i]);
                    f[i] = x;
                    mixF(f[i]);
                    d[i] = x;
                    mixD(d[i]);
                    z[i] = x > 0;
                    mixB(z[i]);
                    o[i] = null;
                    mixB(o[i] == null);
                    o[i] = b;
                    mixB(o[i] == b);
                    b[i] = 5;
                    c[i] = 6;
                    n[i] = 7;
                    mixI(b[i] + c[i] + n[i]);
                } catch (RuntimeException e) {
                    caught(e);
                }
            }
        }
        int[] none = null;
        try {
            mixI(none[0]);
        } catch (RuntimeException e) {
            caught(e);
        }
        try {
            none[0] = 1;
        } catch (RuntimeException e) {
            caught(e);
        }
        try {
            mixI(none.length);
        } catch (RuntimeException e) {
            caught(e);
        }
        mixI(n.length + b.length + o.length);
        Object[] strings = new String[2];
        try {
            strings[0] = "x";
            strings[1] = new Object();
        } catch (RuntimeException e) {
            storesFailed++;
            caught(e);
        }
        try {
            mixI(new int[INTS[4]].length);
        } catch (RuntimeException e) {
            caught(e);
        }
    }

    byte fb;
    char fc;
    short fs;
    int fi;
    long fl;
    float ff;
    double fd;
    boolean fz;
    Object fo;
    static byte sb;
    static char sc;
    static short ss;
    static int si;
    static long sl;
    static float sf;
    static double sd;
    static Object so;

    int sum() { return fb + fc + fs + fi; }

    static void fields() {
        Shapes h = new Shapes();
        for (int v = 0; v < INTS.length; v++) {
            int x = INTS[v];
            h.fb = (byte) x;
            h.fc = (char) x;
            h.fs = (short) x;
            h.fi = x;
            h.fl = (long) x << 20;
            h.ff = x;
            h.fd = x * 0.5;
            h.fz = x < 0;
            h.fo = h.fz ? h : null;
            mixI(h.fb);
            mixI(h.fc);
            mixI(h.fs);
            mixI(h.fi);
            mix(h.fl);
            mixF(h.ff);
            mixD(h.fd);
            mixB(h.fz);
            mixB(h.fo == h);
            mixI(h.sum());
            sb = (byte) x;
            sc = (char) x;
            ss = (short) x;
            si = x;
            sl = (long) x * x;
            sf = x;
            sd = x;
            so = h;
            mixI(sb + sc + ss + si);
            mix(sl);
            mixF(sf);
            mixD(sd);
            mixB(so == h);
            h.fi += x;
            sl += x;
            mixI(h.fi);
            mix(sl);
        }
        Shapes missing = null;
        try {
            mixI(missing.fi);
        } catch (RuntimeException e) {
            caught(e);
        }
        try {
            missing.fl = 1;
        } catch (RuntimeException e) {
            caught(e);
        }
        try {
            mixI(missing.sum());
        } catch (RuntimeException e) {
            caught(e);
        }
    }

    static void checks() {
        Object[] things = {"text", new Object(), new int[1], null, new Shapes()};
        for (int i = 0; i < things.length; i++) {
            Object t = things[i];
            try {
                String s = (String) t;
                mixB(s == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                Shapes s = (Shapes) t;
                mixB(s == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                int[] a = (int[]) t;
                mixB(a == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            mixB(t instanceof String);
            mixB(t instanceof Object);
        }
    }

    static long[] wide = new long[3];

    static void shuffles() {
        for (int i = 0; i < INTS.length; i++) {
            int x = INTS[i];
            int[] a = new int[2];
            int y = a[0] = x;          // dup_x2
            mixI(y + a[0]);
            Shapes h = new Shapes();
            int z = h.fi = x;          // dup_x1
            mixI(z);
            long w = wide[1] = (long) x << 33;  // dup2_x2
            mix(w);
            long u = h.fl = w + 1;     // dup2_x1
            mix(u);
            wide[2] += w;
            mix(wide[2]);
            long q = sl = w;           // dup2
            mix(q);
        }
    }

    static void loops() {
        int total = 0;
        for (int i = 0; i < 100; i++) total += i;
        mixI(total);
        for (int i = 0; i <= 100; i += 3) total ^= i;
        mixI(total);
        for (int i = 100; i > 0; i -= 7) total += i;
        mixI(total);
        int n = 37;
        for (int i = 0; i < n; i++) {
            for (int j = i; j != n; j++) total += i * j;
        }
        mixI(total);
        int k = 0;
        while (k < n) k += 5;
        mixI(k);
        do {
            k--;
        } while (k >= 3);
        mixI(k);
        long acc = 1;
        for (int i = 1; i <= 25; i++) acc = acc * i + (acc >>> 7);
        mix(acc);
        float fsum = 0;
        for (int i = 0; i < 50; i++) fsum += i * 0.1f;
        mixF(fsum);
        int[] data = new int[64];
        for (int i = 0; i < data.length; i++) data[i] = i * i - 500;
        int best = 0x80000000;
        for (int i = 0; i < data.length; i++) {
            if (data[i] > best) best = data[i];
        }
        mixI(best);
        // A wrapped counter: the loop test compares after the increment.
        int w = 0x7ffffff0;
        int steps = 0;
        for (int i = w; i > 0 && steps < 100; i++) steps++;
        mixI(steps);
    }

    // Classes first used in the middle of an expression: their initialisers run while the values
    // computed before lie on the operand stack.
    static final class LateInt {
        static int v = INTS.length * 3;
    }

    static final class LateLong {
        static long v = LONGS[7] >>> 3;
    }

    static final class LateArray {
        static int[] v = {5, 6, 7};
    }

    // Values that compiled code keeps in registers between the instructions: across the first use
    // of a class, an instruction that may throw, a branch's two ways to one place, a long cut to
    // an int, constants stored narrow, a loop that allocates while it holds references.
    static void held() {
        int a = INTS[13];
        long b = LONGS[8];
        mixI(a * 5 + LateInt.v);
        mix(b * 7 + LateLong.v + (a - 1));
        mixI(9 - LateArray.v[2]);
        int[] small = new int[4];
        byte[] bytes = new byte[8];
        char[] chars = new char[8];
        Object[] things = new Object[4];
        for (int i = 0; i < LONGS.length; i++) {
            long l = LONGS[i];
            int x = INTS[i];
            // An int from a long whose high half is not zero, as an index and as a divisor.
            try {
                mixI(small[(int) (l * 0x100000001L)]);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                mixI(x + 3 * (x / (int) (l >>> 32)));
            } catch (RuntimeException e) {
                caught(e);
            }
            // Constant operands: the divisors that need care, narrow stores, shifts past the width.
            mixI(x / -1 + x % -1);
            mix(l / -1L + l % -1L + (l >> 65) + (l << 64));
            try {
                mixI(x / 0);
            } catch (RuntimeException e) {
                caught(e);
            }
            bytes[i & 7] = (byte) 200;
            chars[i & 7] = (char) -3;
            bytes[(i + 1) & 7] = (byte) x;
            mixI(bytes[i & 7] + chars[i & 7] + bytes[(i + 1) & 7]);
            si = 7;
            sl = 0x123456789L;
            mix(si + sl);
            // Values below instructions that throw, the handler in the same method.
            try {
                mix(l + x * 2 + small[x & 7]);
            } catch (RuntimeException e) {
                caught(e);
            }
            // Locals read before and after a reference stored into an array, whose type check
            // the loop makes.
            int p = x * 3;
            long q = l ^ x;
            things[i & 3] = (i & 1) != 0 ? (Object) "s" : things;
            mix(p + q + x + l);
            // One local written on both ways of a branch.
            int y = x;
            if ((y & 1) != 0) {
                y = y * 3 + 1;
            } else {
                y >>= 1;
            }
            long z = l;
            if (z < b) z = z - x; else z ^= y;
            mix(y + z + (l < z ? 1 : l == z ? 2 : 3));
        }
        // References held while the loop allocates (a collection may run at each allocation).
        int[][] rows = new int[4][];
        int total = 0;
        for (int i = 0; i < 200; i++) {
            rows[i & 3] = new int[(i & 7) + 1];
            int[] r = rows[(i + 1) & 3];
            rows[i & 3][0] = i;
            if (r != null) total += r.length * 7 + r[0] + rows[i & 3].length;
        }
        mixI(total);
    }

    // A list cell that allocation, type tests and monitors work on.
    static class Cell {
        int v;
        Cell next;

        Cell(int v, Cell next) {
            this.v = v;
            this.next = next;
        }
    }

    interface Tag {
    }

    static class TaggedCell extends Cell implements Tag {
        TaggedCell(int v) { super(v, null); }
    }

    // new, newarray, anewarray and multianewarray in loops that hold references across each
    // allocation (a collection may run at each, and moves what the loop holds), and the sizes
    // that fail: negative in any dimension, too large for the heap.
    static void allocations() {
        Cell list = null;
        Object[] kinds = new Object[6];
        int total = 0;
        for (int i = 0; i < 20; i++) {
            list = new Cell(i, (i & 15) == 0 ? null : list);
            kinds[0] = new int[i & 31];
            kinds[1] = new long[i & 7];
            kinds[2] = new Cell[i & 3];
            kinds[3] = new byte[i & 15][i & 3];
            kinds[4] = new int[2][3][i & 1];
            kinds[5] = new StringBuffer().append(i).append('x').toString();
            total += list.v + (list.next == null ? -1 : list.next.v) + ((int[]) kinds[0]).length
                     + ((long[]) kinds[1]).length * 5 + ((Cell[]) kinds[2]).length * 7
                     + ((byte[][]) kinds[3]).length * 3 + ((int[][][]) kinds[4])[1][2].length
                     + ((String) kinds[5]).length();
        }
        mixI(total);
        for (Cell c = list; c != null; c = c.next) mixI(c.v);
        int[] sizes = {0, 1, 3, -1, 0x80000000, 0x7fffffff, 0x3fffffff};
        for (int i = 0; i < sizes.length; i++) {
            int n = sizes[i];
            try {
                mixI(new int[n].length);
            } catch (Throwable e) {
                caught(e);
            }
            try {
                mixI(new Object[n].length);
            } catch (Throwable e) {
                caught(e);
            }
            try {
                mixI(new long[n & 0x8000000f][2].length);
            } catch (Throwable e) {
                caught(e);
            }
            try {
                mixI(new short[2][n & 0x8000000f].length);
            } catch (Throwable e) {
                caught(e);
            }
        }
    }

    // instanceof and checkcast of null, of the class itself, of subclasses and interfaces, of
    // arrays against array and object types.
    static void typeTests() {
        Object[] things = {null, "s", new Object(), new int[2], new Cell(1, null), new TaggedCell(2),
                           new Object[1], new String[1], new Cell[1], new TaggedCell[1], new int[1][1],
                           new StringBuffer()};
        for (int i = 0; i < things.length; i++) {
            Object t = things[i];
            mixB(t instanceof Object);
            mixB(t instanceof String);
            mixB(t instanceof Cell);
            mixB(t instanceof Tag);
            mixB(t instanceof TaggedCell);
            mixB(t instanceof int[]);
            mixB(t instanceof Object[]);
            mixB(t instanceof Cell[]);
            mixB(t instanceof Tag[]);
            mixB(t instanceof int[][]);
            try {
                Tag g = (Tag) t;
                mixB(g == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                Cell c = (Cell) t;
                mixB(c == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                Object[] a = (Object[]) t;
                mixB(a == null);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                Cell[] a = (Cell[]) t;
                mixB(a == null);
            } catch (RuntimeException e) {
                caught(e);
            }
        }
    }

    static int lockedCount;

    static synchronized int lockedStep(int i) {
        if (i % 7 == 3) throw new IllegalStateException();
        return ++lockedCount;
    }

    synchronized int lockedThrow(int i, Object o) {
        if (i % 5 == 1) throw new IllegalArgumentException();
        return o.hashCode() * 0 + i;
    }

    static Object thrown(int i) {
        switch (i % 4) {
            case 0: return new IllegalStateException();
            case 1: return new ArithmeticException();
            case 2: return null;
            default: return new Error();
        }
    }

    // athrow of new exceptions and of null, exceptions thrown through synchronized methods and
    // blocks (their locks released on the way), monitors entered again and nested, and the
    // lock state each leaves (notify on an object not held throws).
    static void throwsAndMonitors() {
        Object lock = new Object();
        Shapes self = new Shapes();
        int held = 0;
        for (int i = 0; i < 12; i++) {
            try {
                Throwable t = (Throwable) thrown(i);
                if (i % 3 != 0) throw t;
                mixI(i);
            } catch (Throwable e) {
                caught(e);
            }
            try {
                held += lockedStep(i);
            } catch (RuntimeException e) {
                caught(e);
            }
            try {
                held += self.lockedThrow(i, (i & 8) != 0 ? null : lock);
            } catch (RuntimeException e) {
                caught(e);
            }
            synchronized (lock) {
                synchronized (lock) {
                    held += i;
                }
                synchronized (self) {
                    held ^= i;
                    try {
                        synchronized (self) {
                            if ((i & 3) == 2) throw new IllegalStateException();
                            held += 3;
                        }
                    } catch (IllegalStateException e) {
                        caught(e);
                    }
                }
                lock.notify();
            }
            Object none = (i & 7) == 5 ? null : lock;
            try {
                synchronized (none) {
                    held++;
                }
            } catch (RuntimeException e) {
                caught(e);
            }
            // Every lock taken above was released: notify without holding it throws.
            for (int k = 0; k < 3; k++) {
                try {
                    (k == 0 ? lock : k == 1 ? (Object) self : (Object) Shapes.class).notify();
                    mixI(k);
                } catch (RuntimeException e) {
                    caught(e);
                }
            }
        }
        mixI(held);
        mixI(lockedCount);
    }

    interface Hashed {
        int hashCode();

        boolean equals(Object o);
    }

    // Object's natives reached through the interface.
    static class PlainHashed implements Hashed {
    }

    static class OwnHashed implements Hashed {
        public int hashCode() { return 42; }

        public boolean equals(Object o) { return o == this; }
    }

    // Natives reached through a vtable or an interface (String's and Object's), beside bytecode
    // methods at the same call sites, and natives that throw. Identity hash codes are compared
    // with themselves only: they differ from run to run.
    static void nativesThroughTables() {
        Object[] things = {"abc", "abd", "", new StringBuffer("ab").append('c').toString(), new OwnHashed(),
                           new Object(), null};
        Hashed[] hashed = {new PlainHashed(), new OwnHashed(), new PlainHashed()};
        for (int r = 0; r < 2; r++) {
            for (int i = 0; i < things.length; i++) {
                Object a = things[i];
                try {
                    if (a instanceof String) mixI(a.hashCode());
                    else mixB(a.hashCode() == a.hashCode());
                } catch (RuntimeException e) {
                    caught(e);
                }
                for (int j = 0; j < things.length; j++) {
                    try {
                        mixB(a.equals(things[j]));
                    } catch (RuntimeException e) {
                        caught(e);
                    }
                }
                try {
                    mixI(((String) a).compareTo((String) things[(i + 1) % things.length]));
                } catch (RuntimeException e) {
                    caught(e);
                }
            }
            for (int i = 0; i < hashed.length; i++) {
                Hashed h = hashed[i];
                mixB(h.hashCode() == h.hashCode());
                mixB(h.equals(h));
                mixB(h.equals(hashed[(i + 1) % hashed.length]));
                mixB(h.equals(null));
            }
        }
    }

    static int bump(int v) { return v * 5 + 1; }

    int field;

    int twice(int v) { return v * 2 + field; }

    // Null tests of references kept in registers: a local tested, then written with null in the
    // same straight line, or tested on one way to a join only.
    static void nullsInLoop() {
        Shapes[] objs = {new Shapes(), null, new Shapes(), null};
        objs[0].field = 5;
        objs[2].field = 9;
        int sum = 0;
        for (int i = 0; i < 12; i++) {
            Shapes o = objs[i & 3];
            try {
                if (o != null) sum += o.field;
                o = objs[(i + 1) & 3];
                sum += o.field * 3;
                o = objs[(i + 2) & 3];
                if ((i & 4) != 0) sum += o.field;
                sum += o.field * 7;
            } catch (NullPointerException e) {
                sum += 1000;
                caught(e);
            }
        }
        mixI(sum);
    }

    // A local's old value in use after the local changed, in a loop of its own (few locals).
    static void postIncrements(int x) {
        int t = 0;
        for (int i = 0; i < 20; i++) {
            t += x++ * 3 + x;
            t ^= x++ + ++x - x--;
            t = t++ + (t << 1);
        }
        mixI(t); mixI(x);
    }

    // Loops whose locals compiled code keeps in registers across their back edges: more live ints
    // and references than registers, calls inside the loop (direct, virtual, a native), exceptions
    // thrown and caught inside the loop that change locals in the handler, instructions left to
    // the interpreter that write locals (an allocation, instanceof), a local read on the operand
    // stack and written before the value is used (x++), long, float and double locals beside the
    // ints, and one local's slot reused for another type after its loop.
    static void loopLocals() {
        manyLocals();
        callsInLoop();
        caughtInLoop();
        interpretedWrites();
        postIncrements(3);
        nullsInLoop();
        wideLocals();
        reusedSlots();
        nestedLimits();
    }

    // More live ints than registers, in nested loops.
    static void manyLocals() {
        int[] data = new int[INTS.length];
        for (int i = 0; i < data.length; i++) data[i] = INTS[i];
        int a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7;
        for (int i = 0; i < data.length; i++) {
            for (int j = i; j < data.length; j += 2) {
                int v = data[j];
                a += v ^ i;
                b ^= a + j;
                c = c * 31 + (b >>> 3);
                d += c < v ? 1 : -1;
                e = d - e;
                f = (f << 1) | (e & 1);
                g += a + b + c + d + e + f;
                if (g == v) break;
            }
            if (a < b) a = a - b; else b = b - a;
        }
        mixI(a); mixI(b); mixI(c); mixI(d); mixI(e); mixI(f); mixI(g);
    }

    static void callsInLoop() {
        // Calls inside the loop: a static call, a virtual call and a native, with locals live
        // across each.
        Shapes s = new Shapes();
        s.field = 3;
        int sum = 0;
        int k = 0;
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 40; i++) {
            sum += bump(i) + s.twice(k);
            k = sum ^ i;
            if ((i & 7) == 0) text.append(i);
            s.field = i & 3;
            sum += Math.abs(k - 1000);
        }
        mixI(sum); mixI(k); mixI(text.length());
    }

    static void caughtInLoop() {
        // Exceptions caught inside the loop, the handler writing a local the loop goes on with.
        int caughtCount = 0;
        int index = -3;
        int acc = 0;
        Object[] objects = {null, "x", new int[1], null};
        for (int i = 0; i < 30; i++) {
            try {
                acc += INTS[index] + objects[i & 3].hashCode() * 0;
                acc /= (i % 5) - 2;
            } catch (ArrayIndexOutOfBoundsException x) {
                caughtCount++;
                index = i & 7;
                caught(x);
            } catch (RuntimeException x) {
                caughtCount += 10;
                index = (index + 5) % 40 - 10;
                caught(x);
            }
            index++;
        }
        mixI(caughtCount); mixI(index); mixI(acc);
    }

    static void interpretedWrites() {
        // Instructions the interpreter runs writing locals inside the loop, and x++ and ++x with
        // the old and new values both in use.
        int made = 0;
        int x = 3;
        boolean isArray = false;
        for (int i = 0; i < 20; i++) {
            Object o = (i & 1) != 0 ? (Object) new int[i] : (Object) new StringBuffer();
            isArray = o instanceof int[];
            if (isArray) made += ((int[]) o).length;
            int y = x++ * 3 + x;
            x = y - x++ + ++x;
            x = x++;
            made += y + (isArray ? 1 : 0);
            x &= 0xffff;
        }
        mixI(made); mixI(x); mixB(isArray);
        postIncrements(3);
    }

    static void wideLocals() {
        // long, float and double locals beside the ints in one loop.
        long wide = LONGS[7];
        float fl = 1.5f;
        double db = 0.25;
        int n = 0;
        for (int i = 0; i < 64; i++) {
            wide = wide * 31 + i + (wide >>> 40);
            fl = fl * 1.25f + i;
            if (fl > 1e6f) fl -= 1e6f;
            db = db * 0.5 + n;
            n += (int) (wide & 15) + (int) fl;
        }
        mix(wide); mixF(fl); mixD(db); mixI(n);
    }

    static void reusedSlots() {
        // Slots reused: ints in one loop, then a long, a float and a double in the same slots.
        {
            int p = 0, q = 1;
            for (int i = 0; i < 50; i++) {
                p += q * i;
                q = p - q;
            }
            mixI(p); mixI(q);
        }
        {
            long reused = LONGS[9];
            for (int i = 0; i < 10; i++) reused = reused * 3 + i;
            mix(reused);
        }
        {
            float r1 = 2.5f;
            int r2 = 7;
            for (int i = 0; i < 10; i++) {
                r1 = r1 * 1.5f - r2;
                r2 += i;
            }
            mixF(r1); mixI(r2);
        }
        {
            double r3 = 0.75;
            for (int i = 0; i < 10; i++) r3 = r3 * 3 + i;
            mixD(r3);
        }
    }

    static void nestedLimits() {
        // A counted loop whose limit is a local it changes, and a loop left by a value compared
        // with another local, nested three deep.
        int limit = 10;
        int found = 0;
        for (int i = 0; i < limit; i++) {
            if ((i & 3) == 3) limit--;
            for (int j = 0; j <= i; j++) {
                for (int m = j; m < limit; m++) {
                    if (m == i + j) found += m;
                    if (found > 500) break;
                }
            }
        }
        mixI(limit); mixI(found);
    }

    static class Square implements Tag {
        int side;

        Square(int side) { this.side = side; }

        int area() { return side * side; }
    }

    static class BigSquare extends Square {
        BigSquare(int side) { super(side); }

        int area() { return 4 * side * side; }
    }

    // How many array stores failed (the array-store test refused them, or the index was outside).
    static int storesFailed;

    // One store of each kind into each array, the array reached as Object[] (the element class
    // known only when it runs): the element class itself, a subclass, an implementation of an
    // interface, anything into Object[], arrays into arrays of arrays, null, and the stores the
    // test refuses. Five int locals and two references live across the stores, in registers.
    static void arrayStores() {
        Object[][] arrays = {new Object[3], new Square[3], new BigSquare[3], new Tag[3], new Cell[3], new String[3],
                             new Object[3][], new int[3][], new Square[3][]};
        Object[] values = {null, new Object(), new Square(2), new BigSquare(3), new TaggedCell(4), new Cell(5, null),
                           "s", new int[1], new Object[1], new Square[1], new BigSquare[1], new Tag[0], new int[1][1]};
        int stored = 0, nulls = 0, squares = 0, round = 0, refused = 0;
        for (int r = 0; r < 3; r++) {
            for (int a = 0; a < arrays.length; a++) {
                Object[] array = arrays[a];
                for (int v = 0; v < values.length; v++) {
                    Object value = values[v];
                    int at = (v + r) % 4;  // 3 is out of bounds
                    try {
                        array[at] = value;
                        stored += a * 16 + v;
                        if (array[at] == null) nulls++;
                        if (array[at] instanceof Square) squares += ((Square) array[at]).area();
                    } catch (ArrayStoreException e) {
                        refused++;
                        caught(e);
                    } catch (RuntimeException e) {
                        storesFailed++;
                        caught(e);
                    }
                    round += at;
                }
            }
        }
        storesFailed += refused;
        mixI(stored);
        mixI(nulls);
        mixI(squares);
        mixI(round);
        mixI(refused);
        // Stores of a value the type test has seen the array take just before, in a tight loop;
        // then a value it refuses at the end.
        Square[] row = new Square[INTS.length];
        Tag[] tags = new Tag[INTS.length];
        Object[] any = new Object[INTS.length];
        Object[] squaresAsObjects = row;
        for (int i = 0; i < row.length; i++) {
            Square s = (i & 1) == 0 ? new Square(i) : new BigSquare(i);
            row[i] = s;
            tags[row.length - 1 - i] = s;
            any[i] = (i & 2) == 0 ? (Object) s : (Object) tags;
            squaresAsObjects[i] = row[i];
        }
        int sum = 0;
        for (int i = 0; i < row.length; i++) {
            sum += row[i].area() + ((Square) tags[i]).side + (any[i] == tags ? 1 : 0);
        }
        mixI(sum);
        try {
            squaresAsObjects[0] = new TaggedCell(1);
        } catch (ArrayStoreException e) {
            storesFailed++;
            caught(e);
        }
        mixB(row[0] != null && row[0].side == 0);
    }

    // Made by Class.newInstance, whose native calls the constructor: a constructor with a loop.
    public static class Built {
        static int made;
        int sum;

        public Built() {
            for (int i = 0; i < INTS.length; i++) sum += INTS[i] ^ (i * made);
            made++;
        }
    }

    static class Runner extends Thread {
        int n;
        long result;

        Runner(int n) { this.n = n; }

        public void run() {
            long s = 0;
            for (int i = 0; i < n; i++) s = s * 31 + LONGS[i % LONGS.length];
            result = s;
        }
    }

    static class LockedRunner extends Runner {
        LockedRunner(int n) { super(n); }

        public synchronized void run() {
            super.run();
            result ^= 0x5555;
        }
    }

    // Java code that native code calls, each returning to it through the loop that the native
    // entered: constructors that Class.newInstance calls, and the run methods of threads (one
    // synchronized: its monitor is free once the thread has ended).
    static void nativeCallers() {
        try {
            Class built = Class.forName("vorn.engine.Shapes$Built");
            for (int i = 0; i < 4; i++) mixI(((Built) built.newInstance()).sum);
        } catch (Exception e) {
            mix(2001);
        }
        Runner[] runners = {new Runner(5), new LockedRunner(9), new Runner(40), new LockedRunner(1)};
        for (int i = 0; i < runners.length; i++) runners[i].start();
        for (int i = 0; i < runners.length; i++) {
            try {
                runners[i].join();
            } catch (InterruptedException e) {
                mix(2002);
            }
            mix(runners[i].result);
            synchronized (runners[i]) {
                runners[i].notify();  // held here: no exception
            }
        }
    }
}
