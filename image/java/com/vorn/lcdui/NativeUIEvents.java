package com.vorn.lcdui;

// The native-UI upcall events (type 600) of the form window and its widgets: the queue they
// arrive in, counted by its users, and the target and sub-code that every such event carries.
public final class NativeUIEvents {
    private NativeUIEvents() {
    }

    public static native void openQueue();

    public static native void closeQueue();

    // A sub-code of -1 registers no handler: nothing is posted then.
    public static native void setTarget(int subCode, int target);

    public static native void nop();
}
