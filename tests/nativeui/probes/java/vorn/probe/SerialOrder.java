package vorn.probe;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// callSerially after repaint: the Runnable runs once the repaint asked for before it has been
// painted. Each key asks for a repaint and then queues a Runnable that prints how many paints it
// saw since the key ("serial: <key> after <n> paints"); '5' asks from the event thread, '6' from a
// thread of its own; '#' ends it. A repaint asked for from inside a Runnable is painted too.
public class SerialOrder extends MIDlet {
    private Display display;
    private Board board;

    protected void startApp() {
        if (display == null) {
            display = Display.getDisplay(this);
            board = new Board();
            display.setCurrent(board);
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private final class Board extends Canvas {
        private volatile int paints;

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            if (paints++ == 0) {
                System.out.println("serial: first paint");
            }
        }

        void askAndQueue(final String key) {
            final int before = paints;
            repaint();
            display.callSerially(new Runnable() {
                public void run() {
                    System.out.println("serial: " + key + " after " + (paints - before) + " paints");
                    if (key.equals("6")) {
                        // A repaint asked for in a Runnable, then another Runnable after it.
                        final int again = paints;
                        repaint();
                        display.callSerially(new Runnable() {
                            public void run() {
                                System.out.println("serial: inner after " + (paints - again) + " paints");
                            }
                        });
                    }
                }
            });
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == '5') {
                askAndQueue("5");
            } else if (keyCode == '6') {
                Thread other = new Thread() {
                    public void run() {
                        askAndQueue("6");
                    }
                };
                other.start();
            } else if (keyCode == '#') {
                notifyDestroyed();
            }
        }
    }
}
