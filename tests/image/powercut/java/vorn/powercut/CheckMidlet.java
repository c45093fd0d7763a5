package vorn.powercut;

import javax.microedition.midlet.MIDlet;

// What the suite holds at this start: its record stores and its files, each as one line.
public class CheckMidlet extends MIDlet {
    protected void startApp() {
        System.out.println("powercut: stores ".concat(Digest.stores()));
        System.out.println("powercut: files ".concat(Digest.files()));
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
