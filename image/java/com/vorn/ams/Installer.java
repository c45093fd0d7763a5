package com.vorn.ams;

// What the installer asks of the platform.
public final class Installer {
    private Installer() {
    }

    // The last URL the device's browser downloaded, or null.
    public static native String getBrowserDownloadUrl();

    // The suites on the storage cards and in the Temp folder: their paths from the device's root
    // with '/' between names, each followed by ';'; "" when there are none.
    public static native String findInstallables();
}
