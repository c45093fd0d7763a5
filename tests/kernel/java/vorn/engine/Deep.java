package vorn.engine;

// Recursion until the stack cannot grow any more: the stack-overflow error is an OutOfMemoryError.
public class Deep {
    static int reached;
    static Object kept;

    static int recurse(int n, Object keep) {
        reached = n;
        return recurse(n + 1, keep) + 1;
    }

    public static int run() {
        Object keep = new int[] {42};
        try {
            recurse(0, keep);
            return -1;
        } catch (OutOfMemoryError e) {
            kept = e;
            if (((int[]) keep)[0] != 42) return -2;
            return reached;
        }
    }
}
