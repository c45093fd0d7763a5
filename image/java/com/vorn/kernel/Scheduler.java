package com.vorn.kernel;

// The Java side of the thread scheduler (kernel/threads.h): the operations of java/lang/Thread and
// the entry of every new thread. Natives that block return to the engine, which switches threads
// when they return; what a thread does after it runs again is written here, after the call.
public final class Scheduler {
    // The longest time in milliseconds whose microseconds fit in a long.
    public static final long MAX_MILLIS = 9223372036854775L;

    private Scheduler() {
    }

    // The first frame of every thread: its Thread's run, then the end. An exception that run lets
    // escape ends the thread (its stack trace is printed when the class library can).
    static void threadEntry() {
        try {
            currentThread().run();
        } catch (Throwable t) {
            uncaught(t);
        }
        endThread();
    }

    public static native Thread currentThread();

    // Makes the thread's VmThread and registers it (java/lang/Error when the table is full).
    public static native void newThread(Thread t, Runnable target, String name);

    // IllegalThreadStateException unless the thread is new; gives way to it.
    public static native void start(Thread t);

    public static native boolean isAlive(Thread t);

    public static native int activeCount();

    // IllegalArgumentException outside 1 to 10.
    public static native void setPriority(Thread t, int priority);

    public static native int getPriority(Thread t);

    public static native String getName(Thread t);

    public static native void interrupt(Thread t);

    // Tests and clears the current thread's interrupted byte (and leaves any interruptible wait).
    public static native boolean interrupted();

    public static native void yieldNow();

    public static void sleep(long millis) throws InterruptedException {
        if (millis < 0) {
            throw new IllegalArgumentException();
        }
        if (millis > MAX_MILLIS) {
            millis = MAX_MILLIS;
        }
        sleepMicros(millis * 1000);
        if (interrupted()) {
            throw new InterruptedException();
        }
    }

    private static native void sleepMicros(long micros);

    public static void join(Thread t, long millis, int nanos) throws InterruptedException {
        if (millis < 0 || nanos < 0 || nanos > 999999) {
            throw new IllegalArgumentException();
        }
        if (isAlive(t)) {
            Monitor m = ownMonitor(t);
            Monitor.enter(m);
            if (isAlive(t)) {
                if (millis > MAX_MILLIS) {
                    millis = MAX_MILLIS;
                }
                long micros = millis * 1000 + nanos / 1000;
                if (micros < 0) {
                    micros = 0x7fffffffffffffffL;
                }
                Monitor.awaitMonitor(m, micros, true);
            }
            Monitor.exit(m);
        }
        if (interrupted()) {
            throw new InterruptedException();
        }
    }

    // Object.wait (Monitor.waitOn).
    public static void waitOn(Object o, long millis, int nanos) throws InterruptedException {
        Monitor.waitOn(o, millis, nanos);
    }

    // The thread's own monitor, made when it has none.
    private static native Monitor ownMonitor(Thread t);

    // Ends the current thread; never returns.
    private static native void endThread();

    // The serial number of the newest thread made so far; threads made later have higher ones.
    public static native int newestThreadSerial();

    // The threads made after the one with this serial number, up to the newest, never run again
    // (one that owns a monitor runs until it has left them all); the calling thread too when it
    // is one of them.
    public static native void retireThreadsMadeAfter(int serial);

    private static native void uncaught(Throwable t);
}
