package vorn.ending;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// A MIDlet whose startApp never returns: it shows a Canvas, says so and loops for ever. Only the
// platform can end it; its destroyApp leaves its last line unterminated.
public class StuckMidlet extends MIDlet {
    private static volatile long turns;

    protected void startApp() {
        Display.getDisplay(this).setCurrent(new Canvas() {
            protected void paint(Graphics g) {
                g.setColor(0xffffff);
                g.fillRect(0, 0, getWidth(), getHeight());
            }
        });
        System.out.println("ending: stuck in startApp");
        while (true) {
            turns++;
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("ending: destroyApp");
        System.out.print("ending: last words");
    }
}
