package vorn.legal;

import javax.microedition.midlet.MIDlet;

// What the suite's MIDlets share: each runs its check once and ends.
public abstract class Check extends MIDlet {
    protected abstract void check() throws Exception;

    protected void startApp() {
        try {
            check();
        } catch (Exception e) {
            System.out.println("legal: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
