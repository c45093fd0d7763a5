package com.vorn.io;

import java.io.OutputStream;

// The device's console behind System.out and System.err, which takes characters: the port writes
// each line out in UTF-8. What PrintStream prints reaches it as the characters themselves
// (print), so every character a MIDlet prints is kept whatever microedition.encoding can encode.
// Bytes written to the stream are text in microedition.encoding, as PrintStream would have
// encoded it; a character whose bytes come in several writes is decoded once they have all come.
public final class ConsoleOutputStream extends OutputStream {
    // The bytes of a character not yet whole (a multi-byte encoding's), at most one character's.
    private final byte[] pending = new byte[8];
    private int pendingCount;
    private final char[] decoded = new char[8];
    private final int[] consumed = new int[1];

    public ConsoleOutputStream() {
    }

    public synchronized void print(String s) {
        for (int i = 0; i < s.length(); i++) {
            consoleWrite(s.charAt(i));
        }
    }

    public synchronized void write(int b) {
        CharConv converter = Encodings.defaultConverter();
        if (converter instanceof Latin1Conv) {
            consoleWrite((char) (b & 0xff));
            return;
        }
        pending[pendingCount++] = (byte) b;
        int n = converter.decode(pending, 0, pendingCount, decoded, 0, consumed);
        for (int i = 0; i < n; i++) {
            consoleWrite(decoded[i]);
        }
        int left = pendingCount - consumed[0];
        System.arraycopy(pending, consumed[0], pending, 0, left);
        pendingCount = left;
        if (pendingCount == pending.length) {
            // Longer than any character: the converter would never take them whole.
            consoleWrite('\ufffd');
            pendingCount = 0;
        }
    }

    // A line of vorn's own ("vorn: ..."): on the console as it stands, without the tag that marks
    // the lines a MIDlet prints, so that whoever reads the output tells vorn's lines from the
    // MIDlet's. Never inside a line a MIDlet's thread is printing (println holds System.out).
    public static void vornLine(String line) {
        synchronized (System.out) {
            writeVornLine(line);
        }
    }

    private static native void consoleWrite(char c);

    private static native void writeVornLine(String line);
}
