package vorn.threads;

// The thread benchmark's Java programs (tests/kernel/threads_bench.cpp). Each returns a count that
// the benchmark checks.
public class Bench {
    // Two threads of equal priority hand the VM thread to each other with Thread.yield: 2n switches.
    public static int switches(final int n) throws InterruptedException {
        final int[] count = new int[1];
        Thread[] pair = new Thread[2];
        for (int p = 0; p < 2; p++) {
            pair[p] = new Thread() {
                public void run() {
                    for (int i = 0; i < n; i++) {
                        count[0]++;
                        Thread.yield();
                    }
                }
            };
        }
        pair[0].start();
        pair[1].start();
        pair[0].join();
        pair[1].join();
        return count[0];
    }

    static int counter;

    // n entries and exits of a lock no other thread wants (a thin lock).
    public static int uncontended(int n) {
        Object o = new Object();
        for (int i = 0; i < n; i++) {
            synchronized (o) {
                counter++;
            }
        }
        return n;
    }

    // The same on a lock that has a monitor already (it was entered recursively once).
    public static int uncontendedMonitor(int n) {
        Object o = new Object();
        synchronized (o) {
            synchronized (o) {
                counter++;
            }
        }
        for (int i = 0; i < n; i++) {
            synchronized (o) {
                counter++;
            }
        }
        return n;
    }

    // Two threads take turns on one monitor: n rounds of wait and notify each.
    public static int contended(int n) throws InterruptedException {
        return Workloads.pingPong(n);
    }

    static final class Token {
        int holder;
        int hops;
    }

    // 64 threads pass a token round a ring (each waits on its own lock), n times round.
    public static int ring(final int laps) throws InterruptedException {
        final int size = 64;
        final Object[] locks = new Object[size];
        for (int i = 0; i < size; i++) locks[i] = new Object();
        final Token token = new Token();
        Thread[] threads = new Thread[size];
        for (int t = 0; t < size; t++) {
            final int me = t;
            threads[t] = new Thread() {
                public void run() {
                    Object mine = locks[me];
                    Object next = locks[(me + 1) % size];
                    try {
                        for (int lap = 0; lap < laps; lap++) {
                            synchronized (mine) {
                                while (token.holder != me) mine.wait();
                            }
                            synchronized (next) {
                                token.hops++;
                                token.holder = (me + 1) % size;
                                next.notify();
                            }
                        }
                    } catch (InterruptedException e) {
                    }
                }
            };
        }
        for (int t = 0; t < size; t++) threads[t].start();
        for (int t = 0; t < size; t++) threads[t].join();
        return token.hops;
    }
}
