package vorn.engine;

// Fields of every width, arrays of every element type, multi-dimensional arrays, statics, and
// a few allocations held across calls (the heap's debug mode moves them at every allocation).
public class Objects {
    byte b;
    char c;
    short s;
    int i;
    long l;
    float f;
    double d;
    Object ref;
    boolean z;

    static long staticLong = 0x123456789abcdefL;
    static Object staticRef;
    static byte staticByte = -3;

    static Objects chain(int n) {
        Objects head = null;
        for (int k = 0; k < n; k++) {
            Objects o = new Objects();
            o.i = k;
            o.ref = head;
            head = o;
        }
        return head;
    }

    public static int run() {
        Objects o = new Objects();
        o.b = (byte) 0x80;
        o.c = (char) 0xffff;
        o.s = (short) 0x8000;
        o.i = -5;
        o.l = 0x8000000000000001L;
        o.f = 1.25f;
        o.d = -2.5;
        o.z = true;
        if (o.b != -128 || o.c != 65535 || o.s != -32768 || o.i != -5) return 1;
        if (o.l != 0x8000000000000001L || o.f != 1.25f || o.d != -2.5 || !o.z) return 2;
        if (staticLong != 0x123456789abcdefL || staticByte != -3) return 3;
        staticRef = new int[5];
        byte[] bytes = new byte[4];
        bytes[0] = (byte) 200;
        char[] chars = new char[4];
        chars[1] = (char) 65000;
        short[] shorts = new short[3];
        shorts[2] = (short) 40000;
        long[] longs = new long[2];
        longs[1] = -1L;
        double[] doubles = new double[2];
        doubles[0] = 0.5;
        float[] floats = new float[2];
        floats[1] = -0.5f;
        boolean[] flags = new boolean[2];
        flags[1] = true;
        if (bytes[0] != -56 || chars[1] != 65000 || shorts[2] != -25536 || longs[1] != -1L) return 4;
        if (doubles[0] != 0.5 || floats[1] != -0.5f || !flags[1] || flags[0]) return 5;
        if (bytes.length != 4 || longs.length != 2) return 6;
        int[][] grid = new int[3][4];
        grid[2][3] = 7;
        if (grid.length != 3 || grid[1].length != 4 || grid[2][3] != 7) return 7;
        Object[][][] cube = new Object[2][3][];
        if (cube[1].length != 3 || cube[1][2] != null) return 8;
        try {
            int[][] bad = new int[2][-1];
            return 9 + bad.length;
        } catch (NegativeArraySizeException e) {
        }
        Objects list = chain(50);
        int sum = 0;
        for (Objects p = list; p != null; p = (Objects) p.ref) sum += p.i;
        if (sum != 50 * 49 / 2) return 10;
        if (((int[]) staticRef).length != 5) return 11;
        long x = o.l;
        long[] la = {x, x + 1};
        if (la[1] != 0x8000000000000002L) return 12;
        return 0;
    }
}
