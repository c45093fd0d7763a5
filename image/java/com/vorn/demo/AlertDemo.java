package com.vorn.demo;

import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Gauge;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.midlet.MIDlet;

// Alerts (`vorn com.vorn.demo.AlertDemo`): over a home Canvas, an Alert that waits FOREVER shows a
// text, an image (a red square with a blue frame; the MIDlet paints its own copy green afterwards,
// which the Alert does not show) and a gauge, until the user dismisses it with its Done key (the
// left soft key); then '1' on the home Canvas shows a timed Alert with a running activity
// indicator, which gives way to a second Canvas after 2 seconds. Each Canvas prints when it is
// shown and how long after the Alert before it; '#' on either ends the demo.
public class AlertDemo extends MIDlet {
    static final int RED = 0xF80000;
    static final int BLUE = 0x0000F8;
    static final int IMAGE_SIZE = 40;

    private Display display;
    private Screen home;
    private Screen next;
    private long alertShown;

    protected void startApp() {
        if (display != null) {
            return;
        }
        display = Display.getDisplay(this);
        home = new Screen("Home", 0x2060C0);
        next = new Screen("Next", 0x20A040);
        display.setCurrent(home);
        Image picture = Image.createImage(IMAGE_SIZE, IMAGE_SIZE);
        Graphics g = picture.getGraphics();
        g.setColor(BLUE);
        g.fillRect(0, 0, IMAGE_SIZE, IMAGE_SIZE);
        g.setColor(RED);
        g.fillRect(4, 4, IMAGE_SIZE - 8, IMAGE_SIZE - 8);
        Alert modal = new Alert("Notice", "The Alert waits for Done", picture, AlertType.INFO);
        modal.setTimeout(Alert.FOREVER);
        modal.setIndicator(new Gauge(null, false, 10, 4));
        // The Alert took a snapshot: this green does not reach the screen.
        g.setColor(0x00FC00);
        g.fillRect(0, 0, IMAGE_SIZE, IMAGE_SIZE);
        // Returns to the home Canvas, shown before it.
        alertShown = System.currentTimeMillis();
        display.setCurrent(modal);
        System.out.println("alert: modal shown");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("alert: destroyed");
    }

    private void showTimed() {
        Alert timed = new Alert("Wait", "Back in two seconds", null, AlertType.CONFIRMATION);
        timed.setTimeout(2000);
        timed.setIndicator(new Gauge(null, false, Gauge.INDEFINITE, Gauge.CONTINUOUS_RUNNING));
        alertShown = System.currentTimeMillis();
        display.setCurrent(timed, next);
        System.out.println("alert: timed shown");
    }

    private final class Screen extends Canvas {
        private final String name;
        private final int colour;

        Screen(String name, int colour) {
            this.name = name;
            this.colour = colour;
            setTitle(name);
        }

        protected void paint(Graphics g) {
            g.setColor(colour);
            g.fillRect(0, 0, getWidth(), getHeight());
        }

        // Only the returns from an Alert are printed (not the first show of home).
        protected void showNotify() {
            if (alertShown == 0) {
                return;
            }
            long after = System.currentTimeMillis() - alertShown;
            alertShown = 0;
            System.out.println(new StringBuffer("alert: ").append(name).append(" shown ").append(after)
                    .append(" ms after the alert").toString());
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_POUND) {
                destroyApp(true);
                notifyDestroyed();
            } else if (keyCode == KEY_NUM1 && this == home) {
                showTimed();
            }
        }
    }
}
