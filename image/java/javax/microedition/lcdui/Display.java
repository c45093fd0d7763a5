package javax.microedition.lcdui;

import com.vorn.ams.Main;
import com.vorn.ams.UiEvents;
import com.vorn.lcdui.NativeUI;
import com.vorn.lcdui.NativeUIEvents;

import java.util.Vector;

import javax.microedition.midlet.MIDlet;

// The display of a MIDlet, and the display manager behind it. Showing a displayable resets the
// form window and shows the new one through its peer; the form window's events (native-UI upcall
// events: keys, the pointer, repaints, size changes, commands, item values, the selections in
// lists and choice groups) and the codes of the input ring (the flush timer, orientation, and
// the keys that reach the main window) come in on the event thread and go to the current
// displayable. A Canvas is painted into a screen-sized image there and flushed to the form window.
public class Display {
    public static final int LIST_ELEMENT = 1;
    public static final int CHOICE_GROUP_ELEMENT = 2;
    public static final int ALERT = 3;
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
    private static final int SYSTEM_FLUSH_TIMER = 5;
    private static final int KEY_SELECT = -5;

    // The native-UI events (the first argument of each).
    private static final int EVENT_COMMAND = 1;
    private static final int EVENT_ITEM_COMMAND = 2;
    private static final int EVENT_TEXT_BOX_TEXT = 8;
    private static final int EVENT_TEXT_FIELD_TEXT = 13;
    private static final int EVENT_REPAINT = 18;
    private static final int EVENT_KEY = 20;
    private static final int EVENT_POINTER = 21;
    private static final int EVENT_SIZE_CHANGED = 24;
    private static final int EVENT_DATE_FIELD_VALUE = 14;
    private static final int EVENT_GAUGE_VALUE = 15;
    // Events of a CustomItem, by its handle.
    private static final int EVENT_CUSTOM_ITEM_SIZE = 25;
    private static final int EVENT_CUSTOM_ITEM_KEY = 27;
    private static final int EVENT_CUSTOM_ITEM_POINTER = 28;
    private static final int EVENT_CUSTOM_ITEM_RESIZED = 31;
    private static final int EVENT_CUSTOM_ITEM_TRAVERSE = 32;
    private static final int EVENT_CUSTOM_ITEM_FOCUS_LOST = 33;
    private static final int EVENT_LIST_SELECT = 11;
    private static final int EVENT_LIST_FOCUS = 12;
    private static final int EVENT_CHOICE_SELECT = 17;
    // The sub-code the display manager registers for them.
    private static final int UI_SUB_CODE = 1;

    private static Display display;

    Displayable current;
    // The current displayable's id (Canvas, GameCanvas, Form, Alert) or peer handle (List, TextBox).
    int currentId;
    private boolean repaintPending;
    private Image screen;
    private Graphics screenGraphics;
    // Runnables of callSerially, run on the event thread.
    private Runnable[] serial = new Runnable[0];
    // CustomItems with a paint pending, painted on the event thread.
    private final Vector itemsToPaint = new Vector();

    private Display() {
    }

    public static synchronized Display getDisplay(MIDlet m) {
        if (m == null) {
            throw new NullPointerException();
        }
        if (display == null) {
            display = new Display();
            NativeUIEvents.openQueue();
            NativeUIEvents.setTarget(UI_SUB_CODE, 0);
            Main.setUi(new Events());
        }
        return display;
    }

    // The displayable shown now, or null.
    static Displayable shownDisplayable() {
        Display d = display;
        return d == null ? null : d.current;
    }

    public Displayable getCurrent() {
        return current;
    }

    public synchronized void setCurrent(Displayable next) {
        if (next == null || next == current) {
            return;
        }
        Displayable previous = current;
        if (previous != null) {
            previous.hidden();
            NativeUI.resetForm();
        }
        current = next;
        next.display = this;
        next.registerCommands();
        currentId = next.show();
        next.shown();
    }

    public void setCurrentItem(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        if (item.owner != null) {
            setCurrent(item.owner);
            if (item.handle != 0) {
                NativeUI.formSetFocus(item.handle);
            }
        }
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

    public int getColor(int colorSpecifier) {
        return NativeUI.getColor(colorSpecifier);
    }

    public int getBorderStyle(boolean highlighted) {
        return NativeUI.getBorderStyle(highlighted);
    }

    public int getBestImageWidth(int imageType) {
        return NativeUI.getBestImageSize();
    }

    public int getBestImageHeight(int imageType) {
        return NativeUI.getBestImageSize();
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

    // Paints the current Canvas when a repaint is pending, and flushes it to the form window.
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
            screenGraphics = null;
        }
        Graphics g = screen.getGraphics();
        c.paint(g);
        screenGraphics = g;
        NativeUI.canvasFlushGraphics(g, 0, 0, w, h);
    }

    // The flush timer: the last picture goes to the form window now (a flush too soon after the
    // previous one was not sent).
    private synchronized void flushAgain() {
        NativeUI.flushAll(current instanceof Canvas ? screenGraphics : null);
    }

    private void runSerial() {
        Runnable[] list;
        synchronized (this) {
            list = serial;
            serial = new Runnable[0];
        }
        // One call that fails does not keep the others from running.
        for (int i = 0; i < list.length; i++) {
            try {
                list[i].run();
            } catch (Throwable t) {
                // the MIDlet's failure
            }
        }
    }

    // A code of the input ring. The form window hands keys and the pointer over as native-UI
    // events and wakes the VM with a SELECT key-down through the main window: that code is only a
    // wake-up. Other keys reached the main window itself (SEND, END).
    private void input(int code) {
        int kind = code & 0xf;
        if (kind == KIND_SYSTEM) {
            if ((code >> 4) == SYSTEM_FLUSH_TIMER) {
                flushAgain();
            } else if (current instanceof Canvas) {
                requestRepaint((Canvas) current);
            }
            return;
        }
        if (!(current instanceof Canvas)) {
            return;
        }
        Canvas c = (Canvas) current;
        if (kind == KIND_KEY_DOWN) {
            if ((code >> 4) != KEY_SELECT) {
                c.keyPressed(code >> 4);
            }
        } else if (kind == KIND_KEY_UP) {
            c.keyReleased(code >> 4);
        } else if (kind <= KIND_POINTER_RELEASE) {
            pointer(c, code >>> 19, (code >> 6) & 0xfff, kind == KIND_POINTER_PRESS ? 0
                    : kind == KIND_POINTER_RELEASE ? 2 : 1);
        }
    }

    private static void pointer(Canvas c, int x, int y, int how) {
        if (how == 0) {
            c.pointerPressed(x, y);
        } else if (how == 2) {
            c.pointerReleased(x, y);
        } else {
            c.pointerDragged(x, y);
        }
    }

    // A native-UI event: the event code, then the displayable and the event's values.
    // The item of the shown Form whose handle is the event's first value; null for other screens.
    private static Item formItem(Displayable d, Object arguments) {
        return d instanceof Form ? ((Form) d).itemByHandle(intArgument(arguments, 1)) : null;
    }

    private void upcall(int subCode, Object arguments) {
        if (subCode != UI_SUB_CODE) {
            return;
        }
        int event = intArgument(arguments, 0);
        Displayable d = current;
        if (choiceEvent(event, d, arguments)) {
            return;
        }
        if (event == EVENT_DATE_FIELD_VALUE || event == EVENT_GAUGE_VALUE) {
            Item item = formItem(d, arguments);
            if (item instanceof DateField) {
                ((DateField) item).valueChanged(intArgument(arguments, 2), intArgument(arguments, 3));
            } else if (item instanceof Gauge) {
                ((Gauge) item).valueChanged(intArgument(arguments, 2));
            }
            return;
        }
        if (isCustomItemEvent(event)) {
            Item item = formItem(d, arguments);
            if (item instanceof CustomItem) {
                customItemEvent((CustomItem) item, event, arguments);
            }
            return;
        }
        if (event == EVENT_ITEM_COMMAND) {
            Item item = formItem(d, arguments);
            if (item != null) {
                item.commandChosen(intArgument(arguments, 2));
            }
            return;
        }
        if (event == EVENT_TEXT_FIELD_TEXT) {
            Item item = formItem(d, arguments);
            if (item instanceof TextField) {
                ((TextField) item).textChanged(stringArgument(arguments, 2));
            }
            return;
        }
        if (d == null || intArgument(arguments, 1) != currentId) {
            return;
        }
        if (event == EVENT_COMMAND) {
            d.commandChosen(intArgument(arguments, 2));
            return;
        }
        if (event == EVENT_TEXT_BOX_TEXT) {
            if (d instanceof TextBox) {
                ((TextBox) d).textChanged(stringArgument(arguments, 2));
            }
            return;
        }
        if (!(d instanceof Canvas)) {
            return;
        }
        Canvas c = (Canvas) d;
        if (event == EVENT_KEY) {
            int key = intArgument(arguments, 2);
            int how = intArgument(arguments, 3);
            if (how == 0) {
                c.keyPressed(key);
            } else if (how == 1) {
                c.keyRepeated(key);
            } else {
                c.keyReleased(key);
            }
        } else if (event == EVENT_POINTER) {
            pointer(c, intArgument(arguments, 2), intArgument(arguments, 3), intArgument(arguments, 4));
        } else if (event == EVENT_REPAINT) {
            requestRepaint(c);
        } else if (event == EVENT_SIZE_CHANGED) {
            c.sizeChanged(intArgument(arguments, 2), intArgument(arguments, 3));
            requestRepaint(c);
        }
    }

    private static boolean isCustomItemEvent(int event) {
        return event == EVENT_CUSTOM_ITEM_SIZE || event == EVENT_CUSTOM_ITEM_KEY || event == EVENT_CUSTOM_ITEM_POINTER
                || event == EVENT_CUSTOM_ITEM_RESIZED || event == EVENT_CUSTOM_ITEM_TRAVERSE
                || event == EVENT_CUSTOM_ITEM_FOCUS_LOST;
    }

    // A CustomItem's event: its arguments follow its handle.
    private static void customItemEvent(CustomItem item, int event, Object arguments) {
        int a = intArgument(arguments, 2);
        int b = intArgument(arguments, 3);
        if (event == EVENT_CUSTOM_ITEM_KEY) {
            item.key(a, b);
        } else if (event == EVENT_CUSTOM_ITEM_POINTER) {
            item.pointer(a, b, intArgument(arguments, 4));
        } else if (event == EVENT_CUSTOM_ITEM_TRAVERSE) {
            item.traversalRequested(a, b, intArgument(arguments, 4), intArgument(arguments, 5),
                    intArgument(arguments, 6), intArgument(arguments, 7), intArgument(arguments, 8));
        } else if (event == EVENT_CUSTOM_ITEM_FOCUS_LOST) {
            item.traverseOut();
        } else if (event == EVENT_CUSTOM_ITEM_RESIZED) {
            item.resized(a, b);
        } else if (event == EVENT_CUSTOM_ITEM_SIZE) {
            item.repaint();
        }
    }

    // A CustomItem asks to be painted: on the event thread, with the next round of events.
    static void requestItemPaint(CustomItem item) {
        Display d = display;
        if (d == null) {
            return;
        }
        synchronized (d) {
            if (!d.itemsToPaint.contains(item)) {
                d.itemsToPaint.addElement(item);
            }
        }
        Main.wakeEvents();
    }

    private void paintPendingItems() {
        CustomItem[] items;
        synchronized (this) {
            if (itemsToPaint.isEmpty()) {
                return;
            }
            items = new CustomItem[itemsToPaint.size()];
            itemsToPaint.copyInto(items);
            itemsToPaint.removeAllElements();
        }
        for (int i = 0; i < items.length; i++) {
            try {
                items[i].paintNow();
            } catch (Throwable t) {
                // one item's paint failed; the others are still painted
            }
        }
    }

    // The user's selections in a List (its handle, the row, the row's flag), the focused row of a
    // List (its handle, the row) and the selections in a ChoiceGroup (its handle, the row, the
    // row's flag): false for any other event.
    private boolean choiceEvent(int event, Displayable d, Object arguments) {
        int row = intArgument(arguments, 2);
        boolean on = intArgument(arguments, 3) != 0;
        if (event == EVENT_CHOICE_SELECT) {
            Item item = formItem(d, arguments);
            if (item instanceof ChoiceGroup) {
                ((ChoiceGroup) item).rowSelected(row, on);
            }
            return true;
        }
        if (event != EVENT_LIST_SELECT && event != EVENT_LIST_FOCUS) {
            return false;
        }
        if (d instanceof List && intArgument(arguments, 1) == currentId) {
            if (event == EVENT_LIST_SELECT) {
                ((List) d).rowSelected(row, on);
            } else {
                ((List) d).rowFocused(row);
            }
        }
        return true;
    }

    // Argument i of an upcall event: an int of an Object[] of int[]s, or of one int[].
    static int intArgument(Object arguments, int i) {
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

    // Argument i of an upcall event when it is a String, else null.
    static String stringArgument(Object arguments, int i) {
        if (arguments instanceof Object[]) {
            Object[] all = (Object[]) arguments;
            if (i < all.length && all[i] instanceof String) {
                return (String) all[i];
            }
        }
        return null;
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
            display.paintPendingItems();
            display.paintPending();
        }
    }
}
