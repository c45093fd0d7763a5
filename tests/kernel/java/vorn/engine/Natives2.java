package vorn.engine;

// Natives that throw through the kernel routines, and Java entered again from a native.
public class Natives2 {
    static native int throwByCode(int code);
    static native int continuedAfterThrow();
    static native int callBack(int n);
    static native long wide(long a, int b, double c);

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
        return 0;
    }
}
