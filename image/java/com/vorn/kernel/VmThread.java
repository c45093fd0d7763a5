package com.vorn.kernel;

// The kernel's record of a thread: one per Java thread, one for the primordial thread (the VM
// thread's own native context) and one that only heads the scheduler's queues. The scheduler and
// the monitors read and write these fields from native code (kernel/threads.h), which fixes their
// order; Java code only reads the thread and the target.
public final class VmThread {
    int stackTop;             // just above the stack's last byte
    int stackMark;
    int savedStackPointer;    // the switched-out context (ten words on the thread's stack)
    int stackMark2;
    int stackBase;            // 552 bytes above the stack array's first element
    byte[] stack;             // null for the primordial thread's native stack
    int nativeContext;        // the thread's native-call context
    Thread thread;
    Runnable target;          // the Thread itself when it was made without one
    Monitor ownMonitor;       // joiners wait on it
    String name;
    int basePriority;
    int priority;             // effective: raised by priority inheritance
    int priorityCopy;
    int serial;
    int state;                // 0 new, 1 started, 2 blocked, 3 running, 4 ended, 5 runnable
    int reserved;
    long wakeUp;              // microseconds
    long cpuTime;             // microseconds
    byte inRunQueue;
    byte inTimerQueue;
    byte interrupted;
    byte interruptible;
    byte inherited;
    byte schedulingCount;
    int tableIndex;
    VmThread parent;
    VmThread timerNext;
    VmThread timerPrevious;
    VmThread runNext;
    VmThread runPrevious;
    VmThread nextWaiting;
    VmThread nextEntering;
    Monitor enteringMonitor;
    Monitor waitingMonitor;
    Monitor firstOwned;
    int contextWord;
    byte stamp;
    int stubStackPosition;
    NativeEvent nativeEvent;
    Object pending;           // a reference that waits with the switched-out thread

    private VmThread() {
    }
}
