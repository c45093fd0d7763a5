package com.vorn.device;

// MIDlet.platformRequest's way to the platform: "tel:", "http:" and "https:" URLs are handed to
// the phone's dialler or, after the user's consent, to the browser, while the MIDlet goes on.
public final class PlatformRequest {
    // Request kinds.
    public static final int OPEN_URL = 10;
    // The result of a request that the platform took over; the MIDlet need not exit.
    public static final int HANDLED = 9;

    private PlatformRequest() {
    }

    // HANDLED, or 0 when the request was not taken.
    public static native int request(int kind, int unused, String url);
}
