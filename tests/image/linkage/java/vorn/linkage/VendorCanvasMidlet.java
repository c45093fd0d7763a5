package vorn.linkage;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// Keeps a screen that extends the vendor's FullCanvas as its Canvas, as a game for that
// vendor's phones does: verifying this class needs the screen's superclasses, so the MIDlet cannot
// be made, and the error that ends it names the vendor's class. Its code makes an array class that
// nothing else in the suite or the library names, which the suite still installs with.
public class VendorCanvasMidlet extends MIDlet {
    static Canvas screen;
    static Object[] rows;

    protected void startApp() {
        System.out.println("vendor: started");
        rows = new java.util.Random[2][];
        screen = new Board();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static class Board extends com.acme.phone.FullCanvas {
        protected void paint(Graphics g) {
        }
    }
}
