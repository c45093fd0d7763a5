package vorn.other;

import com.vorn.ams.Suite;

import java.io.InputStream;

import javax.microedition.midlet.MIDlet;

// The MIDlet of a second suite in the same image: its own resource is there, the other suite's
// is not, and its attributes are its own; it prints what the platform knows of its suite (identity,
// storage folder, push registrations, the suites built in). It ends at once.
public class OtherMidlet extends MIDlet {
    public OtherMidlet() {
    }

    protected void startApp() {
        String[] names = {"/vorn/other/other.txt", "other.txt", "/vorn/big/big.txt"};
        for (int i = 0; i < names.length; i++) {
            InputStream in = getClass().getResourceAsStream(names[i]);
            System.out.println("other: resource " + names[i] + " " + (in == null ? "null" : "found"));
        }
        System.out.println("other: name " + getAppProperty("MIDlet-Name") + ", Test-Both " + getAppProperty("Test-Both"));
        // The platform's view of the running suite, which record stores and the push registry use.
        Suite suite = Suite.current();
        System.out.println("other: suite " + suite.getName() + " " + suite.getVendor() + " " + suite.getVersion()
                + " storage " + suite.getStorageFolder());
        String[] push = suite.getPushAttributes();
        for (int i = 0; i < push.length; i++) {
            System.out.println("other: push " + push[i]);
        }
        Suite[] all = Suite.all();
        for (int i = 0; i < all.length; i++) {
            System.out.println("other: built in " + all[i].getName() + " with " + all[i].getMidletCount() + " MIDlets");
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
