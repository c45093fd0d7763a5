package vorn.engine;

// Natives that throw through the kernel routines, and Java entered again from a native.
public class Natives2 {
    static native int throwByCode(int code);
    static native int continuedAfterThrow();
    static native int callBack(int n);
    static native long wide(long a, int b, double c);
    // Stub natives (marked "stub" in the natives list): arguments in the argument area.
    static native int stubAdd(int a, int b);
    static native int stubFails(int a, int b);

    // The yield-request word as Java sees it; Java code run from a native.
    static native int yieldWord();
    static native int spinFromNative(int n);

    static int spinReportingYield(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) s += i;
        return s == n * (n - 1) / 2 ? yieldWord() : 100;
    }

    // The request after a loop of Java code that a native called (tens), and after the loop of
    // that native's caller (ones).
    public static int yieldAcrossNative(int n) {
        int inner = spinFromNative(n);
        int s = 0;
        for (int i = 0; i < n; i++) s += i;
        return inner * 10 + yieldWord() + (s == n * (n - 1) / 2 ? 0 : 1000);
    }

    static int boomIfNegative(int n) {
        if (n < 0) throw new IllegalArgumentException();
        return n * 2;
    }

    public static int run() {
        try {
            throwByCode(1);
            return 1;
        } catch (ArrayIndexOutOfBoundsException e) {
        }
        try {
            throwByCode(18);
            return 2;
        } catch (OutOfMemoryError e) {
        }
        if (continuedAfterThrow() != 0) return 3;
        if (callBack(21) != 42) return 4;
        try {
            callBack(-1);
            return 5;
        } catch (IllegalArgumentException e) {
        }
        if (continuedAfterThrow() != 0) return 6;
        if (wide(0x100000000L, 3, 2.5) != 0x100000000L + 3 + 2) return 7;
        if (stubAdd(40, 2) != 42) return 8;
        try {
            stubFails(1, 2);
            return 9;
        } catch (IllegalStateException e) {
        }
        return 0;
    }
}
