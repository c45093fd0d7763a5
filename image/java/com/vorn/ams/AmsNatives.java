package com.vorn.ams;

// The application manager's natives: its upcall queue (install requests from a second instance
// and run-state changes, event type 210) and the browser. (The launcher's menu natives are the
// Manager's.)
public final class AmsNatives {
    private AmsNatives() {
    }

    // False when the queue cannot be created.
    public static native boolean createUpcallQueue();

    public static native boolean freeUpcallQueue();

    // Opens the device's browser.
    public static native void launchBrowser();
}
