package vorn.threads;

import com.vorn.kernel.NativeEvent;

// Blocking natives as the class library calls them: in a loop on the step of the thread's
// NativeEvent.
public class Waits {
    // Asks to wait with the time-out (ms) on its first entry; afterwards returns the state it was
    // called again with (3 signalled, 4 timed out).
    static native int blockingNative(int timeoutMs);

    // The waiter registry on one name: 1 go ahead, 2 called again after the first thread removed
    // its entry.
    static native int registryEnter();

    static native void registryLeave();

    // Asks to wait with a cancel callback; the Java side then abandons it with an exception.
    static native int abandonedNative();

    // What VornKNI_CurrentNativeState gives a thread that never had a NativeEvent: 0 when it made
    // the thread's own event and gives the same one again, else the number of the failed check.
    static native int nativeStateOnFirstUse();

    static int state;
    static int abandonedResult;
    static int nativeStateResult;

    // A new thread's native state, made by its first native.
    public static int nativeStateMadeForANewThread() throws InterruptedException {
        nativeStateResult = -1;
        Thread t = new Thread() {
            public void run() {
                nativeStateResult = nativeStateOnFirstUse();
            }
        };
        t.start();
        t.join();
        return nativeStateResult;
    }

    public static void callBlocking(final int timeoutMs) {
        int r = -1;
        while (NativeEvent.asyncNativeStep()) {
            r = blockingNative(timeoutMs);
        }
        state = r;
    }

    // A thread that calls the blocking native (and ends with its state in `state`).
    public static void startBlockingCaller(final int timeoutMs) {
        state = 0;
        new Thread() {
            public void run() {
                callBlocking(timeoutMs);
            }
        }.start();
    }

    static int[] results = new int[2];

    public static int registryQueues() throws InterruptedException {
        Log.clear();
        final Thread first = new Thread() {
            public void run() {
                int r = -1;
                while (NativeEvent.asyncNativeStep()) r = registryEnter();
                results[0] = r;
                Log.record(1);
                Log.sleep(3);
                Log.record(2);
                registryLeave();
            }
        };
        final Thread second = new Thread() {
            public void run() {
                int r = -1;
                while (NativeEvent.asyncNativeStep()) r = registryEnter();
                results[1] = r;
                Log.record(3);
            }
        };
        first.start();
        second.start();
        first.join();
        second.join();
        if (results[0] != 1 || results[1] != 2) return 1;
        if (Log.count != 3 || Log.entries[0] != 1 || Log.entries[1] != 2 || Log.entries[2] != 3) return 2;
        return 0;
    }

    // An exception that leaves the caller of a waiting native cancels the native's wait.
    public static int abandoned() {
        return abandonedBy(0);
    }

    // The wait abandoned by an exception the Java code throws (0), by the allocator's
    // OutOfMemoryError (1) or by a stack overflow (2): 0 when the exception came, else 1.
    public static int abandonedBy(int how) {
        try {
            while (NativeEvent.asyncNativeStep()) {
                abandonedResult = abandonedNative();
                if (abandonedResult == -100) {
                    if (how == 1) {
                        // More than the low-memory region holds: no collection or new chunk helps.
                        abandonedResult = new byte[1 << 30].length;
                    } else if (how == 2) {
                        abandonedResult = deep(0);
                    }
                    throw new IllegalStateException();
                }
            }
            return 1;
        } catch (IllegalStateException e) {
            return how == 0 ? 0 : 1;
        } catch (OutOfMemoryError e) {
            return how != 0 ? 0 : 1;
        }
    }

    static int deep(int n) {
        return deep(n + 1) + 1;
    }

    public static boolean scratchPinned() {
        NativeEvent.forCurrentThread();
        return Probe.scratchPinned();
    }
}
