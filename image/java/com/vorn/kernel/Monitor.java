package com.vorn.kernel;

// A monitor: the lock state of an object that was entered recursively, contended or waited on,
// and the raw monitors that the kernel waits on itself (a thread's own monitor, a NativeEvent's).
// Its fields belong to the monitor code (kernel/monitors.h); Java code uses the operations below,
// each of which may switch threads when it returns.
public final class Monitor {
    byte flags;               // bit 0 boosted, bit 3 owned
    byte spare;
    char count;               // entries beyond the first
    VmThread owner;
    VmThread waitSet;
    VmThread entryQueue;
    Monitor nextOwned;

    Monitor() {
    }

    // The object's monitor (made when the object has none); IllegalMonitorStateException unless
    // the current thread holds the object's lock.
    static native Monitor of(Object o);

    static native void enter(Monitor m);

    static native void exit(Monitor m);

    // Releases the monitor and waits on it; the result is the recursion count to give back to
    // waitEnd, or -1 when the thread was interrupted already (nothing waited, nothing released).
    static native int waitBegin(Monitor m, long micros, boolean interruptible);

    // After the wait: true when the thread owns the monitor again; false when it must wait in the
    // entry queue first (call again when it runs).
    static native boolean reacquire(Monitor m);

    static native void waitEnd(Monitor m, int count);

    static native void notifyOne(Monitor m);

    static native void notifyEvery(Monitor m);

    // Object.wait: a negative time is refused, the time is capped, the lock must be held; the
    // interrupted byte becomes InterruptedException once the monitor is owned again.
    static void waitOn(Object o, long millis, int nanos) throws InterruptedException {
        if (millis < 0 || nanos < 0 || nanos > 999999) {
            throw new IllegalArgumentException();
        }
        Monitor m = of(o);
        if (millis > Scheduler.MAX_MILLIS) {
            millis = Scheduler.MAX_MILLIS;
        }
        long micros = millis * 1000 + nanos / 1000;
        if (micros < 0) {
            micros = 0x7fffffffffffffffL;
        }
        awaitMonitor(m, micros, true);
        if (Scheduler.interrupted()) {
            throw new InterruptedException();
        }
    }

    // Waits on a monitor the current thread owns and owns it again afterwards, with its count.
    static void awaitMonitor(Monitor m, long micros, boolean interruptible) {
        int count = waitBegin(m, micros, interruptible);
        if (count >= 0) {
            while (!reacquire(m)) {
            }
            waitEnd(m, count);
        }
    }
}
