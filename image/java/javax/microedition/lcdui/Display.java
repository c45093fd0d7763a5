package javax.microedition.lcdui;

import com.vorn.ams.Main;
import com.vorn.ams.UiEvents;

import javax.microedition.midlet.MIDlet;

// The display of a MIDlet. This minimal form shows Canvases: it paints the current Canvas into a
// screen-sized image on the event thread when a repaint is pending, flushes that image to the
// screen, and hands key and pointer input (codes of the input ring and native-UI key events) to the
// Canvas. Screens and commands come with the native widgets.
public class Display {
    public static final int COLOR_BACKGROUND = 0;
    public static final int COLOR_FOREGROUND = 1;
    public static final int COLOR_HIGHLIGHTED_BACKGROUND = 2;
    public static final int COLOR_HIGHLIGHTED_FOREGROUND = 3;
    public static final int COLOR_BORDER = 4;
    public static final int COLOR_HIGHLIGHTED_BORDER = 5;

    // Kinds of the input codes.
    private static final int KIND_POINTER_DRAG = 0;
    private static final int KIND_POINTER_PRESS = 1;
    private static final int KIND_POINTER_RELEASE = 2;
    private static final int KIND_KEY_DOWN = 3;
    private static final int KIND_KEY_UP = 4;
    private static final int KIND_SYSTEM = 9;
    // The native-UI upcall of a key on a Canvas: displayable, key code, 0 press / 1 repeat / 2 release.
    private static final int UPCALL_KEY = 20;

    private static Display display;

    Displayable current;
    private boolean repaintPending;
    private Image screen;
    // Runnables of callSerially, run on the event thread.
    private Runnable[] serial = new Runnable[0];

    private Display() {
    }

    public static synchronized Display getDisplay(MIDlet m) {
        if (m == null) {
            throw new NullPointerException();
        }
        if (display == null) {
            display = new Display();
            Main.setUi(new Events());
        }
        return display;
    }

    public Displayable getCurrent() {
        return current;
    }

    public void setCurrent(Displayable next) {
        if (next == null || next == current) {
            return;
        }
        Displayable previous = current;
        current = next;
        next.display = this;
        if (previous != null) {
            previous.hidden();
        }
        next.shown();
    }

    public void callSerially(Runnable r) {
        // Run on the event thread with the next round of events.
        synchronized (this) {
            serial = append(serial, r);
        }
        Main.wakeEvents();
    }

    public boolean isColor() {
        return DisplayDevice.current().isColor;
    }

    public int numColors() {
        return 1 << DisplayDevice.current().depth;
    }

    public int numAlphaLevels() {
        return 256;
    }

    public boolean flashBacklight(int duration) {
        return false;
    }

    public boolean vibrate(int duration) {
        if (duration < 0) {
            throw new IllegalArgumentException();
        }
        return false;
    }

    private static Runnable[] append(Runnable[] list, Runnable r) {
        Runnable[] longer = new Runnable[list.length + 1];
        System.arraycopy(list, 0, longer, 0, list.length);
        longer[list.length] = r;
        return longer;
    }

    void requestRepaint(Canvas c) {
        if (c == current) {
            repaintPending = true;
            Main.wakeEvents();
        }
    }

    // Paints the current Canvas when a repaint is pending, and flushes it to the screen.
    synchronized void paintPending() {
        if (!repaintPending || !(current instanceof Canvas)) {
            return;
        }
        repaintPending = false;
        Canvas c = (Canvas) current;
        int w = c.getWidth();
        int h = c.getHeight();
        if (screen == null || screen.getWidth() != w || screen.getHeight() != h) {
            screen = Image.createImage(w, h);
        }
        Graphics g = screen.getGraphics();
        c.paint(g);
        flushScreen(screen);
    }

    private void runSerial() {
        Runnable[] list;
        synchronized (this) {
            list = serial;
            serial = new Runnable[0];
        }
        for (int i = 0; i < list.length; i++) {
            list[i].run();
        }
    }

    private void input(int code) {
        if (!(current instanceof Canvas)) {
            return;
        }
        Canvas c = (Canvas) current;
        int kind = code & 0xf;
        if (kind == KIND_KEY_DOWN) {
            c.keyPressed(code >> 4);
        } else if (kind == KIND_KEY_UP) {
            c.keyReleased(code >> 4);
        } else if (kind <= KIND_POINTER_RELEASE) {
            int x = code >>> 19;
            int y = (code >> 6) & 0xfff;
            if (kind == KIND_POINTER_PRESS) {
                c.pointerPressed(x, y);
            } else if (kind == KIND_POINTER_RELEASE) {
                c.pointerReleased(x, y);
            } else {
                c.pointerDragged(x, y);
            }
        } else if (kind == KIND_SYSTEM) {
            // The flush timer and orientation changes: the Canvas is drawn again.
            requestRepaint(c);
        }
    }

    private void upcall(int subCode, Object arguments) {
        if (subCode != UPCALL_KEY || !(current instanceof Canvas)) {
            return;
        }
        int key = intArgument(arguments, 1);
        int how = intArgument(arguments, 2);
        Canvas c = (Canvas) current;
        if (how == 0) {
            c.keyPressed(key);
        } else if (how == 1) {
            c.keyRepeated(key);
        } else {
            c.keyReleased(key);
        }
    }

    // Argument i of an upcall event: an int of an Object[] of int[]s, or of one int[].
    private static int intArgument(Object arguments, int i) {
        Object a = arguments;
        if (a instanceof Object[]) {
            Object[] all = (Object[]) a;
            a = i < all.length ? all[i] : null;
            i = 0;
        }
        if (a instanceof int[]) {
            int[] values = (int[]) a;
            return i < values.length ? values[i] : 0;
        }
        return 0;
    }

    private static final class Events implements UiEvents {
        public void input(int code) {
            display.input(code);
        }

        public void upcall(int subCode, Object arguments) {
            display.upcall(subCode, arguments);
        }

        public void idle() {
            display.runSerial();
            display.paintPending();
        }
    }

    // Copies the image to the screen (here: the screen picture, when one is asked for).
    private static native void flushScreen(Image image);
}
