package vorn.engine;

// Calls and returns between compiled methods, where compiled code makes them itself: recursion, a
// failed check caught two frames up, and threads that give way inside nested calls.
public class Calls {
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    public static int fibOf(int n) { return fib(n); }

    // Natives in a loop: String's length and charAt.
    static int sumChars(String s, int times) {
        int t = 0;
        for (int r = 0; r < times; r++) {
            for (int i = 0; i < s.length(); i++) t += s.charAt(i);
        }
        return t;
    }

    public static int chars(int times) { return sumChars("compiled code calls natives", times); }

    // A division by zero three frames below trace(), caught two frames up.
    static int inner(int d) { return 10 / d; }
    static int middle(int d) { return inner(d) + 1; }
    static Throwable caught;

    static int catcher(int d) {
        try {
            return middle(d) * 2;
        } catch (ArithmeticException e) {
            caught = e;
            return -1;
        }
    }

    public static Throwable trace() {
        caught = null;
        if (catcher(5) != 6) return null;
        return catcher(0) == -1 ? caught : null;
    }

    // Loops at the bottom of nested calls: the polls of their backward branches lie inside callees.
    static int nest(int depth, int n) {
        if (depth == 0) {
            int s = 0;
            for (int i = 0; i < n; i++) s += i ^ (s >>> 3);
            return s;
        }
        return nest(depth - 1, n) * 3 + depth;
    }

    static int work(int rounds, int salt) {
        int s = salt;
        for (int r = 0; r < rounds; r++) s = s * 31 + nest(6, 40 + (r & 7));
        return s;
    }

    static final class Worker implements Runnable {
        final int index;
        final int rounds;
        int result;

        Worker(int index, int rounds) {
            this.index = index;
            this.rounds = rounds;
        }

        public void run() { result = work(rounds, index); }
    }

    // Three threads of one priority doing the same work, started by a thread of a higher one so
    // that none runs before all are started: 0 when each got what the calling thread computes alone.
    public static int threads(final int rounds) {
        final Worker[] workers = new Worker[3];
        Thread starter = new Thread(new Runnable() {
            public void run() {
                Thread[] threads = new Thread[workers.length];
                for (int i = 0; i < workers.length; i++) {
                    workers[i] = new Worker(i, rounds);
                    threads[i] = new Thread(workers[i]);
                    threads[i].setPriority(Thread.NORM_PRIORITY);
                    threads[i].start();
                }
                try {
                    for (int i = 0; i < threads.length; i++) threads[i].join();
                } catch (InterruptedException e) {
                    workers[0] = null;
                }
            }
        });
        starter.setPriority(Thread.MAX_PRIORITY);
        starter.start();
        try {
            starter.join();
        } catch (InterruptedException e) {
            return 100;
        }
        for (int i = 0; i < workers.length; i++) {
            if (workers[i] == null || workers[i].result != work(rounds, i)) return i + 1;
        }
        return 0;
    }
}
