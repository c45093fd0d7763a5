package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Probes a vendor API as games do, inside try/catch: the class is not there, so the call throws
// NoClassDefFoundError where it runs and the MIDlet takes its fallback. The runtime's own classes
// are no more there for it than a vendor's.
public class ProbeMidlet extends MIDlet {
    protected void startApp() {
        try {
            com.acme.phone.Lights.setLights(0, 100);
            System.out.println("linkage: vendor lights");
        } catch (NoClassDefFoundError e) {
            System.out.println("linkage: fallback after ".concat(e.toString()));
        }
        try {
            Class.forName("com.acme.phone.Lights");
            System.out.println("linkage: forName found the vendor class");
        } catch (ClassNotFoundException e) {
            System.out.println("linkage: forName ".concat(e.toString()));
        }
        // A name computed at run time: the package of this class and a simple name.
        String name = getClass().getName();
        name = name.substring(0, name.lastIndexOf('.') + 1).concat("Shared");
        try {
            Class.forName(name).newInstance();
            System.out.println("linkage: made ".concat(name));
        } catch (Exception e) {
            System.out.println("linkage: cannot make Shared: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
