package vorn.engine;

// Small programs for the engine benchmark: method calls, array loops, string building.
public class Bench {
    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    public static int calls(int n) {
        return fib(n);
    }

    public static int sieve(int n) {
        boolean[] composite = new boolean[n + 1];
        int count = 0;
        for (int i = 2; i <= n; i++) {
            if (!composite[i]) {
                count++;
                for (int j = i + i; j <= n; j += i) composite[j] = true;
            }
        }
        return count;
    }

    // A growing character buffer, as a string builder keeps it.
    static final class Builder {
        char[] chars = new char[16];
        int length;

        Builder append(char c) {
            if (length == chars.length) {
                char[] bigger = new char[chars.length * 2];
                for (int k = 0; k < length; k++) bigger[k] = chars[k];
                chars = bigger;
            }
            chars[length++] = c;
            return this;
        }

        Builder append(int v) {
            if (v < 0) {
                append('-');
                v = -v;
            }
            if (v >= 10) append(v / 10);
            return append((char) ('0' + v % 10));
        }
    }

    public static int strings(int n) {
        int total = 0;
        for (int k = 0; k < n; k++) {
            Builder b = new Builder();
            for (int j = 0; j < 20; j++) b.append(j * k).append(',');
            total += b.length;
        }
        return total;
    }
}
