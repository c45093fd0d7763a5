package com.vorn.io;

import java.io.OutputStream;

// The device's console behind System.out and System.err: every byte goes to the port's console
// line as the character of the same number.
public final class ConsoleOutputStream extends OutputStream {
    public ConsoleOutputStream() {
    }

    public void write(int b) {
        consoleWrite((char) (b & 0xff));
    }

    private static native void consoleWrite(char c);
}
