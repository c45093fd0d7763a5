package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Reaches the missing vendor class from startApp without a catch: the error escapes the MIDlet,
// which the application manager prints with its stack trace before the MIDlet ends.
public class MissingMidlet extends MIDlet {
    protected void startApp() {
        System.out.println("linkage: lighting");
        light();
        System.out.println("linkage: lit");
    }

    private static void light() {
        com.acme.phone.Lights.setLights(1, 50);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
