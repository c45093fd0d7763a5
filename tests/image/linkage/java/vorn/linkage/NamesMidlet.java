package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Class.forName over array names on the phone (ArrayNames).
public class NamesMidlet extends MIDlet {
    protected void startApp() {
        ArrayNames.check();
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
