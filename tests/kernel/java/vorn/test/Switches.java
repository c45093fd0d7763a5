package vorn.test;

// Dense and sparse switches, wide locals and a long in a loop, for the branch layout of the code.
public class Switches {
    public static int dense(int k) {
        switch (k) {
            case 1: return 10;
            case 2: return 20;
            case 3: return 30;
            case 5: return 50;
            default: return -1;
        }
    }

    public static int sparse(int k) {
        int r = 0;
        while (k > 0) {
            switch (k) {
                case -100000: r += 1; break;
                case 7: r += 7; break;
                case 1000000: r += 3; break;
                default: r -= 1;
            }
            k--;
        }
        return r;
    }

    public static long wide(long seed) {
        long a0 = seed, a1 = a0 + 1, a2 = a1 + 1, a3 = a2 + 1, a4 = a3 + 1, a5 = a4 + 1, a6 = a5 + 1,
             a7 = a6 + 1, a8 = a7 + 1, a9 = a8 + 1;
        int x = 1000;
        x += 300;
        Object keep = null;
        for (int i = 0; i < 3; i++) {
            keep = new int[i];
        }
        return a9 + x + (keep == null ? 0 : 1);
    }
}
