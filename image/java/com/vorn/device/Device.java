package com.vorn.device;

// The vibrator and the backlight: Display.vibrate and flashBacklight and the application manager's
// device reset go through here. The natives run under this class's lock.
public final class Device {
    public static final int VIBRATOR = 1;
    public static final int BACKLIGHT = 6;

    private Device() {
    }

    public static synchronized boolean isSupported(int kind) {
        return isSupported0(kind) != 0;
    }

    // Vibrator: 1 vibrates until stopped, anything else stops. Backlight: 1 on, anything else off.
    // IllegalArgumentException for another kind.
    public static synchronized void setState(int kind, int state) {
        setState0(kind, state);
    }

    // Vibrates for the duration in ms (false when the vibrator could not start), or puts the
    // backlight back into its recorded state. IllegalArgumentException for another kind.
    public static synchronized boolean activate(int kind, int duration) {
        return activate0(kind, duration) != 0;
    }

    // Any operation on a device the platform lacks: IllegalArgumentException.
    public static synchronized void unsupported(int kind) {
        unsupported0(kind);
    }

    private static native int isSupported0(int kind);

    private static native int setState0(int kind, int state);

    private static native int activate0(int kind, int duration);

    private static native int unsupported0(int kind);
}
