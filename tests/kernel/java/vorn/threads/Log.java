package vorn.threads;

// The order in which threads did things.
final class Log {
    static int[] entries = new int[4096];
    static int count;

    private Log() {
    }

    static void clear() {
        count = 0;
    }

    static void record(int id) {
        entries[count++] = id;
    }

    // Runs the body in a thread of priority 10, so that the threads it starts wait until it blocks,
    // and waits until it ends.
    static void controlled(Runnable body) throws InterruptedException {
        Thread c = new Thread(body);
        c.setPriority(10);
        c.start();
        c.join();
    }

    static void join(Thread t) {
        try {
            t.join();
        } catch (InterruptedException e) {
            throw new RuntimeException();
        }
    }

    static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            throw new RuntimeException();
        }
    }
}
