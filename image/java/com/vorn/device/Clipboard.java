package com.vorn.device;

// The process-wide clipboard of text editing: what one editor cuts or copies, the next paste takes
// (a paste empties it).
public final class Clipboard {
    private Clipboard() {
    }

    // False when the bytes could not be stored; the clipboard is then empty.
    public static synchronized boolean set(byte[] data) {
        return set0(data) != 0;
    }

    // The contents, or null when the clipboard is empty.
    public static synchronized byte[] get() {
        return get0();
    }

    private static native int set0(byte[] data);

    private static native byte[] get0();
}
