package vorn.test;

// Methods whose signatures take every encoding: short forms, escapes in low and high nibbles,
// long streams.
public class Signatures {
    public void none() {
    }

    public int intToInt(int a) {
        return a;
    }

    public int twoInts(int a, int b) {
        return a + b;
    }

    public void escapeLow(Mixed m) {
    }

    public void escapeHigh(int a, Mixed m) {
    }

    public Mixed returnsClass(long j, double d, String s, char[] cs, Object o, byte[] bs) {
        return null;
    }

    public Mixed[] arrays(Mixed[][] grid, int[][] ints) {
        return null;
    }

    public void nameOfExactly128BytesAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxyzAbcdefghijklmnopqrstuvwxy0123() {
    }
}
