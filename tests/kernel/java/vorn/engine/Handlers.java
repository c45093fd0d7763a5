package vorn.engine;

// Handler search: table order, frames left by an exception, synchronized frames.
public class Handlers {
    static int finallyCount;

    static int firstWins() {
        try {
            try {
                throw new IllegalStateException();
            } catch (RuntimeException e) {
                return 1;
            }
        } catch (IllegalStateException e) {
            return 2;
        }
    }

    static int thrower(int depth) {
        if (depth == 0) throw new IllegalArgumentException();
        try {
            return thrower(depth - 1);
        } finally {
            finallyCount++;
        }
    }

    static native int depth(Object o);

    synchronized void boomInstance() {
        throw new IllegalStateException();
    }

    static synchronized void boomStatic() {
        throw new IllegalStateException();
    }

    synchronized int held() {
        return depth(this);
    }

    public static int run() {
        if (firstWins() != 1) return 1;
        finallyCount = 0;
        try {
            thrower(5);
            return 2;
        } catch (IllegalArgumentException e) {
            if (finallyCount != 5) return 3;
        }
        Handlers h = new Handlers();
        try {
            h.boomInstance();
            return 4;
        } catch (IllegalStateException e) {
            if (depth(h) != 0) return 5;
        }
        try {
            boomStatic();
            return 6;
        } catch (IllegalStateException e) {
            if (depth(Handlers.class) != 0) return 7;
        }
        synchronized (h) {
            if (depth(h) != 1 || h.held() != 2) return 8;
        }
        if (depth(h) != 0) return 9;
        try {
            synchronized (h) {
                throw new IllegalStateException();
            }
        } catch (IllegalStateException e) {
            if (depth(h) != 0) return 10;
        }
        try {
            Object n = null;
            n.hashCode();
            return 11;
        } catch (NullPointerException e) {
        }
        try {
            int[] a = new int[3];
            a[3] = 1;
            return 12;
        } catch (ArrayIndexOutOfBoundsException e) {
        }
        try {
            throw null;
        } catch (NullPointerException e) {
        }
        return 0;
    }
}
