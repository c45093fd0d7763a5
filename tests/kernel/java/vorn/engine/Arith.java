package vorn.engine;

// Arithmetic with Java's semantics where the host's differs. Values pass through i(), l(), f() and
// d() so that javac cannot fold the expressions. Each check returns its own number on failure.
public class Arith {
    static int i(int x) { return x; }
    static long l(long x) { return x; }
    static float f(float x) { return x; }
    static double d(double x) { return x; }

    static int table(int k) {
        switch (k) {
            case 1: return 10;
            case 2: return 20;
            case 3: return 30;
            case 4: return 40;
            default: return -1;
        }
    }

    static int lookup(int k) {
        switch (k) {
            case -100000: return 1;
            case 5: return 2;
            case 1000: return 3;
            default: return -1;
        }
    }

    static long wideField;
    long wideInstance;

    // Longs and doubles whose two halves differ, moved through arguments at odd and even word
    // positions, locals, returns, fields, arrays and the two-word stack shuffles.
    static long mix(int a, long b, double c, long d) {
        long e = b ^ d;
        double f = c * 2;
        return e + (long) f + a;
    }

    static int wideMoves() {
        long b = l(0x123456789abcdef0L);
        long d = l(0x0fedcba987654321L);
        if (mix(i(7), b, d(0.5), d) != (b ^ d) + 1 + 7) return 1;
        long[] la = new long[3];
        la[1] = b;
        la[1] += d;  // dup2 of the array and index, then a long element
        if (la[1] != b + d) return 2;
        Arith o = new Arith();
        o.wideInstance = d;
        o.wideInstance += b;  // dup of the object, a long field
        wideField = o.wideInstance++;  // dup2_x1 of a long
        if (wideField != b + d || o.wideInstance != b + d + 1) return 3;
        double[] da = {d(-2.5e300), d(3.25)};
        double x = da[0];
        da[0] = da[1];
        da[1] = x;
        if (da[0] != 3.25 || da[1] != -2.5e300) return 4;
        long y = la[1]--;  // dup2_x2 of a long into an array
        if (y != b + d || la[1] != b + d - 1) return 5;
        long z = b--;  // dup2 of a long
        double w = d(0.75);
        double v = w++;  // and of a double
        if (z != l(0x123456789abcdef0L) || b != z - 1 || v != 0.75 || w != 1.75) return 6;
        return 0;
    }

    public static int run() {
        int min = i(0x80000000);
        if (min / i(-1) != min) return 1;
        if (min % i(-1) != 0) return 2;
        long lmin = l(0x8000000000000000L);
        if (lmin / l(-1) != lmin) return 3;
        if (lmin % l(-1) != 0) return 4;
        if ((i(1) << i(33)) != 2) return 5;
        if ((i(-8) >> i(33)) != -4) return 6;
        if ((i(-1) >>> i(60)) != 15) return 7;
        if ((l(1) << i(65)) != 2) return 8;
        if ((l(-1) >>> i(124)) != 15) return 9;
        float fnan = f(0.0f) / f(0.0f);
        double dnan = d(0.0) / d(0.0);
        if ((int) fnan != 0 || (long) dnan != 0 || (int) dnan != 0 || (long) fnan != 0) return 10;
        if ((int) d(1e20) != 0x7fffffff || (int) d(-1e20) != 0x80000000) return 11;
        if ((long) f(1e30f) != 0x7fffffffffffffffL || (long) d(-1e30) != 0x8000000000000000L) return 12;
        if (fnan < f(1) || fnan > f(1) || fnan == fnan || fnan >= f(1) || fnan <= f(1)) return 13;
        if (dnan < d(1) || dnan > d(1) || dnan == dnan || !(dnan != dnan)) return 14;
        if (d(-7.5) % d(2) != -1.5 || f(7.5f) % f(-2) != 1.5f) return 15;
        try {
            int z = i(1) / i(0);
            return 16 + z;
        } catch (ArithmeticException e) {
        }
        try {
            long z = l(1) % l(0);
            return 17 + (int) z;
        } catch (ArithmeticException e) {
        }
        if ((byte) i(200) != -56 || (char) i(-1) != 65535 || (short) i(40000) != -25536) return 18;
        if (table(i(3)) != 30 || table(i(-5)) != -1 || table(i(5)) != -1) return 19;
        if (lookup(i(1000)) != 3 || lookup(i(-100000)) != 1 || lookup(i(7)) != -1) return 20;
        if (l(3) * l(0x100000000L) != 0x300000000L || l(0x7fffffffffffffffL) + l(1) != lmin) return 21;
        if (d(1.5) * d(2) != 3.0 || f(1.5f) + f(1) != 2.5f || (float) d(0.1) != 0.1f) return 22;
        if ((i(0x7fffffff) + i(1)) != min || -min != min) return 23;
        if (i(-7) / i(2) != -3 || i(-7) % i(2) != -1 || l(-7) / l(2) != -3) return 24;
        if ((l(5) > l(3)) != true || (l(-5) < l(3)) != true || d(2) <= d(1)) return 25;
        long acc = 0;
        for (int k = 0; k < 100; k++) acc += (long) k * k;
        if (acc != 328350) return 26;
        int wide = wideMoves();
        if (wide != 0) return 100 + wide;
        return 0;
    }
}
