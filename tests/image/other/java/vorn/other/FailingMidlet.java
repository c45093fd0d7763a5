package vorn.other;

import javax.microedition.midlet.MIDlet;

// A MIDlet whose class cannot be initialised: its static initializer throws.
public class FailingMidlet extends MIDlet {
    static final Object STATE = fail();

    public FailingMidlet() {
    }

    private static Object fail() {
        throw new IllegalStateException("the initializer fails");
    }

    protected void startApp() {
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
