package com.vorn.kernel;

// Something the class library holds for the running main task outside the Java heap (an upcall
// queue, a native registration) that must be given back when the task is stopped, also when the
// Java code that would give it back never runs again (a thread ended the VM with Runtime.exit).
// Registered with MainTask.register; release runs on the VM thread when the VM stops.
public interface Registration {
    void release();
}
