package vorn.engine;

// The superinstructions (kernel/image_code.h). Each method below is shaped so that the translator
// fuses some of its instruction sequences (engine_test.cpp checks which); run() checks what they
// compute at the edges: extreme values, every outcome of each comparison, and the exceptions a
// fused instruction raises, caught by a handler of the same method while a local holds a
// reference the collector must keep up to date. Values pass through i(), f() and l() so that javac
// cannot fold them. Each check returns its own number on failure.
public class Fused {
    static int i(int x) { return x; }
    static float f(float x) { return x; }
    static long l(long x) { return x; }

    int x;
    Object ref;
    int[] data = {5, 6, 7};

    Fused(int x, Object ref) {
        this.x = x;
        this.ref = ref;
    }

    // Getters: a field of `this` and the return.
    int getX() { return x; }
    Object getRef() { return ref; }
    synchronized int lockedX() { return x; }
    // An element of an array field: the array on the stack, the index a local.
    int at(int k) { return data[k]; }

    // iload; iload; if_icmp<cond> in all six forms, and the same against a constant.
    static int compareLocals(int a, int b) {
        int r = 0;
        if (a == b) r |= 1;
        if (a != b) r |= 2;
        if (a < b) r |= 4;
        if (a >= b) r |= 8;
        if (a > b) r |= 16;
        if (a <= b) r |= 32;
        return r;
    }

    static int compareConstant(int a) {
        int r = 0;
        if (a == -100000) r |= 1;
        if (a != -100000) r |= 2;
        if (a < -100000) r |= 4;
        if (a >= -100000) r |= 8;
        if (a > -100000) r |= 16;
        if (a <= -100000) r |= 32;
        return r;
    }

    static int compareZero(int a, Object o, Object p) {
        int r = 0;
        if (a == 0) r |= 1;
        if (a < 0) r |= 2;
        if (a > 0) r |= 4;
        if (o == null) r |= 8;
        if (o != null) r |= 16;
        if (o == p) r |= 32;
        if (o != p) r |= 64;
        return r;
    }

    // Float comparisons of a local with a constant: fcmpl and fcmpg differ for NaN only.
    static int compareFloat(float v) {
        int r = 0;
        if (v > 100f) r |= 1;
        if (v < -100f) r |= 2;
        if (v >= 2.5f) r |= 4;
        if (v <= 2.5f) r |= 8;
        if (v == 2.5f) r |= 16;
        if (v != 2.5f) r |= 32;
        return r;
    }

    // Counted loops with their tests at the top: the back edges make the tests (iinc and goto, or
    // a goto after a store), for tests that hold and tests that end the loop, against a local or
    // a constant.
    static int loops(int n) {
        int sum = 0;
        for (int k = 0; k < n; k++) sum += k;
        for (int k = n; k > -3; k--) sum += k;
        for (int k = 0; k != n; k++) sum ^= k;
        for (int k = 0; k <= n; k += 3) sum += k;
        for (int k = -5; k < 7; k++) sum += k * 2;
        for (int k = 10; k >= n; k--) sum += 1;
        int j = 0;
        while (j < n) j = j + 2;
        int m = n;
        while (m >= 10) m = m - 10;
        return sum * 1000 + j * 10 + m;
    }

    // Elements by locals, and their exceptions inside a handler's range.
    static int element(int[] a, int index, Object keep) {
        try {
            int v = a[index];
            return v + 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            return keep == null ? -3 : -1;
        } catch (NullPointerException e) {
            return keep == null ? -3 : -2;
        }
    }

    static int characters(char[] c, short[] s, byte[] b, int[] w, int index) {
        return c[index] + s[index] + b[index] + w[index];
    }

    static void put(int[] a, int index, int value) { a[index] = value; }
    static void put(byte[] b, int index, byte value) { b[index] = value; }
    static void put(char[] c, int index, char value) { c[index] = value; }

    static int store(int[] a, byte[] b, char[] c, int index, int value) {
        try {
            a[index] = 7;
            a[index + 1] = value;
            b[index] = -1;
            b[index + 1] = (byte) value;
            c[index] = 65535;
            c[index + 1] = (char) value;
            return 0;
        } catch (ArrayIndexOutOfBoundsException e) {
            return -1;
        }
    }

    static int fieldOf(Fused p, Object keep) {
        try {
            int v = p.x;
            return v + (p.x << 1);
        } catch (NullPointerException e) {
            return keep == null ? -3 : -1;
        }
    }

    // Int operations on locals and constants, stored or kept on the stack.
    static int operations(int a, int b) {
        int sum = a + b;
        int difference = a - b;
        int plus = a + 7;
        int minus = a - 0x80000000;
        int shifted = a >> 3;
        int unsigned = a >>> 28;
        int left = a << 31;
        int masked = a & 0xff;
        int set = a | 0x100;
        int flipped = a ^ -1;
        int times = a * -5;
        return (sum ^ difference ^ plus ^ minus ^ shifted ^ unsigned ^ left ^ masked ^ set ^ flipped ^ times)
                + ((a >> 3) - (a * 3)) + (b & 0xf0f);
    }

    // Long and float operations with constants and locals.
    static long longs(long v, int shift) {
        long product = v * 6364136223846793005L;
        long sum = product + 1442695040888963407L;
        long less = sum - 0x8000000000000000L;
        long right = v >> 65;
        long unsignedRight = v >>> 63;
        long left = v << 1;
        long total = less;
        total = total + (right ^ unsignedRight ^ left);
        return total + (v >> shift);
    }

    static float floats(float v) {
        float scaled = v * 0.5f;
        float moved = v - 0.0f;
        float back = v - -0.0f;
        float sum = scaled + moved;
        sum = sum + back * 3.0f;
        return sum + (v + 1.25f) * 2.0f;
    }

    // The sign of zero: -0.0 - 0.0 is -0.0, -0.0 - -0.0 is +0.0 (bit 1 and bit 0 of the result).
    static int zeroSigns(float v) {
        float moved = v - 0.0f;
        float back = v - -0.0f;
        return (Float.floatToIntBits(moved) >>> 31) * 2 + (Float.floatToIntBits(back) >>> 31);
    }

    public static int run() {
        // Comparisons.
        int[][] pairs = {{1, 1, 1 | 8 | 32}, {1, 2, 2 | 4 | 32}, {2, 1, 2 | 8 | 16},
                         {0x80000000, 0x7fffffff, 2 | 4 | 32}, {0x7fffffff, 0x80000000, 2 | 8 | 16}};
        for (int k = 0; k < pairs.length; k++) {
            if (compareLocals(i(pairs[k][0]), i(pairs[k][1])) != pairs[k][2]) return 100 + k;
        }
        if (compareConstant(i(-100000)) != (1 | 8 | 32)) return 1;
        if (compareConstant(i(-100001)) != (2 | 4 | 32)) return 2;
        if (compareConstant(i(0x7fffffff)) != (2 | 8 | 16)) return 3;
        Object o = new Object();
        if (compareZero(i(0), null, null) != (1 | 8 | 32)) return 4;
        if (compareZero(i(-1), o, null) != (2 | 16 | 64)) return 5;
        if (compareZero(i(1), o, o) != (4 | 16 | 32)) return 6;
        if (compareFloat(f(0.0f) / f(0.0f)) != 32) return 7;
        if (compareFloat(f(2.5f)) != (4 | 8 | 16)) return 8;
        if (compareFloat(f(1000f)) != (1 | 4 | 32)) return 9;
        if (compareFloat(f(-1000f)) != (2 | 8 | 32)) return 10;
        if (compareFloat(f(Float.NEGATIVE_INFINITY)) != (2 | 8 | 32)) return 11;
        // Loops.
        if (loops(i(0)) != 20000) return 12;
        if (loops(i(9)) != 102109) return 13;
        if (loops(i(25)) != 750265) return 14;
        // Elements and their exceptions.
        int[] a = {10, 20, 30};
        if (element(a, i(2), o) != 31) return 15;
        if (element(a, i(3), o) != -1 || element(a, i(-1), o) != -1) return 16;
        if (element(null, i(0), o) != -2) return 17;
        if (characters(new char[] {65535}, new short[] {-2}, new byte[] {-128}, new int[] {-7}, i(0))
                != 65535 - 2 - 128 - 7) return 18;
        int[] ints = new int[4];
        byte[] bytes = new byte[4];
        char[] chars = new char[4];
        if (store(ints, bytes, chars, i(2), i(0x12345678)) != 0) return 19;
        if (ints[2] != 7 || ints[3] != 0x12345678 || bytes[2] != -1 || bytes[3] != 0x78 || chars[2] != 65535
                || chars[3] != 0x5678) return 20;
        if (store(ints, bytes, chars, i(3), i(1)) != -1 || ints[3] != 7) return 21;
        put(ints, i(0), i(-9));
        put(bytes, i(1), (byte) i(-9));
        put(chars, i(0), (char) i(0xfffe));
        if (ints[0] != -9 || bytes[1] != -9 || chars[0] != 0xfffe) return 31;
        // Fields.
        Fused p = new Fused(i(-21), o);
        if (fieldOf(p, o) != -21 - 42) return 22;
        if (fieldOf(null, o) != -1) return 23;
        if (p.getX() != -21 || p.getRef() != o || p.lockedX() != -21 || p.at(i(2)) != 7) return 24;
        // Operations.
        if (operations(i(0x80000000), i(-1)) != 1610616861) return 25;
        if (operations(i(12345), i(0x7fffffff)) != 31428) return 26;
        if (longs(l(0x123456789abcdefL), i(4)) != 0xafcc89f685fc7f59L) return 27;
        if (longs(l(-1), i(64)) != 0x3bb38751aad20221L) return 28;
        if (floats(f(3.0f)) != 22.0f || zeroSigns(f(-0.0f)) != 2 || zeroSigns(f(0.0f)) != 0) return 29;
        return 0;
    }
}
