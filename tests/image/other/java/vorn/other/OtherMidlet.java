package vorn.other;

import java.io.InputStream;

import javax.microedition.io.PushRegistry;
import javax.microedition.midlet.MIDlet;

// The MIDlet of a second suite installed beside the first: its own resource is there, the other
// suite's is not, and its attributes are its own; it prints its identity, what the push registry
// holds for it and whether the platform's own classes are out of its reach. It ends at once.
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
        System.out.println("other: suite " + getAppProperty("MIDlet-Name") + " " + getAppProperty("MIDlet-Vendor") + " "
                + getAppProperty("MIDlet-Version"));
        String[] push = PushRegistry.listConnections(false);
        for (int i = 0; i < push.length; i++) {
            System.out.println("other: push " + push[i] + ", " + PushRegistry.getMIDlet(push[i]) + ", "
                    + PushRegistry.getFilter(push[i]));
        }
        try {
            Class.forName("com.vorn.ams.Suite");
            System.out.println("other: the platform's classes are in reach");
        } catch (ClassNotFoundException e) {
            System.out.println("other: the platform's classes are out of reach");
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
