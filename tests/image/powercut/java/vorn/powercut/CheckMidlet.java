package vorn.powercut;

import javax.microedition.midlet.MIDlet;

// What the suite holds at this start: its record stores, its files, its push registrations and
// its files in My Pictures with its charge there, each as one line.
public class CheckMidlet extends MIDlet {
    protected void startApp() {
        System.out.println("powercut: stores ".concat(Digest.stores()));
        System.out.println("powercut: files ".concat(Digest.files()));
        System.out.println("powercut: pushes ".concat(Digest.pushes(Digest.takeAlarm())));
        System.out.println("powercut: shared ".concat(Digest.shared()));
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
