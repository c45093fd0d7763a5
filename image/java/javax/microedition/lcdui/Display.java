package javax.microedition.lcdui;

import com.vorn.ams.Main;
import com.vorn.ams.UiEvents;
import com.vorn.device.Device;
import com.vorn.lcdui.NativeUI;
import com.vorn.lcdui.NativeUIEvents;

import java.util.Timer;
import java.util.TimerTask;
import java.util.Vector;

import javax.microedition.midlet.MIDlet;

// The display of a MIDlet, and the display manager behind it. Showing a displayable resets the
// form window and shows the new one through its peer; the form window's events (native-UI upcall
// events: keys, the pointer, repaints, size changes, commands, item values, the selections in
// lists and choice groups) and the codes of the input ring (the flush timer, orientation, and
// the keys that reach the main window) come in on the event thread and go to the current
// displayable. A Canvas is painted into a screen-sized image there and flushed to the form window.
//
// Any thread may call the UI classes. Their state and the form window's peers are guarded by one
// lock, LOCK, which is never held while the MIDlet's own code runs: listeners, paint and the
// notifications are called after it is let go, so a MIDlet thread that holds a lock of its own
// while it calls setCurrent cannot deadlock with a paint that needs that lock. Paints are
// serialised by a lock of their own, held around the call into the MIDlet's paint.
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

    // The lock of the LCDUI's state and its natives (see above).
    static final Object LOCK = new Object();

    // Kinds of the input codes.
    private static final int KIND_POINTER_DRAG = 0;
    private static final int KIND_POINTER_PRESS = 1;
    private static final int KIND_POINTER_RELEASE = 2;
    private static final int KIND_KEY_DOWN = 3;
    private static final int KIND_KEY_UP = 4;
    private static final int KIND_SYSTEM = 9;
    private static final int SYSTEM_FLUSH_TIMER = 5;
    // The display turned (its index, 0 to 3 for 0 to 270 degrees, in the bits above).
    private static final int SYSTEM_ORIENTATION = 6;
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
    // The image types of getBestImageWidth and getBestImageHeight.
    private static final int LAST_IMAGE_TYPE = ALERT;

    private static Display display;
    // Commands get their native ids once per form-window generation: every reset of the form
    // window starts the ids again, and a Command that several owners show keeps one id meanwhile.
    private static int commandGeneration = 1;

    Displayable current;
    // The current displayable's id (Canvas, GameCanvas, Form, Alert) or peer handle (List, TextBox).
    int currentId;
    // The repaint asked for, as a rectangle of the current Canvas (empty: none).
    private int dirtyX1;
    private int dirtyY1;
    private int dirtyX2;
    private int dirtyY2;
    private Image screen;
    // What the flush timer sends again: the Graphics of the picture flushed last.
    private Graphics lastFlushed;
    private final Object paintLock = new Object();
    // Work for the event thread, in order: show and hide notifications, then callSerially's
    // Runnables, then the pending paints.
    private final Vector notices = new Vector();
    private Runnable[] serial = new Runnable[0];
    private final Vector itemsToPaint = new Vector();
    private Timer alertTimer;
    // The thread that runs the MIDlet's notifications, callbacks and paints (set by its first event).
    private Thread eventThread;

    private Display() {
    }

    public static Display getDisplay(MIDlet m) {
        if (m == null) {
            throw new NullPointerException();
        }
        synchronized (LOCK) {
            if (display == null) {
                display = new Display();
                NativeUIEvents.openQueue();
                NativeUIEvents.setTarget(UI_SUB_CODE, 0);
                Main.setUi(new Events());
            }
            return display;
        }
    }

    // The displayable shown now, or null.
    static Displayable shownDisplayable() {
        Display d = display;
        return d == null ? null : d.current;
    }

    static int commandGeneration() {
        return commandGeneration;
    }

    // A MIDlet's callback failed: its stack trace goes to the console and the events go on.
    static void report(Throwable t) {
        System.err.println("Uncaught exception in a MIDlet callback:");
        t.printStackTrace();
    }

    public Displayable getCurrent() {
        return current;
    }

    // An Alert returns to what was shown before it (or, when an Alert was shown, to where that
    // one was going); null shows nothing new.
    public void setCurrent(Displayable next) {
        if (next == null) {
            return;
        }
        synchronized (LOCK) {
            if (next instanceof Alert && next != current) {
                Displayable before = current instanceof Alert ? ((Alert) current).next : current;
                ((Alert) next).next = before;
            }
            show(next);
        }
        Main.wakeEvents();
    }

    public void setCurrent(Alert alert, Displayable nextDisplayable) {
        if (alert == null || nextDisplayable == null) {
            throw new NullPointerException();
        }
        if (nextDisplayable instanceof Alert) {
            throw new IllegalArgumentException();
        }
        synchronized (LOCK) {
            alert.next = nextDisplayable;
            show(alert);
        }
        Main.wakeEvents();
    }

    public void setCurrentItem(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        synchronized (LOCK) {
            Form form = item.owner;
            if (form == null) {
                throw new IllegalStateException();
            }
            show(form);
            if (item.handle != 0) {
                NativeUI.formSetFocus(item.handle);
            }
        }
        Main.wakeEvents();
    }

    // Under LOCK: the form window shows next in place of the current displayable. The MIDlet
    // hears of it (hideNotify, showNotify) on the event thread.
    private void show(Displayable next) {
        if (next == current) {
            return;
        }
        Displayable previous = current;
        if (previous != null) {
            previous.hidden();
            noticeHidden(previous);
            NativeUI.displayDropped();
            NativeUI.resetForm();
            commandGeneration++;
        }
        current = next;
        next.display = this;
        lastFlushed = null;
        clearDirty();
        next.registerCommands();
        currentId = next.show();
        notices.addElement(new Notice(Notice.SHOW, next));
        next.shown();
        NativeUI.displayShown();
    }

    // Under LOCK: the MIDlet hears that d was hidden, unless it has not heard yet that d was shown
    // (the show was superseded before the event thread got to it): then it hears of neither.
    private void noticeHidden(Displayable d) {
        for (int i = notices.size() - 1; i >= 0; i--) {
            Notice n = (Notice) notices.elementAt(i);
            if (n.displayable == d && n.kind == Notice.SHOW) {
                notices.removeElementAt(i);
                return;
            }
        }
        notices.addElement(new Notice(Notice.HIDE, d));
    }

    // An Alert's end: by the user's command or its timeout. The Alert's next displayable comes
    // back unless something else was shown meanwhile.
    void dismiss(Alert alert) {
        synchronized (LOCK) {
            if (current == alert && alert.next != null) {
                show(alert.next);
            }
        }
        Main.wakeEvents();
    }

    // Under LOCK: an Alert that times out ends after its timeout, counted from now. A later
    // show of the same Alert makes the earlier timer's end do nothing.
    void startAlertTimer(final Alert alert, final int shows, int timeout) {
        if (alertTimer == null) {
            alertTimer = new Timer();
        }
        // The timer's thread hands the end to the event thread, where listeners are called.
        alertTimer.schedule(new TimerTask() {
            public void run() {
                callSerially(new Runnable() {
                    public void run() {
                        alert.timedOut(shows);
                    }
                });
            }
        }, timeout);
    }

    // Runs r on the event thread (at once when no display exists yet: there is no event thread
    // to serialise with).
    static void later(Runnable r) {
        Display d = display;
        if (d == null) {
            r.run();
        } else {
            d.callSerially(r);
        }
    }

    public void callSerially(Runnable r) {
        // Run on the event thread with the next round of events.
        synchronized (LOCK) {
            serial = append(serial, r);
        }
        Main.wakeEvents();
    }

    public boolean isColor() {
        return DisplayDevice.current().isColor;
    }

    public int numColors() {
        DisplayDevice d = DisplayDevice.current();
        return d.isColor ? 1 << d.depth : 1 << Math.min(d.depth, 8);
    }

    public int numAlphaLevels() {
        return 256;
    }

    public int getColor(int colorSpecifier) {
        if (colorSpecifier < COLOR_BACKGROUND || colorSpecifier > COLOR_HIGHLIGHTED_BORDER) {
            throw new IllegalArgumentException();
        }
        return NativeUI.getColor(colorSpecifier);
    }

    public int getBorderStyle(boolean highlighted) {
        return NativeUI.getBorderStyle(highlighted);
    }

    public int getBestImageWidth(int imageType) {
        checkImageType(imageType);
        return bestImageSize(NativeUI.getBestImageWidth());
    }

    public int getBestImageHeight(int imageType) {
        checkImageType(imageType);
        return bestImageSize(NativeUI.getBestImageHeight());
    }

    private static void checkImageType(int imageType) {
        if (imageType < LIST_ELEMENT || imageType > LAST_IMAGE_TYPE) {
            throw new IllegalArgumentException();
        }
    }

    // The platform states no best size (-1): any size is as good, which MIDP writes as 0.
    private static int bestImageSize(int size) {
        return size < 0 ? 0 : size;
    }

    // The backlight goes into its recorded state (on, unless the application manager switched it
    // off): false while the MIDlet is in the background.
    public boolean flashBacklight(int duration) {
        if (duration < 0) {
            throw new IllegalArgumentException();
        }
        if (!inForeground() || !Device.isSupported(Device.BACKLIGHT)) {
            return false;
        }
        return Device.activate(Device.BACKLIGHT, duration);
    }

    // Vibrates for the duration (0 stops a vibration): false while the MIDlet is in the background
    // or when the vibrator could not start.
    public boolean vibrate(int duration) {
        if (duration < 0) {
            throw new IllegalArgumentException();
        }
        if (!inForeground() || !Device.isSupported(Device.VIBRATOR)) {
            return false;
        }
        if (duration == 0) {
            Device.setState(Device.VIBRATOR, 0);
            return true;
        }
        return Device.activate(Device.VIBRATOR, duration);
    }

    // A paused MIDlet is in the background.
    static boolean inForeground() {
        return Main.runState() != Main.STATE_PAUSED;
    }

    private static Runnable[] append(Runnable[] list, Runnable r) {
        Runnable[] longer = new Runnable[list.length + 1];
        System.arraycopy(list, 0, longer, 0, list.length);
        longer[list.length] = r;
        return longer;
    }

    // ---- Canvas painting ----

    private void clearDirty() {
        dirtyX1 = 0;
        dirtyY1 = 0;
        dirtyX2 = 0;
        dirtyY2 = 0;
    }

    // A repaint of the canvas's rectangle (in long arithmetic: a huge one is the whole canvas).
    void requestRepaint(Canvas c, long x, long y, long w, long h) {
        synchronized (LOCK) {
            if (c != current || w <= 0 || h <= 0) {
                return;
            }
            int cw = c.getWidth();
            int ch = c.getHeight();
            int x1 = (int) Math.max(0, Math.min(x, cw));
            int y1 = (int) Math.max(0, Math.min(y, ch));
            int x2 = (int) Math.max(0, Math.min(x + w, cw));
            int y2 = (int) Math.max(0, Math.min(y + h, ch));
            if (x1 >= x2 || y1 >= y2) {
                return;
            }
            if (dirtyX1 >= dirtyX2) {
                dirtyX1 = x1;
                dirtyY1 = y1;
                dirtyX2 = x2;
                dirtyY2 = y2;
            } else {
                dirtyX1 = Math.min(dirtyX1, x1);
                dirtyY1 = Math.min(dirtyY1, y1);
                dirtyX2 = Math.max(dirtyX2, x2);
                dirtyY2 = Math.max(dirtyY2, y2);
            }
        }
        Main.wakeEvents();
    }

    void requestRepaint(Canvas c) {
        requestRepaint(c, 0, 0, Integer.MAX_VALUE, Integer.MAX_VALUE);
    }

    // Paints the current Canvas when a repaint is pending, and flushes it to the form window. The
    // event thread calls it, and serviceRepaints on the thread that asks. A canvas is painted only
    // once the MIDlet has heard that it was shown (and that the screen before it was hidden) and
    // of the size it is painted at: the event thread tells it first; a show or a size change that
    // comes in between, or a paint asked for on another thread meanwhile, leaves the paint to the
    // event thread's next round, which the show or the size change woke.
    void paintPending() {
        if (Thread.currentThread() == eventThread) {
            runNotices();
            Displayable d = current;
            if (d instanceof Canvas) {
                ((Canvas) d).heardSize();
            }
        }
        synchronized (paintLock) {
            Canvas c;
            Graphics g;
            int x;
            int y;
            int width;
            int height;
            int w;
            int h;
            synchronized (LOCK) {
                if (dirtyX1 >= dirtyX2 || !(current instanceof Canvas) || !notices.isEmpty()
                        || !((Canvas) current).sizeHeard()) {
                    return;
                }
                c = (Canvas) current;
                w = c.getWidth();
                h = c.getHeight();
                if (w <= 0 || h <= 0) {
                    return;  // nothing of the canvas is on the screen
                }
                if (screen == null || screen.getWidth() != w || screen.getHeight() != h) {
                    screen = Image.createImage(w, h);
                }
                // The screen's Graphics: its drawing reaches the display, so it refuses copyArea.
                g = new Graphics();
                g.setDestination(screen);
                g.setScreenGraphicsBehavior(w, h);
                x = dirtyX1;
                y = dirtyY1;
                width = dirtyX2 - dirtyX1;
                height = dirtyY2 - dirtyY1;
                g.clipRect(x, y, width, height);
                clearDirty();
            }
            try {
                c.paintAt(g, w, h);
            } catch (Throwable t) {
                report(t);
                return;
            }
            synchronized (LOCK) {
                if (current != c) {
                    return;
                }
                // The part painted goes to the screen (all of it when the whole canvas was).
                lastFlushed = g;
                if (width == screen.getWidth() && height == screen.getHeight()) {
                    NativeUI.canvasFlushAll(g);
                } else {
                    NativeUI.canvasFlushGraphics(g, x, y, width, height);
                }
            }
        }
    }

    // A GameCanvas's buffer goes to the screen when the canvas is shown (all of it when w is -1);
    // nothing happens otherwise.
    void flushGameBuffer(Canvas c, Graphics g, int x, int y, int w, int h) {
        synchronized (LOCK) {
            if (current != c || h == 0) {
                return;
            }
            lastFlushed = g;
            if (w == -1) {
                NativeUI.gameCanvasFlushAll(g);
            } else if (w > 0 && h > 0) {
                NativeUI.gameCanvasFlushGraphics(g, x, y, w, h);
            }
        }
    }

    // The flush timer: the last picture goes to the form window now (a flush too soon after the
    // previous one was not sent).
    private void flushAgain() {
        synchronized (LOCK) {
            if (current instanceof Canvas && lastFlushed != null) {
                NativeUI.flushAll(lastFlushed);
            }
        }
    }

    // ---- The event thread ----

    // Show and hide notifications, the paints requested so far (custom items', the canvas's), then
    // callSerially's Runnables, which so find every repaint asked for before them done, and the
    // notifications and paints of what they showed and asked for: each failure is reported and the
    // rest still runs.
    private void idle() {
        runNotices();
        paintPendingItems();
        paintPending();
        if (runSerial()) {
            runNotices();
            paintPendingItems();
            paintPending();
        }
    }

    private void runNotices() {
        while (true) {
            Notice n;
            synchronized (LOCK) {
                if (notices.isEmpty()) {
                    return;
                }
                n = (Notice) notices.elementAt(0);
                notices.removeElementAt(0);
            }
            try {
                if (n.item != null) {
                    n.item.notifyShown(n.kind == Notice.ITEM_SHOW);
                } else if (n.kind == Notice.SHOW) {
                    n.displayable.notifyShown();
                } else {
                    n.displayable.notifyHidden();
                }
            } catch (Throwable t) {
                report(t);
            }
        }
    }

    // Whether there were any to run.
    private boolean runSerial() {
        Runnable[] list;
        synchronized (LOCK) {
            list = serial;
            if (list.length == 0) {
                return false;
            }
            serial = new Runnable[0];
        }
        for (int i = 0; i < list.length; i++) {
            try {
                list[i].run();
            } catch (Throwable t) {
                report(t);
            }
        }
        return true;
    }

    // A CustomItem asks to be painted: on the event thread, with the next round of events.
    static void requestItemPaint(CustomItem item) {
        Display d = display;
        if (d == null) {
            return;
        }
        synchronized (LOCK) {
            if (!d.itemsToPaint.contains(item)) {
                d.itemsToPaint.addElement(item);
            }
        }
        Main.wakeEvents();
    }

    // Queues a CustomItem's showNotify or hideNotify for the event thread.
    static void noticeItem(CustomItem item, boolean shown) {
        Display d = display;
        if (d == null) {
            return;
        }
        synchronized (LOCK) {
            d.notices.addElement(new Notice(shown ? Notice.ITEM_SHOW : Notice.ITEM_HIDE, item));
        }
        Main.wakeEvents();
    }

    private void paintPendingItems() {
        CustomItem[] items;
        synchronized (LOCK) {
            if (itemsToPaint.isEmpty()) {
                return;
            }
            items = new CustomItem[itemsToPaint.size()];
            itemsToPaint.copyInto(items);
            itemsToPaint.removeAllElements();
        }
        for (int i = 0; i < items.length; i++) {
            synchronized (paintLock) {
                items[i].paintNow();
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
            } else if (((code >> 4) & 0xff) == SYSTEM_ORIENTATION) {
                orientationChanged();
            } else if (current instanceof Canvas) {
                requestRepaint((Canvas) current);
            }
            return;
        }
        Displayable d = current;
        if (!(d instanceof Canvas)) {
            return;
        }
        Canvas c = (Canvas) d;
        if (kind == KIND_KEY_DOWN) {
            if ((code >> 4) != KEY_SELECT) {
                c.keyEvent(code >> 4, 0);
            }
        } else if (kind == KIND_KEY_UP) {
            c.keyEvent(code >> 4, 2);
        } else if (kind <= KIND_POINTER_RELEASE) {
            c.pointerEvent(code >>> 19, (code >> 6) & 0xfff, kind == KIND_POINTER_PRESS ? 0
                    : kind == KIND_POINTER_RELEASE ? 2 : 1);
        }
    }

    // The display's orientation as last read; a turn by a quarter changes a Canvas's width and
    // height, which the shown Canvas learns through sizeChanged (once, whether the turn or the
    // form window's new size tells the display first).
    private final DisplayOrientation orientation = orientationNow();

    private static DisplayOrientation orientationNow() {
        DisplayOrientation o = new DisplayOrientation();
        DisplayOrientation.getOrientation(o);
        return o;
    }

    private void orientationChanged() {
        int before = orientation.index;
        DisplayOrientation.getOrientation(orientation);
        Displayable d = current;
        if (orientation.index == before || !(d instanceof Canvas)) {
            return;
        }
        Canvas c = (Canvas) d;
        if (c.heardSize()) {
            requestRepaint(c);
        }
    }

    // A native-UI event: the event code, then the displayable or item and the event's values.
    // The item of the shown Form whose handle is the event's first value; null for other screens.
    private static Item formItem(Displayable d, Object arguments) {
        synchronized (LOCK) {
            return d instanceof Form ? ((Form) d).itemByHandle(intArgument(arguments, 1)) : null;
        }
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
            c.keyEvent(intArgument(arguments, 2), intArgument(arguments, 3));
        } else if (event == EVENT_POINTER) {
            c.pointerEvent(intArgument(arguments, 2), intArgument(arguments, 3), intArgument(arguments, 4));
        } else if (event == EVENT_REPAINT) {
            requestRepaint(c);
        } else if (event == EVENT_SIZE_CHANGED) {
            // The event's size is the form window's at the time; the canvas's own is read now.
            c.heardSize();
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
        try {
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
        } catch (Throwable t) {
            report(t);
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

    // A notification for the event thread: a displayable shown or hidden, a custom item placed
    // on the shown form or taken off it.
    private static final class Notice {
        static final int SHOW = 0;
        static final int HIDE = 1;
        static final int ITEM_SHOW = 2;
        static final int ITEM_HIDE = 3;

        final int kind;
        final Displayable displayable;
        final CustomItem item;

        Notice(int kind, Displayable d) {
            this.kind = kind;
            this.displayable = d;
            this.item = null;
        }

        Notice(int kind, CustomItem item) {
            this.kind = kind;
            this.displayable = null;
            this.item = item;
        }
    }

    // The event thread's calls: the thread is known from its first one on.
    private static final class Events implements UiEvents {
        public void input(int code) {
            display.eventThread = Thread.currentThread();
            display.input(code);
        }

        public void upcall(int subCode, Object arguments) {
            display.eventThread = Thread.currentThread();
            display.upcall(subCode, arguments);
        }

        public void idle() {
            display.eventThread = Thread.currentThread();
            display.idle();
        }
    }
}
