package vorn.bench;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// The smallest MIDlet that shows something: a Canvas filled with one colour. It says when it has
// painted, and once that paint has been handed over it says it ends and ends.
public class PaintOnce extends MIDlet implements Runnable {
    private boolean painted;

    public PaintOnce() {
    }

    protected void startApp() {
        Display.getDisplay(this).setCurrent(new Canvas() {
            protected void paint(Graphics g) {
                g.setColor(0x2060C0);
                g.fillRect(0, 0, getWidth(), getHeight());
                if (!painted) {
                    painted = true;
                    System.out.println("bench: painted");
                    Display.getDisplay(PaintOnce.this).callSerially(PaintOnce.this);
                }
            }
        });
    }

    public void run() {
        System.out.println("bench: notifyDestroyed");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
