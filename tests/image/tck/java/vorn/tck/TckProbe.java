package vorn.tck;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// A test of a compatibility run as the test runner meets one: it says which suite it is and the
// height a Canvas gets, and ends. The third suite
// fails in startApp, as a broken test does; the runner goes on to the next all the same.
public class TckProbe extends MIDlet {
    protected void startApp() {
        String name = getAppProperty("MIDlet-Name");
        Canvas canvas = new Canvas() {
            protected void paint(Graphics g) {
            }
        };
        System.out.println("tck: " + name + " canvas height " + canvas.getHeight());
        if ("true".equals(getAppProperty("Tck-Fails"))) {
            throw new IllegalStateException("the test failed");
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
        System.out.println("tck: paused");
    }

    protected void destroyApp(boolean unconditional) {
    }
}
