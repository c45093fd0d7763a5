package vorn.probe;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

// A Canvas under a Ticker: it paints a magenta band across its first four rows and a green band
// across its last four, white between, and prints its size at each paint of a new size
// ("ticker: painted 240x240"), each sizeChanged and where the pen touches it. '7' takes the ticker
// away and brings it back; '#' ends it.
public class TickerCanvas extends MIDlet {
    protected void startApp() {
        Display display = Display.getDisplay(this);
        if (display.getCurrent() == null) {
            display.setCurrent(new Probe());
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String s) {
        System.out.println("ticker: " + s);
    }

    private final class Probe extends Canvas {
        private final Ticker ticker = new Ticker("The ticker's band over the canvas");
        private int paintedWidth;
        private int paintedHeight;

        Probe() {
            setTitle("Ticker");
            setTicker(ticker);
        }

        protected void paint(Graphics g) {
            int w = getWidth();
            int h = getHeight();
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, w, h);
            g.setColor(0xF800F8);
            g.fillRect(0, 0, w, 4);
            g.setColor(0x00FC00);
            g.fillRect(0, h - 4, w, 4);
            if (w != paintedWidth || h != paintedHeight) {
                paintedWidth = w;
                paintedHeight = h;
                print("painted " + w + "x" + h);
            }
        }

        protected void sizeChanged(int w, int h) {
            print("sizeChanged " + w + "x" + h);
        }

        protected void pointerPressed(int x, int y) {
            print("pointer " + x + "," + y);
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == '7') {
                setTicker(getTicker() == null ? ticker : null);
            } else if (keyCode == '#') {
                notifyDestroyed();
            }
        }
    }
}
