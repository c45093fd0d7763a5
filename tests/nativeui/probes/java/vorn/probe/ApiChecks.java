package vorn.probe;

import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.DateField;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

// What a MIDlet asks of a Canvas and a DateField. It prints the Canvas's capabilities ("api:
// pointer true"), "api: ready" once the canvas is painted, then for each key it is given the key's
// name and game action, or the exception either throws ("api: key 97 a 0"); '#' prints what DATE, TIME and DATE_TIME fields give back for
// a date of 17 May 2024, 13:45:30.250 in their zone, and ends it.
public class ApiChecks extends MIDlet {
    protected void startApp() {
        Display display = Display.getDisplay(this);
        if (display.getCurrent() == null) {
            Probe probe = new Probe();
            print("pointer " + probe.hasPointerEvents() + " motion " + probe.hasPointerMotionEvents() + " repeat "
                    + probe.hasRepeatEvents());
            display.setCurrent(probe);
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String s) {
        System.out.println("api: " + s);
    }

    static String describe(Canvas c, int keyCode) {
        String name;
        try {
            name = c.getKeyName(keyCode);
        } catch (IllegalArgumentException e) {
            name = "IllegalArgumentException";
        }
        String action;
        try {
            action = Integer.toString(c.getGameAction(keyCode));
        } catch (IllegalArgumentException e) {
            action = "IllegalArgumentException";
        }
        return keyCode + " " + name + " " + action;
    }

    static void dateFields() {
        TimeZone zone = TimeZone.getTimeZone("GMT");
        Calendar when = Calendar.getInstance(zone);
        when.set(Calendar.YEAR, 2024);
        when.set(Calendar.MONTH, Calendar.MAY);
        when.set(Calendar.DAY_OF_MONTH, 17);
        when.set(Calendar.HOUR_OF_DAY, 13);
        when.set(Calendar.MINUTE, 45);
        when.set(Calendar.SECOND, 30);
        when.set(Calendar.MILLISECOND, 250);
        String[] names = {"DATE", "TIME", "DATE_TIME"};
        int[] modes = {DateField.DATE, DateField.TIME, DateField.DATE_TIME};
        for (int i = 0; i < modes.length; i++) {
            DateField field = new DateField(names[i], modes[i], zone);
            field.setDate(when.getTime());
            Date back = field.getDate();
            print("date " + names[i] + " " + (back == null ? "null" : Long.toString(back.getTime())));
        }
    }

    private final class Probe extends Canvas {
        private boolean painted;

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            if (!painted) {
                painted = true;
                print("ready");
            }
        }

        protected void keyPressed(int keyCode) {
            print("key " + describe(this, keyCode));
            if (keyCode == '#') {
                dateFields();
                notifyDestroyed();
            }
        }
    }
}
