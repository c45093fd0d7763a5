package vorn.threads;

// Lock words, monitors, wait and notify. Each check returns its own number on failure, 0 when all
// pass.
public class Sync implements Runnable {
    public void run() {
    }

    public static int lockWords() throws InterruptedException {
        Object o = new Object();
        if (Probe.lockState(o) != 0) return 1;
        synchronized (o) {
            if (Probe.lockState(o) != 1) return 2;
            synchronized (o) {
                // Entered twice: a monitor now, owned twice.
                if (Probe.lockState(o) != 2 || Probe.depth(o) != 2) return 3;
            }
            if (Probe.depth(o) != 1) return 4;
        }
        if (Probe.depth(o) != 0 || !Probe.monitorFree(o)) return 5;
        // A thin lock has no waiters: notify does nothing and keeps it thin.
        Object p = new Object();
        synchronized (p) {
            p.notify();
            p.notifyAll();
            if (Probe.lockState(p) != 1) return 6;
        }
        // An empty wait set: nothing happens.
        synchronized (o) {
            o.notify();
            o.notifyAll();
        }
        try {
            o.notify();
            return 7;
        } catch (IllegalMonitorStateException e) {
        }
        try {
            o.wait();
            return 8;
        } catch (IllegalMonitorStateException e) {
        }
        try {
            o.wait(-1);
            return 9;
        } catch (IllegalArgumentException e) {
        }
        try {
            synchronized (o) {
                o.wait(0, 1000000);
            }
            return 10;
        } catch (IllegalArgumentException e) {
        }
        // A wait of 1 ms with no notify comes back owning the monitor as often as before.
        synchronized (o) {
            synchronized (o) {
                o.wait(1);
                if (Probe.depth(o) != 2) return 11;
            }
        }
        if (Probe.depth(o) != 0) return 12;
        // An image String keeps its lock state in the lock table.
        String s = "a literal of the image";
        synchronized (s) {
            if (Probe.lockState(s) != 5 || Probe.depth(s) != 1) return 13;
            synchronized (s) {
                if (Probe.lockState(s) != 6 || Probe.depth(s) != 2) return 14;
            }
        }
        if (Probe.depth(s) != 0) return 15;
        return 0;
    }

    // Two constant arrays of the image (the interface lists of two classes) share lock-table entry
    // 0: holding one holds the other, and a thread that enters the other waits.
    public static int constantArraysShareEntryZero() throws InterruptedException {
        final Object a = Probe.interfacesOf(Thread.class);
        final Object b = Probe.interfacesOf(Sync.class);
        if (a == null || b == null || a == b) return 1;
        if (Probe.lockWord(a) != 1 || Probe.lockWord(b) != 1) return 2;
        Log.clear();
        Thread other = new Thread() {
            public void run() {
                synchronized (b) {
                    Log.record(2);
                }
            }
        };
        synchronized (a) {
            if (Probe.depth(b) != 1) return 3;
            other.start();
            // The other thread ran and waits for entry 0.
            if (Log.count != 0) return 4;
            Log.record(1);
        }
        other.join();
        if (Log.count != 2 || Log.entries[0] != 1 || Log.entries[1] != 2) return 5;
        return 0;
    }

    static final Object LOCK = new Object();
    static int ownerWhileHolding;
    static int ownerAfter;

    // A priority-3 owner that blocks a priority-8 thread runs at 8 until it releases, then at 3.
    public static int priorityInheritance() throws InterruptedException {
        ownerWhileHolding = 0;
        ownerAfter = 0;
        Log.clear();
        final Thread owner = new Thread() {
            public void run() {
                synchronized (LOCK) {
                    Log.record(1);
                    // Held until the waiter's priority reaches this thread (bounded: ten seconds).
                    for (int i = 0; i < 10000 && Probe.effectivePriority() != 8; i++) Log.sleep(1);
                    ownerWhileHolding = Probe.effectivePriority();
                }
                ownerAfter = Probe.effectivePriority();
            }
        };
        owner.setPriority(3);
        final Thread high = new Thread() {
            public void run() {
                synchronized (LOCK) {
                    Log.record(2);
                }
            }
        };
        high.setPriority(8);
        Log.controlled(new Runnable() {
            public void run() {
                owner.start();
                // The owner holds the lock before the waiter starts (bounded: ten seconds).
                for (int i = 0; i < 10000 && Log.count == 0; i++) Log.sleep(1);
                high.start();
                Log.join(high);
                Log.join(owner);
            }
        });
        if (Log.count != 2 || Log.entries[0] != 1 || Log.entries[1] != 2) return 1;
        if (ownerWhileHolding != 8) return 2;
        if (ownerAfter != 3) return 3;
        return 0;
    }

    static int stage;

    // An interrupt that reaches a thread while it waits to enter the monitor again after wait: the
    // wait still returns with the monitor owned, then throws InterruptedException.
    public static int interruptWhileReentering() throws InterruptedException {
        final Object m = new Object();
        final int[] outcome = new int[1];
        stage = 0;
        final Thread waiter = new Thread() {
            public void run() {
                synchronized (m) {
                    stage = 1;
                    try {
                        m.wait();
                        outcome[0] = 1;
                    } catch (InterruptedException e) {
                        outcome[0] = Probe.depth(m) == 1 ? 2 : 3;
                    }
                }
            }
        };
        waiter.start();
        if (stage != 1) return 1;
        synchronized (m) {
            m.notify();
            // The waiter runs, finds the monitor held and queues to enter it.
            Log.sleep(2);
            waiter.interrupt();
            // Out of the queue by the interrupt, it runs and queues again.
            Log.sleep(2);
        }
        waiter.join();
        if (outcome[0] != 2) return 10 + outcome[0];
        return 0;
    }

    // An interrupted wait throws after the monitor is owned again, and clears the byte.
    public static int interruptedWait() throws InterruptedException {
        final Object m = new Object();
        final int[] outcome = new int[1];
        final Thread waiter = new Thread() {
            public void run() {
                synchronized (m) {
                    try {
                        m.wait(100000);
                        outcome[0] = 1;
                    } catch (InterruptedException e) {
                        outcome[0] = Probe.depth(m) == 1 ? 2 : 3;
                    }
                    // The interrupted byte was cleared: this sleep runs its time.
                    try {
                        Thread.sleep(1);
                    } catch (InterruptedException e) {
                        outcome[0] = 4;
                    }
                }
            }
        };
        waiter.start();
        waiter.interrupt();
        waiter.join();
        return outcome[0] == 2 ? 0 : 10 + outcome[0];
    }

    static final RuntimeException THROWN = new RuntimeException();

    static final class OuterLock {
        static synchronized void enter() {
            InnerLock.enter();
        }
    }

    static final class InnerLock {
        static synchronized void enter() {
            Log.record(1);
            Log.sleep(2);
            throw THROWN;
        }
    }

    // An exception leaves two synchronized methods: each release hands a monitor to a waiting thread
    // of higher priority, and both run before the handler.
    public static int releasesOnTheWayToAHandler() throws InterruptedException {
        Log.clear();
        final Thread low = new Thread() {
            public void run() {
                try {
                    OuterLock.enter();
                } catch (RuntimeException e) {
                    Log.entries[Log.count++] = 4;
                }
            }
        };
        final Thread inner = new Thread() {
            public void run() {
                synchronized (InnerLock.class) {
                    Log.record(2);
                }
            }
        };
        final Thread outer = new Thread() {
            public void run() {
                synchronized (OuterLock.class) {
                    Log.record(3);
                }
            }
        };
        inner.setPriority(8);
        outer.setPriority(8);
        Log.controlled(new Runnable() {
            public void run() {
                low.start();
                // Until low holds both locks: it records 1 inside them. A fixed sleep is not enough
                // on a busy machine, where inner could take its lock first.
                for (int i = 0; i < 10000 && Log.count == 0; i++) Log.sleep(1);
                inner.start();
                outer.start();
                Log.join(low);
                Log.join(inner);
                Log.join(outer);
            }
        });
        if (Log.count != 4) return 1;
        for (int i = 0; i < 4; i++) {
            if (Log.entries[i] != i + 1) return 10 + i;
        }
        return 0;
    }
}
