package vorn.probe;

import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.CustomItem;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// The order in which a MIDlet hears of a Canvas being shown: the screen before it hidden, then the
// canvas shown, then its first paint, on every road to setCurrent. Canvas A is shown first; '1' on
// it shows B from a callSerially Runnable; '2' on B shows a timed Alert that gives way to C; '3'
// on C shows a Form whose custom item, while the event thread paints it, has another thread show
// D (the show falls between the event thread's notifications and its canvas paint); '#' ends it.
// Every notification and each canvas's first paint after a show is printed ("notice: B shown").
public class NoticeOrder extends MIDlet {
    private Display display;
    private Probe a;
    private Probe b;
    private Probe c;
    private Probe d;

    protected void startApp() {
        if (display == null) {
            display = Display.getDisplay(this);
            a = new Probe("A");
            b = new Probe("B");
            c = new Probe("C");
            d = new Probe("D");
            display.setCurrent(a);
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String s) {
        System.out.println("notice: " + s);
    }

    // Shows D from a thread of its own, and waits for it: on the event thread, inside a custom
    // item's paint.
    void showFromAnotherThread() {
        Thread other = new Thread() {
            public void run() {
                display.setCurrent(d);
            }
        };
        other.start();
        try {
            other.join();
        } catch (InterruptedException e) {
            print("interrupted");
        }
    }

    private final class Probe extends Canvas {
        private final String name;
        private boolean painted;

        Probe(String name) {
            this.name = name;
        }

        protected void showNotify() {
            painted = false;
            print(name + " shown");
        }

        protected void hideNotify() {
            print(name + " hidden");
        }

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            if (!painted) {
                painted = true;
                print(name + " painted");
            }
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == '1' && this == a) {
                display.callSerially(new Runnable() {
                    public void run() {
                        display.setCurrent(b);
                    }
                });
            } else if (keyCode == '2' && this == b) {
                Alert alert = new Alert("Timed", "A moment", null, AlertType.INFO);
                alert.setTimeout(300);
                display.setCurrent(alert, c);
            } else if (keyCode == '3' && this == c) {
                Form form = new Form("Custom");
                form.append(new Shower());
                display.setCurrent(form);
            } else if (keyCode == '#') {
                notifyDestroyed();
            }
        }
    }

    // Its first paint shows D from another thread.
    private final class Shower extends CustomItem {
        private boolean done;

        Shower() {
            super(null);
        }

        protected int getMinContentWidth() {
            return 40;
        }

        protected int getMinContentHeight() {
            return 20;
        }

        protected int getPrefContentWidth(int height) {
            return 40;
        }

        protected int getPrefContentHeight(int width) {
            return 20;
        }

        protected void paint(Graphics g, int w, int h) {
            if (!done) {
                done = true;
                showFromAnotherThread();
            }
        }
    }
}
