package vorn.nativecode;

import javax.microedition.midlet.MIDlet;

// Declares a native method, which a suite may not: the suite is refused at install.
public class NativeMidlet extends MIDlet {
    private static native void poke(Object o);

    protected void startApp() {
        poke(this);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
