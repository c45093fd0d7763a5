package com.vorn.kernel;

// The ring of 256 input codes (255 usable) that the main window and the orientation native post
// into from their threads and the Java event loop reads. The ring array is locked, and posts
// reach it through its address word, so they never touch a reference the collector is walking.
public final class InputEventQueue extends NativeEvent {
    int[] ring;
    int ringAddress;
    int writeIndex;
    int readIndex;

    private InputEventQueue() {
    }

    public static native InputEventQueue create();

    // Posts a code: lost when the ring is full; the event is signalled when the ring was empty.
    public final native void put(int code);

    // The number of codes waiting.
    public final native int available();

    // The oldest code; 0 when none waits.
    public final native int take();

    // Where VornVM_postInputEvent delivers: the default queue, and the queues by kind (codes of kind
    // 8 go to the queue of their top four bits when one is set). Null unregisters.
    public static native void setDefault(InputEventQueue queue);

    public static native void setForKind(int kind, InputEventQueue queue);
}
