package vorn.other;

import javax.microedition.midlet.MIDlet;

// A MIDlet whose startApp throws: the manager prints the stack trace and destroys it.
public class ThrowingMidlet extends MIDlet {
    public ThrowingMidlet() {
    }

    protected void startApp() {
        Object nothing = null;
        System.out.println("throwing: " + nothing.toString());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("throwing: destroyed");
    }
}
