package vorn.sandbox;

import javax.microedition.midlet.MIDlet;

// A second MIDlet of the suite, which the prober tries to make itself; its constructor's body says
// when it ran.
public class OtherMidlet extends MIDlet {
    public OtherMidlet() {
        System.out.println("probe: OtherMidlet made");
    }

    protected void startApp() {
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
