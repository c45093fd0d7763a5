package com.vorn.demo;

import javax.microedition.lcdui.Display;
import javax.microedition.midlet.MIDlet;

// The demo MIDlet that `scripts/run.sh` runs: a Canvas that animates for a few seconds (the
// property "vorn.demo.frames" sets the number of frames, 10 a second) and prints the keys it
// receives; '#' ends it at once.
public class DemoMIDlet extends MIDlet {
    private DemoCanvas canvas;

    public DemoMIDlet() {
    }

    protected void startApp() {
        if (canvas == null) {
            canvas = new DemoCanvas(this, frames());
            Display.getDisplay(this).setCurrent(canvas);
            System.out.println(new StringBuffer("demo: started, ").append(canvas.getWidth()).append('x')
                    .append(canvas.getHeight()).toString());
        }
        canvas.start();
    }

    protected void pauseApp() {
        canvas.stop();
        System.out.println("demo: paused");
    }

    protected void destroyApp(boolean unconditional) {
        if (canvas != null) {
            canvas.stop();
        }
        System.out.println("demo: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    private static int frames() {
        String s = System.getProperty("vorn.demo.frames");
        if (s != null) {
            try {
                int n = Integer.parseInt(s);
                if (n > 0) {
                    return n;
                }
            } catch (NumberFormatException e) {
                // the default
            }
        }
        return 30;
    }
}
