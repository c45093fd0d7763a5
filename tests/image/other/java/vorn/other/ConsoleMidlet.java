package vorn.other;

import javax.microedition.midlet.MIDlet;

// Lines the console must pass on as they are: characters around U+0000 (and the character itself),
// a line that starts with it, and lines longer than the console's buffer (2,000 characters and
// 511, its length without the tag, on System.out and System.err).
public class ConsoleMidlet extends MIDlet {
    public ConsoleMidlet() {
    }

    protected void startApp() {
        System.out.println("console: a\u0000b");
        System.out.println("\u0000console: after a NUL");
        System.out.println("console: " + digits(2000));
        System.err.println("console: " + digits(511));
        System.out.print("console: in ");
        System.out.print("parts");
        System.out.println();
        System.out.println("console: end");
        notifyDestroyed();
    }

    // "0123456789" repeated to the length.
    private static String digits(int length) {
        StringBuffer b = new StringBuffer(length);
        for (int i = 0; i < length; i++) {
            b.append((char) ('0' + i % 10));
        }
        return b.toString();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
