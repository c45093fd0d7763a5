package vorn.engine;

// Methods that native code calls (the tests call them as natives do), each with a loop so that
// compiled code runs it from its start, returning each type to the native caller; synchronized
// ones among them, and returns of a field of `this`.
public class Returns {
    static int counter;
    int field;
    Object ref;

    static int ints(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) s += i * 3;
        return s;
    }

    static long longs(int n) {
        long s = 1;
        for (int i = 0; i < n; i++) s = s * 1000003L + i;
        return s;
    }

    static float floats(int n) {
        float s = 0.5f;
        for (int i = 0; i < n; i++) s += 0.25f;
        return s;
    }

    static double doubles(int n) {
        double s = -1.5;
        for (int i = 0; i < n; i++) s *= 2;
        return s;
    }

    static String strings(int n) {
        String[] words = {"zero", "one", "two"};
        String r = null;
        for (int i = 0; i < n; i++) r = words[i % 3];
        return r;
    }

    static void voids(int n) {
        for (int i = 0; i < n; i++) counter += i;
    }

    static synchronized long lockedLongs(int n) { return longs(n) + counter; }

    synchronized int lockedInts(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) s ^= i << 2;
        return s;
    }

    int fieldAfter(int n) {
        for (int i = 0; i < n; i++) field += i;
        return field;
    }

    Object refAfter(int n) {
        for (int i = 0; i < n; i++) ref = i % 2 == 0 ? (Object) this : (Object) "odd";
        return ref;
    }

    static Returns make() { return new Returns(); }
}
