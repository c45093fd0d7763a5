package vorn.threads;

// Producer and consumer, a monitor ping-pong and a barrier: the same results with the heap's
// debug mode (a collection and a compaction at every allocation) as without. The threads recurse
// now and then, so their stacks grow (and move to larger arrays) while others wait.
public class Workloads {
    // Deep enough to make the stack grow (a larger array takes its place).
    static int depthSum(int n) {
        if (n == 0) return 0;
        return n + depthSum(n - 1);
    }

    static final class Buffer {
        final Object[] slots = new Object[4];
        int head;
        int count;

        synchronized void put(Object item) throws InterruptedException {
            while (count == slots.length) wait();
            slots[(head + count) % slots.length] = item;
            count++;
            notifyAll();
        }

        synchronized Object take() throws InterruptedException {
            while (count == 0) wait();
            Object item = slots[head];
            slots[head] = null;
            head = (head + 1) % slots.length;
            count--;
            notifyAll();
            return item;
        }
    }

    static long consumed;

    // The sum of 1..items, carried as int[] objects through a buffer of 4.
    public static long producerConsumer(final int items) throws InterruptedException {
        final Buffer buffer = new Buffer();
        consumed = 0;
        Thread producer = new Thread() {
            public void run() {
                try {
                    for (int i = 1; i <= items; i++) {
                        if (i % 50 == 0) depthSum(300);
                        buffer.put(new int[] {i});
                    }
                    buffer.put(new int[] {-1});
                } catch (InterruptedException e) {
                }
            }
        };
        Thread consumer = new Thread() {
            public void run() {
                try {
                    for (;;) {
                        int[] item = (int[]) buffer.take();
                        if (item[0] < 0) break;
                        if (item[0] % 70 == 0) depthSum(250);
                        consumed += item[0];
                    }
                } catch (InterruptedException e) {
                }
            }
        };
        producer.start();
        consumer.start();
        producer.join();
        consumer.join();
        return consumed;
    }

    static final class Table {
        int turn;
        int hits;
    }

    // Two threads take turns on one monitor rounds times each: the count of turns taken.
    public static int pingPong(final int rounds) throws InterruptedException {
        final Table table = new Table();
        Thread[] players = new Thread[2];
        for (int p = 0; p < 2; p++) {
            final int me = p;
            players[p] = new Thread() {
                public void run() {
                    try {
                        for (int r = 0; r < rounds; r++) {
                            synchronized (table) {
                                while (table.turn != me) table.wait();
                                table.hits++;
                                table.turn = 1 - me;
                                table.notify();
                            }
                            if (r % 2000 == 0) depthSum(200 + me * 100);
                        }
                    } catch (InterruptedException e) {
                    }
                }
            };
        }
        players[0].start();
        players[1].start();
        players[0].join();
        players[1].join();
        return table.hits;
    }

    static final class Barrier {
        final int parties;
        int arrived;
        int generation;

        Barrier(int parties) {
            this.parties = parties;
        }

        synchronized void await() throws InterruptedException {
            int mine = generation;
            if (++arrived == parties) {
                arrived = 0;
                generation++;
                notifyAll();
                return;
            }
            while (generation == mine) wait();
        }
    }

    static int[] passes;

    // threads threads meet at a barrier rounds times; each round every thread adds its number and
    // the round to the total, which only the next round may see complete.
    public static long barrier(final int threads, final int rounds) throws InterruptedException {
        final Barrier barrier = new Barrier(threads);
        final long[] sums = new long[rounds];
        final int[] seen = new int[threads];
        Thread[] workers = new Thread[threads];
        for (int t = 0; t < threads; t++) {
            final int me = t;
            workers[t] = new Thread() {
                public void run() {
                    try {
                        for (int r = 0; r < rounds; r++) {
                            synchronized (sums) {
                                sums[r] += me + r;
                            }
                            barrier.await();
                            // Every thread of the round has added its share before any goes on.
                            if (sums[r] == (long) threads * (threads - 1) / 2 + (long) threads * r) seen[me]++;
                            if (r == me % rounds) depthSum(200);
                        }
                    } catch (InterruptedException e) {
                    }
                }
            };
        }
        for (int t = 0; t < threads; t++) workers[t].start();
        for (int t = 0; t < threads; t++) workers[t].join();
        long total = 0;
        for (int r = 0; r < rounds; r++) total += sums[r];
        for (int t = 0; t < threads; t++) {
            if (seen[t] != rounds) return -1 - t;
        }
        return total;
    }
}
