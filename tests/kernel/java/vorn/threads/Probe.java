package vorn.threads;

// What the thread tests ask the kernel directly.
public final class Probe {
    private Probe() {
    }

    // Sets the yield-request word, as the time-slice timer does: the next poll is a scheduling point.
    public static native void requestYield();

    // The current thread's effective priority (raised by priority inheritance).
    public static native int effectivePriority();

    // 0 unlocked, 1 thin (a thread), 2 a monitor; +4 when the state lives in the lock table.
    public static native int lockState(Object o);

    public static native int lockWord(Object o);

    // How often the current thread holds the object's lock.
    public static native int depth(Object o);

    // The object's monitor is owned by nobody and nobody waits.
    public static native boolean monitorFree(Object o);

    // The length of the current thread's stack array.
    public static native int stackLength();

    public static native long wakeUpOf(Thread t);

    // Waits on the VM thread itself (no scheduling point) until the thread sleeps and the time it is
    // to wake at has passed; false when that did not come within a bounded time.
    public static native boolean awaitWakeUpPassed(Thread t);

    public static native Object interfacesOf(Class c);

    // Counts the calls within this test program (across VM runs).
    public static native int runCount();

    // Whether the current thread's NativeEvent scratch array is locked and the record's scratch word
    // names it.
    public static native boolean scratchPinned();

    public static native int registeredThreads();

    // The monotonic clock in ms (the tests' injected clock when they installed one).
    public static native long clockMs();

    // Time passing while Java code runs: the injected clock moves on by 1 ms, and every 10 ms the
    // yield is requested, as the slice timer would. Nothing without an injected clock.
    public static native void tick();

    // A registration was released: the value adds to what the test reads.
    public static native void released(int value);
}
