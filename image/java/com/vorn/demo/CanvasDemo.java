package com.vorn.demo;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

// How the runtime treats a Canvas (`vorn com.vorn.demo.CanvasDemo`): a Canvas under a Ticker, whose
// picture (a magenta band across its top over pale blue) starts below the ticker's band. Its first
// paint tries copyArea on the screen's Graphics, which MIDP refuses, and on an image's, which
// works. '7' takes the ticker away and brings it back. '0' makes the key handler fail and '9' the
// next paint: the runtime prints each failure with its stack trace and goes on. '5' starts a thread that, holding the lock the paint takes,
// asks for repaints and shows the canvas again, 100 times; '#' ends the demo. It prints each of
// these, and every key.
public class CanvasDemo extends MIDlet {
    static final int BAND = 0xF800F8;
    static final int BAND_ROWS = 6;

    private Display display;
    private Screen screen;

    protected void startApp() {
        if (display == null) {
            display = Display.getDisplay(this);
            screen = new Screen();
            display.setCurrent(screen);
            System.out.println("canvas: started");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("canvas: destroyed");
    }

    private final class Screen extends Canvas implements Runnable {
        // The paint's lock, which the worker holds while it calls into the display.
        private final Object scene = new Object();
        private boolean triedCopy;
        private boolean failPaint;

        private final Ticker ticker = new Ticker("A ticker runs over the Canvas");

        Screen() {
            setTitle("Canvas demo");
            setTicker(ticker);
        }

        protected void paint(Graphics g) {
            synchronized (scene) {
                if (failPaint) {
                    failPaint = false;
                    throw new IllegalStateException("the demo's paint failed");
                }
                g.setColor(0xC0E0F8);
                g.fillRect(0, 0, getWidth(), getHeight());
                g.setColor(BAND);
                g.fillRect(0, 0, getWidth(), BAND_ROWS);
                if (!triedCopy) {
                    triedCopy = true;
                    tryCopyArea(g);
                }
            }
        }

        private void tryCopyArea(Graphics g) {
            try {
                g.copyArea(0, 0, 10, 10, 20, 20, Graphics.TOP | Graphics.LEFT);
                System.out.println("canvas: copyArea on the screen done");
            } catch (IllegalStateException e) {
                System.out.println("canvas: copyArea on the screen refused");
            }
            Image image = Image.createImage(20, 20);
            image.getGraphics().copyArea(0, 0, 10, 10, 10, 10, Graphics.TOP | Graphics.LEFT);
            System.out.println("canvas: copyArea on an image done");
        }

        protected void keyPressed(int keyCode) {
            System.out.println(new StringBuffer("canvas: key ").append(keyCode).toString());
            if (keyCode == KEY_NUM0) {
                throw new IllegalStateException("the demo's key handler failed");
            } else if (keyCode == KEY_NUM9) {
                failPaint = true;
                repaint();
            } else if (keyCode == KEY_NUM5) {
                new Thread(this).start();
            } else if (keyCode == KEY_NUM7) {
                // The ticker goes, or comes back: the picture moves with it.
                setTicker(getTicker() == null ? ticker : null);
                System.out.println(getTicker() == null ? "canvas: ticker off" : "canvas: ticker on");
            } else if (keyCode == KEY_POUND) {
                destroyApp(true);
                notifyDestroyed();
            }
        }

        // The worker: each round it holds the scene's lock while it asks for a paint, lets the event
        // thread run (which starts the paint and waits for the lock) and shows the canvas again.
        public void run() {
            for (int i = 0; i < 100; i++) {
                synchronized (scene) {
                    repaint();
                    Thread.yield();
                    display.setCurrent(this);
                    setTitle("Canvas demo");
                }
                Thread.yield();
            }
            System.out.println("canvas: 100 rounds done");
        }
    }
}
