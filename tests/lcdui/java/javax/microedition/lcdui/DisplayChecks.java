package javax.microedition.lcdui;

import com.vorn.ams.TestMidlets;

import javax.microedition.midlet.MIDlet;

// The display's device services and argument checks through the MIDP API, with a MIDlet of the
// test's own: vibrate and flashBacklight reach the device natives (the test reads the stand-in's
// LED and power records), and the documented IllegalArgumentExceptions come first.
public class DisplayChecks {
    private static final class Probe extends MIDlet {
        protected void startApp() {
        }

        protected void pauseApp() {
        }

        protected void destroyApp(boolean unconditional) {
        }
    }

    // Only the application manager makes MIDlets: the test makes its own as the manager would.
    private static Display display() {
        TestMidlets.expect(Probe.class);
        try {
            return Display.getDisplay(new Probe());
        } finally {
            TestMidlets.expect(null);
        }
    }

    public static int vibrate(int duration) {
        return display().vibrate(duration) ? 1 : 0;
    }

    public static int flashBacklight(int duration) {
        return display().flashBacklight(duration) ? 1 : 0;
    }

    // Operation op of the checks below; what it threw, or null.
    static RuntimeException thrown(Display d, int op) {
        try {
            switch (op) {
                case 0: d.vibrate(-1); break;
                case 1: d.flashBacklight(-1); break;
                case 2: d.getColor(6); break;
                case 3: d.getBestImageWidth(0); break;
                case 4: d.getBestImageHeight(4); break;
                case 5: d.setCurrent(new Alert("a"), new Alert("b")); break;
                case 6: d.setCurrent(null, new Form("f")); break;
                case 7: d.setCurrentItem(new StringItem(null, "not in a form")); break;
                default: Display.getDisplay(null); break;
            }
        } catch (RuntimeException e) {
            return e;
        }
        return null;
    }

    private static final Class[] EXPECTED = {
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,
        IllegalArgumentException.class, IllegalArgumentException.class, IllegalArgumentException.class,
        NullPointerException.class, IllegalStateException.class, NullPointerException.class,
    };

    public static int run() {
        Display d = display();
        for (int op = 0; op < EXPECTED.length; op++) {
            RuntimeException e = thrown(d, op);
            if (e == null || !EXPECTED[op].isInstance(e)) return 1 + op;
        }
        if (d.getBestImageWidth(Display.LIST_ELEMENT) != 0 || d.getBestImageHeight(Display.ALERT) != 0) return 20;
        if (d.getCurrent() != null) return 21;
        return 0;
    }
}
