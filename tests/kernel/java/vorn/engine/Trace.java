package vorn.engine;

// Backtraces: a Throwable records the frames that made it, innermost first.
public class Trace {
    static Throwable make1() { return new RuntimeException(); }
    static Throwable make2() { return make1(); }
    static Throwable make3() { return make2(); }
    public static Throwable run() { return make3(); }

    static int fail(int[] a) { return a[1]; }
    public static Throwable fault() {
        try {
            fail(null);
        } catch (NullPointerException e) {
            return e;
        }
        return null;
    }
}
