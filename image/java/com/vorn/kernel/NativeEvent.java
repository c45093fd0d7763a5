package com.vorn.kernel;

// What a Java thread waits on while native work completes elsewhere: every thread owns at most
// one, made on first use; the blocking natives keep their wait record in it (kernel/native_wait.h).
// Made as a locked object, so other threads may signal it while the collector runs.
public class NativeEvent {
    NativeEvent nextWaited;
    NativeEvent previousWaited;
    byte waiting;
    byte signalled;
    byte inList;
    byte spare;
    Monitor monitor;
    VmThread owner;
    int value;
    int recordState;
    int releaseCallback;
    int cancelCallback;
    int timeout;
    int scratch;              // the word of scratchArray: other threads read it, the collector does not
    byte[] scratchArray;

    NativeEvent() {
    }

    // The current thread's event (made when it has none).
    public static native NativeEvent forCurrentThread();

    // A new event that belongs to no thread (the run-state event).
    public static native NativeEvent create();

    public final native void signal();

    public final int value() {
        return value;
    }

    // Waits until the event is signalled or the time (microseconds, 0 = no limit) has passed; the
    // result is the signalled flag, which is cleared. A second waiter is refused with Error.
    public final boolean await(long micros) {
        Monitor m = monitor;
        Monitor.enter(m);
        if (waiting != 0) {
            Monitor.exit(m);
            throw new Error();
        }
        int count = waitBegin(micros);
        if (count >= 0) {
            while (!Monitor.reacquire(m)) {
            }
            Monitor.waitEnd(m, count);
        }
        boolean signalled = waitEnd();
        Monitor.exit(m);
        return signalled;
    }

    // Marks the event waited on; unless it is signalled already, puts it on the scheduler's list and
    // waits on its monitor (the result as Monitor.waitBegin; -2 when no wait was needed).
    private native int waitBegin(long micros);

    // Off the list; the signalled flag, cleared.
    private native boolean waitEnd();

    // The step of a blocking native's caller: true while the native must be called (again).
    //   int result = -1;
    //   while (NativeEvent.asyncNativeStep()) result = someNative(...);
    public static boolean asyncNativeStep() {
        NativeEvent e = forCurrentThread();
        int step = e.stepBegin();
        if (step == 2) {
            e.stepWaited(e.await(e.stepTimeout()));
            return true;
        }
        return step != 0;
    }

    // 0 done, 1 call the native, 2 wait first (stepTimeout, then stepWaited).
    private native int stepBegin();

    private native long stepTimeout();

    private native void stepWaited(boolean signalled);
}
