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

    // Prints what each resource is, after `label`: a class file is no resource, so null.
    protected void printResources(String label, String[] names) {
        for (int i = 0; i < names.length; i++) {
            System.out.println(label + ": " + names[i] + " " + getClass().getResourceAsStream(names[i]));
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
