package vorn.engine;

// The calls section of the differential program: calls and returns of every kind and type, from
// compiled code into compiled code, into code not compiled yet, into natives and synchronized
// methods; exceptions that leave several frames; recursion down to the stack's limit; objects
// made deep in a chain of calls while every caller holds references. Its own static initialiser
// runs at its first use, from the section's code.
class ShapesCalls {
    static final int[] BASE;
    static int initialised;

    static {
        BASE = new int[] {3, -5, 0x7fffffff, 0x80000000};
        initialised++;
    }

    // A class first used deep in a chain of calls.
    static class Late {
        static int value = Shapes.INTS.length * 7;

        static int get(int k) { return value + k; }
    }

    interface Op {
        long apply(long a, int b);
    }

    static class Add implements Op {
        int bias = 1;

        public long apply(long a, int b) { return a + b + bias; }

        int inherited(int x) { return x * 3 + bias; }

        private int hidden(int x) { return x - bias; }

        int viaPrivate(int x) { return hidden(x) ^ 0x5a; }
    }

    static class Mul extends Add {
        public long apply(long a, int b) { return a * b + super.apply(a, b); }
    }

    static class Shift implements Op {
        public long apply(long a, int b) { return a << (b & 63); }
    }

    // Returns of each type.
    static void none(int[] into, int i, long v) { into[i] = (int) (v >>> 7); }
    static int word(int x) { return x + 1; }
    static long wide(long x) { return x * 3 + 1; }
    static float single(float x) { return x * 0.5f - 1f; }
    static double dual(double x) { return x / 3 + 0.25; }
    static Object reference(Object o, Object p) { return o == null ? p : o; }
    static boolean flag(int x) { return x < 0; }
    static char letter(int x) { return (char) x; }
    static byte small(int x) { return (byte) x; }
    static short half(int x) { return (short) x; }

    int fi = 11;
    long fl = 0x123456789L;

    int instanceWord(int x) { return fi + x; }
    long instanceWide(long a, long b) { return a - b + fl; }
    float mixed(float a, double b, float c) { return (float) (a * b) + c; }
    double many(double a, int b, long c, double d, Object e, int f, long g, byte h, char i, short j) {
        return a * b + c - d + (e == null ? 1 : 2) + f + g + h + i + j;
    }
    synchronized int locked(int x) { return x ^ fi; }
    static synchronized long lockedStatic(long x) { return x + 5; }

    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    // Thrown k frames down, by a failed check or by athrow.
    static int down(int k, int divisor, Object o) {
        if (k == 0) {
            if (o == null) throw new IllegalStateException();
            return 100 / divisor + o.hashCode() * 0;
        }
        return down(k - 1, divisor, o) + 1;
    }

    static int catchTwoUp(int divisor, Object o) {
        try {
            return middle(divisor, o);
        } catch (ArithmeticException e) {
            return -1;
        } catch (IllegalStateException e) {
            return -2;
        }
    }

    static int middle(int divisor, Object o) { return down(1, divisor, o) * 2; }

    static int reached;

    static int recurse(int n, long w, Object keep) {
        reached = n;
        return recurse(n + 1, w + n, keep) + 1;
    }

    // A chain of nodes built by a chain of calls: each frame holds references in its locals and on
    // its operand stack while the calls below it allocate.
    static class Node {
        Node next;
        int value;
        int[] data;

        Node(Node next, int value) {
            this.next = next;
            this.value = value;
            this.data = new int[] {value, value * value};
        }
    }

    static Node chain(int depth, Node keep) {
        if (depth == 0) return new Node(null, keep.value - keep.data[1]);
        Node mine = new Node(null, depth);
        Node rest = new Node(chain(depth - 1, mine), depth + 1000);
        mine.next = rest;
        return mine;
    }

    static void run() {
        Shapes.mixI(initialised);
        Shapes.mixI(BASE[1]);
        int[] cells = new int[4];
        for (int i = 0; i < Shapes.INTS.length; i++) {
            int x = Shapes.INTS[i];
            long l = Shapes.LONGS[i % Shapes.LONGS.length];
            float f = Shapes.FLOATS[i % Shapes.FLOATS.length];
            double d = Shapes.DOUBLES[i % Shapes.DOUBLES.length];
            none(cells, i & 3, l);
            Shapes.mixI(cells[i & 3]);
            Shapes.mixI(word(x));
            Shapes.mix(wide(l));
            Shapes.mixF(single(f));
            Shapes.mixD(dual(d));
            Shapes.mixB(reference(i % 3 == 0 ? null : cells, BASE) == cells);
            Shapes.mixB(flag(x));
            Shapes.mixI(letter(x));
            Shapes.mixI(small(x));
            Shapes.mixI(half(x));
        }
        ShapesCalls h = new ShapesCalls();
        Op[] ops = {new Add(), new Mul(), new Shift(), new Mul()};
        for (int i = 0; i < Shapes.INTS.length; i++) {
            int x = Shapes.INTS[i];
            long l = Shapes.LONGS[i % Shapes.LONGS.length];
            Shapes.mixI(h.instanceWord(x));
            Shapes.mix(h.instanceWide(l, x));
            Shapes.mixF(h.mixed(Shapes.FLOATS[i % Shapes.FLOATS.length], Shapes.DOUBLES[i % Shapes.DOUBLES.length], x));
            Shapes.mixD(h.many(Shapes.DOUBLES[i % Shapes.DOUBLES.length], x, l, 0.5, i % 2 == 0 ? null : h, -x, l >> 3,
                               (byte) x, (char) x, (short) x));
            Shapes.mixI(h.locked(x));
            Shapes.mix(lockedStatic(l));
            // One interface site and one virtual site that meet every class in turn.
            for (int k = 0; k < ops.length; k++) {
                Shapes.mix(ops[k].apply(l, x));
                if (ops[k] instanceof Add) {
                    Add a = (Add) ops[k];
                    Shapes.mixI(a.inherited(x));
                    Shapes.mixI(a.viaPrivate(x));
                }
            }
            Shapes.mixI(Late.get(x));
        }
        // Natives and library code from compiled code.
        String text = "calls " + h.fi;
        Shapes.mixI(text.length());
        Shapes.mixI(text.charAt(2));
        Shapes.mixI(Math.abs(-7));
        Shapes.mixB(h.getClass() == ShapesCalls.class);
        Shapes.mixI(text.hashCode());
        Shapes.mixB(text.equals("calls 11"));
        Shapes.mixD(Double.longBitsToDouble(Double.doubleToLongBits(-2.5) + 1));
        try {
            Shapes.mixI(text.charAt(99));
        } catch (RuntimeException e) {
            Shapes.caught(e);
        }
        Shapes.mixI(fib(15));
        // Exceptions two and three frames down, caught two frames up; and calls on null.
        Shapes.mixI(catchTwoUp(0, h));
        Shapes.mixI(catchTwoUp(1, null));
        Shapes.mixI(catchTwoUp(4, h));
        ShapesCalls missing = null;
        Op noOp = null;
        Add noAdd = null;
        try {
            Shapes.mixI(missing.instanceWord(1));
        } catch (RuntimeException e) {
            Shapes.caught(e);
        }
        try {
            Shapes.mix(noOp.apply(1, 2));
        } catch (RuntimeException e) {
            Shapes.caught(e);
        }
        try {
            Shapes.mixI(noAdd.viaPrivate(3));
        } catch (RuntimeException e) {
            Shapes.caught(e);
        }
        try {
            Shapes.mixI(missing.locked(3));
        } catch (RuntimeException e) {
            Shapes.caught(e);
        }
        // Down to the stack's limit: the frames are the interpreter's, so the depth is too.
        try {
            recurse(0, 1L, h);
        } catch (OutOfMemoryError e) {
            Shapes.mixI(reached);
        }
        // Objects made at every depth of a chain of calls.
        Node first = chain(40, new Node(null, 7));
        int count = 0;
        long sum = 0;
        for (Node n = first; n != null; n = n.next) {
            count++;
            sum = sum * 31 + n.value + n.data[1];
        }
        Shapes.mixI(count);
        Shapes.mix(sum);
    }
}
