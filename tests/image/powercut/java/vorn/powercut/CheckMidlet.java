package vorn.powercut;

import javax.microedition.midlet.MIDlet;

// What the suite holds at this start: its record stores, its files, its push registrations and
// its files in My Pictures with its charge there, each as one line; and what opening a file of a
// deleted file's aside name gives.
public class CheckMidlet extends MIDlet {
    protected void startApp() {
        System.out.println("powercut: stores ".concat(Digest.stores()));
        System.out.println("powercut: files ".concat(Digest.files()));
        System.out.println("powercut: pushes ".concat(Digest.pushes(Digest.takeAlarm())));
        System.out.println("powercut: shared ".concat(Digest.shared()));
        System.out.println("powercut: aside ".concat(Digest.openAside()));
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
