package vorn.other;

import javax.microedition.midlet.MIDlet;

// Lines the console must pass on as they are: characters around U+0000 (and the character itself),
// a line that starts with it, lines longer than the console's buffer (2,000 characters and 511,
// its length without the tag, on System.out and System.err), characters beyond Latin-1 (printed,
// and in a long line whose buffer fills between the two halves of a surrogate pair), text written
// as bytes, and a last line left unterminated when the MIDlet ends.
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
        System.out.println("console: \u4e2d\u6587 \u0416 \u20ac \ud834\udd1e");
        System.err.println("console: \u0416\u0436 on System.err");
        // The buffer of 505 characters after the tag fills after "console: " and 495 more: the
        // pair's high half is the 505th.
        System.out.println("console: " + digits(495) + "\ud834\udd1e" + "\u20ac");
        // Text in microedition.encoding written a byte at a time.
        byte[] bytes = "console: bytes \u00e9\n".getBytes();
        for (int i = 0; i < bytes.length; i++) {
            System.out.write(bytes[i]);
        }
        System.out.println("console: end");
        System.out.print("console: tail \u20ac");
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
