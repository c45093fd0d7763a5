package com.vorn.media;

import javax.microedition.media.TimeBase;

// The system's time base: the monotonic clock in microseconds, so that setting the device's clock
// never turns it back. Every player follows it; the port cannot slave a player to another one.
public final class SystemTimeBase implements TimeBase {
    public static final SystemTimeBase INSTANCE = new SystemTimeBase();

    private SystemTimeBase() {
    }

    public long getTime() {
        return monotonicMillis() * 1000;
    }

    private static native long monotonicMillis();
}
