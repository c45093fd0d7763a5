package com.vorn.kernel;

// Objects watched without being kept alive. When a collection finds watched objects dead, it drops
// them and wakes the first thread waiting on the record (Object.wait on it), which may then see
// what is left. A thread that serves an object (a Timer's thread) waits on such a record and ends
// once the object it serves is gone. The records are the run's: the VM stop gives them back.
public class WatchRecord {
    private int record;       // the kernel's record (low memory), made by the constructor

    protected WatchRecord() {
        attach();
    }

    // Makes the kernel's record with this object as its owner; OutOfMemoryError when it cannot.
    private native void attach();

    // Watches the object (not null), without keeping it alive; OutOfMemoryError when the list
    // cannot grow.
    public final native void watch(Object o);

    // The watched objects still alive at the last collection (or since they were watched).
    public final native int watchedCount();

    // The watched objects dropped since the record was made.
    public final native int droppedCount();
}
