package com.vorn.ams;

// The application manager's natives: its upcall queue (install requests from a second instance
// and run-state changes, event type 210), the launcher's soft-key menu layout, and the browser.
public final class AmsNatives {
    private AmsNatives() {
    }

    // False when the queue cannot be created.
    public static native boolean createUpcallQueue();

    public static native boolean freeUpcallQueue();

    // The launcher menu: total entries, those of the first and of the second sub-menu.
    public static native void setLauncherMenuCounts(int total, int first, int second);

    // One entry of the launcher menu (menu 0 the main menu, 1 and 2 the sub-menus, 3 none); false
    // when the command manager did not take it.
    public static native boolean setLauncherMenuEntry(int index, String label, int priority, int menu,
            boolean separatorAfter);

    // Opens the device's browser.
    public static native void launchBrowser();
}
