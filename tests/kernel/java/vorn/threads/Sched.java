package vorn.threads;

// The scheduler, seen from Java threads. Each check returns its own number on failure, 0 when all
// pass.
public class Sched {
    // Records its id and asks for a scheduling point, rounds times; never blocks.
    static class Spinner extends Thread {
        final int id;
        final int rounds;

        Spinner(int id, int rounds) {
            this.id = id;
            this.rounds = rounds;
        }

        public void run() {
            for (int i = 0; i < rounds; i++) {
                Log.record(id);
                Probe.requestYield();
            }
        }
    }

    // Two threads of priority 5 that never block: each passes 10 scheduling points and gives way at
    // the 11th, so their records alternate in runs of 11 (the last two runs are what is left).
    public static int rotation() throws InterruptedException {
        Log.clear();
        final Spinner a = new Spinner(1, 40);
        final Spinner b = new Spinner(2, 40);
        Log.controlled(new Runnable() {
            public void run() {
                a.start();
                b.start();
                Log.join(a);
                Log.join(b);
            }
        });
        if (Log.count != 80) return 1;
        int runs = 0;
        int previous = 0;
        int[] lengths = new int[16];
        for (int i = 0; i < Log.count;) {
            int id = Log.entries[i];
            if (id == previous) return 2;
            int n = 0;
            while (i < Log.count && Log.entries[i] == id) {
                i++;
                n++;
            }
            if (runs == lengths.length) return 3;
            lengths[runs++] = n;
            previous = id;
        }
        if (runs != 8) return 4;
        for (int r = 0; r < runs - 2; r++) {
            if (lengths[r] != 11) return 10 + r;
        }
        return 0;
    }

    // A thread of priority 6 runs until it blocks; one of 5 runs only then.
    public static int higherRunsUntilItBlocks() throws InterruptedException {
        Log.clear();
        final Spinner low = new Spinner(1, 20);
        final Thread high = new Thread() {
            public void run() {
                for (int i = 0; i < 30; i++) {
                    Log.record(2);
                    Probe.requestYield();
                }
                Log.sleep(1);
            }
        };
        high.setPriority(6);
        Log.controlled(new Runnable() {
            public void run() {
                low.start();
                high.start();
                Log.join(low);
                Log.join(high);
            }
        });
        if (Log.count != 50) return 1;
        for (int i = 0; i < 30; i++) {
            if (Log.entries[i] != 2) return 2;
        }
        if (Log.entries[30] != 1) return 3;
        return 0;
    }

    // Starts threads that sleep for the given times (they run at once and sleep; the caller goes on).
    public static void startSleepers(int first, int second) {
        sleeper(first).start();
        sleeper(second).start();
    }

    static Thread sleeper(final int ms) {
        return new Thread() {
            public void run() {
                Log.sleep(ms);
            }
        };
    }

    public static int argumentsAndStates() throws InterruptedException {
        try {
            Thread.sleep(-1);
            return 1;
        } catch (IllegalArgumentException e) {
        }
        Thread t = new Thread();
        t.start();
        try {
            t.start();
            return 2;
        } catch (IllegalThreadStateException e) {
        }
        try {
            t.setPriority(11);
            return 3;
        } catch (IllegalArgumentException e) {
        }
        try {
            t.setPriority(0);
            return 4;
        } catch (IllegalArgumentException e) {
        }
        Thread u = new Thread();
        if (u.isAlive()) return 5;
        t.join();
        if (t.isAlive()) return 7;
        // The largest sleep: its wake-up saturates; an interrupt ends it.
        final int[] outcome = new int[1];
        Thread sleeper = new Thread() {
            public void run() {
                try {
                    Thread.sleep(Long.MAX_VALUE);
                    outcome[0] = 1;
                } catch (InterruptedException e) {
                    outcome[0] = 2;
                }
            }
        };
        sleeper.start();
        if (!sleeper.isAlive()) return 8;
        if (Probe.wakeUpOf(sleeper) != Long.MAX_VALUE) return 9;
        sleeper.interrupt();
        sleeper.join();
        if (outcome[0] != 2) return 10;
        // An interrupt before a sleep: the sleep throws at once, and the byte is cleared.
        Thread.currentThread().interrupt();
        try {
            Thread.sleep(100000);
            return 11;
        } catch (InterruptedException e) {
        }
        Thread.sleep(0);
        return 0;
    }

    public static int tableOf64() {
        Thread[] made = new Thread[64];
        for (int i = 0; i < made.length; i++) {
            made[i] = new Thread();
        }
        if (Probe.registeredThreads() != 64) return 1;
        try {
            new Thread();
            return 2;
        } catch (Error e) {
            if (e.getClass() != Error.class) return 3;
        }
        if (Thread.activeCount() != 0) return 4;
        return 0;
    }

    static int[] sizes = new int[16];
    static int sizeCount;

    static int grow(int depth, Object keep) {
        int length = Probe.stackLength();
        if (sizeCount == 0 || sizes[sizeCount - 1] != length) sizes[sizeCount++] = length;
        return grow(depth + 1, keep) + 1;
    }

    // A Java thread's stack grows by 2048 bytes at a time from 22000 up to 32768.
    public static int stackGrowth() throws InterruptedException {
        sizeCount = 0;
        final int[] result = new int[1];
        Thread t = new Thread() {
            public void run() {
                Object keep = new int[] {7};
                try {
                    grow(0, keep);
                } catch (OutOfMemoryError e) {
                    result[0] = ((int[]) keep)[0];
                }
            }
        };
        t.start();
        t.join();
        if (result[0] != 7) return 1;
        int[] expected = {22000, 24048, 26096, 28144, 30192, 32240, 32768};
        if (sizeCount != expected.length) return 2;
        for (int i = 0; i < expected.length; i++) {
            if (sizes[i] != expected[i]) return 10 + i;
        }
        return 0;
    }

    static final RuntimeException THROWN = new RuntimeException();

    // A yield requested just before a throw is served before the handler runs: a thread of higher
    // priority whose sleep ended meanwhile runs first.
    public static int yieldBeforeHandler() throws InterruptedException {
        Log.clear();
        highNeverDue = false;
        final Thread high = new Thread() {
            public void run() {
                Log.sleep(1);
                Log.record(3);
            }
        };
        high.setPriority(6);
        final Thread low = new Thread() {
            public void run() {
                Log.record(1);
                if (!Probe.awaitWakeUpPassed(high)) {
                    highNeverDue = true;
                }
                Probe.requestYield();
                try {
                    throw THROWN;
                } catch (RuntimeException e) {
                    // No call before the record: a call would poll.
                    Log.entries[Log.count++] = 2;
                }
            }
        };
        Log.controlled(new Runnable() {
            public void run() {
                high.start();
                low.start();
                Log.join(high);
                Log.join(low);
            }
        });
        if (highNeverDue) return 3;
        if (Log.count != 3) return 1;
        if (Log.entries[0] != 1 || Log.entries[1] != 3 || Log.entries[2] != 2) return 2;
        return 0;
    }

    private static boolean highNeverDue;

    // The names and priorities of threads.
    public static int namesAndPriorities() {
        Thread named = new Thread(null, "worker");
        if (!"worker".equals(named.getName())) return 1;
        if (named.getPriority() != Thread.NORM_PRIORITY) return 2;
        Thread plain = new Thread();
        if (!plain.getName().startsWith("Thread-")) return 3;
        if (Thread.currentThread() == null) return 4;
        return 0;
    }
}
