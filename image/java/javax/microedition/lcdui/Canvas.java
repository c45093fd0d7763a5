package javax.microedition.lcdui;

import com.vorn.lcdui.CanvasAccess;
import com.vorn.lcdui.NativeUI;
import com.vorn.media.CanvasListener;
import com.vorn.media.CanvasListenerList;
import com.vorn.media.VideoCanvas;

// A Displayable that the application draws itself and that receives key and pointer events. It is
// drawn through the display's screen-sized image, which the display flushes to the screen. A video
// control shows its video on it as a canvas listener: it hears where the canvas is, how large it
// is and whether it is shown.
public abstract class Canvas extends Displayable implements VideoCanvas {
    public static final int UP = 1;
    public static final int DOWN = 6;
    public static final int LEFT = 2;
    public static final int RIGHT = 5;
    public static final int FIRE = 8;
    public static final int GAME_A = 9;
    public static final int GAME_B = 10;
    public static final int GAME_C = 11;
    public static final int GAME_D = 12;
    public static final int KEY_NUM0 = 48;
    public static final int KEY_NUM1 = 49;
    public static final int KEY_NUM2 = 50;
    public static final int KEY_NUM3 = 51;
    public static final int KEY_NUM4 = 52;
    public static final int KEY_NUM5 = 53;
    public static final int KEY_NUM6 = 54;
    public static final int KEY_NUM7 = 55;
    public static final int KEY_NUM8 = 56;
    public static final int KEY_NUM9 = 57;
    public static final int KEY_STAR = 42;
    public static final int KEY_POUND = 35;

    boolean fullScreen;
    // The game keys (a bit per game action) held down now, and those pressed since the game last
    // asked; a GameCanvas may keep the game keys from reaching the key methods.
    int keysDown;
    int keysLatched;
    boolean suppressGameKeys;
    // The size the MIDlet last heard of (its first show's, then each sizeChanged's); -1 before
    // the canvas was first shown.
    int heardWidth = -1;
    int heardHeight = -1;
    private final CanvasListenerList canvasListeners = new CanvasListenerList();

    static {
        CanvasAccess.install(new Access());
    }

    protected Canvas() {
    }

    protected abstract void paint(Graphics g);

    public final void repaint() {
        Display d = display;
        if (d != null) {
            d.requestRepaint(this);
        }
    }

    public final void repaint(int x, int y, int width, int height) {
        Display d = display;
        if (d != null) {
            d.requestRepaint(this, x, y, width, height);
        }
    }

    // Paints a pending repaint now, on the calling thread; nothing when the canvas is not shown.
    public final void serviceRepaints() {
        Display d = display;
        if (d != null && d.current == this) {
            d.paintPending();
        }
    }

    public int getWidth() {
        return painter == Thread.currentThread() ? paintedWidth : NativeUI.canvasGetWidth(fullScreen);
    }

    public int getHeight() {
        return painter == Thread.currentThread() ? paintedHeight : NativeUI.canvasGetHeight(fullScreen);
    }

    // While the display paints the canvas, its paint sees the size it is painted at (the size of
    // the screen image it draws into, which the MIDlet has heard of): a size change that comes
    // meanwhile reaches the MIDlet through sizeChanged before the next paint, not in the middle of
    // this one.
    private Thread painter;
    private int paintedWidth;
    private int paintedHeight;

    void paintAt(Graphics g, int w, int h) {
        paintedWidth = w;
        paintedHeight = h;
        painter = Thread.currentThread();
        try {
            paint(g);
        } finally {
            painter = null;
        }
    }

    // While shown, the form window changes its size and answers with a size change and a repaint.
    public void setFullScreenMode(boolean mode) {
        synchronized (Display.LOCK) {
            if (mode == fullScreen) {
                return;
            }
            fullScreen = mode;
            if (isCurrent()) {
                NativeUI.setFullScreenMode(display.currentId, mode);
            }
        }
    }

    public boolean isDoubleBuffered() {
        return true;
    }

    public boolean hasPointerEvents() {
        return DisplayDevice.current().pointerEvents;
    }

    public boolean hasPointerMotionEvents() {
        return DisplayDevice.current().pointerMotionEvents;
    }

    public boolean hasRepeatEvents() {
        return DisplayDevice.current().repeatEvents;
    }

    public int getKeyCode(int gameAction) {
        int code = DisplayDevice.getKeyCode(gameAction);
        if (code == 0) {
            throw new IllegalArgumentException();
        }
        return code;
    }

    public String getKeyName(int keyCode) {
        return DisplayDevice.getKeyName(keyCode);
    }

    public int getGameAction(int keyCode) {
        return DisplayDevice.getGameAction(keyCode);
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void pointerPressed(int x, int y) {
    }

    protected void pointerReleased(int x, int y) {
    }

    protected void pointerDragged(int x, int y) {
    }

    protected void showNotify() {
    }

    protected void hideNotify() {
    }

    // ---- The canvas as a video target ----

    // Where the canvas's picture starts on the form window: the canvas fills it.
    public int getX() {
        return NativeUI.canvasGetX();
    }

    public int getY() {
        return NativeUI.canvasGetY();
    }

    // Shown on the form window at this moment (the MIDlet may be in the background).
    public boolean isShownNow() {
        return isCurrent();
    }

    public void addCanvasListener(CanvasListener listener) {
        canvasListeners.add(this, listener);
    }

    public void removeCanvasListener(CanvasListener listener) {
        canvasListeners.remove(listener);
    }

    private void fireVisibilityChanged(boolean visible) {
        canvasListeners.fireVisibilityChanged(this, visible);
    }

    // ---- The display's side ----

    int show() {
        if (this instanceof javax.microedition.lcdui.game.GameCanvas) {
            return NativeUI.showGameCanvas(this);
        }
        return NativeUI.showCanvas(this);
    }

    void shown() {
        keysDown = 0;
        keysLatched = 0;
        repaint();
        fireVisibilityChanged(true);
    }

    void hidden() {
        keysDown = 0;
        keysLatched = 0;
        fireVisibilityChanged(false);
    }

    // A canvas whose size changed while it was hidden hears of the new size first.
    void notifyShown() {
        if (heardWidth == -1) {
            heardWidth = getWidth();
            heardHeight = getHeight();
        } else {
            heardSize();
        }
        showNotify();
    }

    // The MIDlet hears of the canvas's size when it differs from the one it last heard of (on the
    // event thread), and video shown on it follows; false when the size is the one it knows.
    boolean heardSize() {
        int w = getWidth();
        int h = getHeight();
        if (w == heardWidth && h == heardHeight) {
            return false;
        }
        heardWidth = w;
        heardHeight = h;
        try {
            sizeChanged(w, h);
        } catch (Throwable t) {
            Display.report(t);
        }
        sizeChangedNotice();
        return true;
    }

    // Whether the MIDlet knows the canvas's size now.
    boolean sizeHeard() {
        return getWidth() == heardWidth && getHeight() == heardHeight;
    }

    void notifyHidden() {
        hideNotify();
    }

    // The canvas's size changed: video shown on it follows.
    void sizeChangedNotice() {
        canvasListeners.fireLocationAndSize(this);
    }

    // A key from the form window (how: 0 pressed, 1 repeated, 2 released). The game keys' states
    // are kept for a GameCanvas, which may keep them from the key methods.
    void keyEvent(int keyCode, int how) {
        int bit = gameKeyBit(keyCode);
        synchronized (Display.LOCK) {
            if (how == 2) {
                keysDown &= ~bit;
            } else {
                keysDown |= bit;
                keysLatched |= bit;
            }
        }
        if (bit != 0 && suppressGameKeys) {
            return;
        }
        try {
            if (how == 0) {
                keyPressed(keyCode);
            } else if (how == 1) {
                keyRepeated(keyCode);
            } else {
                keyReleased(keyCode);
            }
        } catch (Throwable t) {
            Display.report(t);
        }
    }

    void pointerEvent(int x, int y, int how) {
        try {
            if (how == 0) {
                pointerPressed(x, y);
            } else if (how == 2) {
                pointerReleased(x, y);
            } else {
                pointerDragged(x, y);
            }
        } catch (Throwable t) {
            Display.report(t);
        }
    }

    // The state bit of a key's game action (1 << action), 0 for a key without one.
    private static int gameKeyBit(int keyCode) {
        int action;
        try {
            action = DisplayDevice.getGameAction(keyCode);
        } catch (IllegalArgumentException e) {
            return 0;
        }
        return action > 0 && action < 32 ? 1 << action : 0;
    }

    // What GameCanvas, in the game package, needs of a Canvas.
    private static final class Access extends CanvasAccess {
        public void suppressGameKeys(Canvas c) {
            c.suppressGameKeys = true;
        }

        public int takeKeyStates(Canvas c) {
            synchronized (Display.LOCK) {
                if (!c.isCurrent()) {
                    return 0;
                }
                int states = c.keysDown | c.keysLatched;
                c.keysLatched = 0;
                return states;
            }
        }

        public void flush(Canvas c, Graphics g, int x, int y, int width, int height) {
            Display d = c.display;
            if (d != null) {
                d.flushGameBuffer(c, g, x, y, width, height);
            }
        }

        public void fireVisibilityChanged(Canvas c, boolean visible) {
            c.fireVisibilityChanged(visible);
        }

        public int fullScreenWidth() {
            return DisplayDevice.current().fullScreenWidth;
        }

        public int fullScreenHeight() {
            return DisplayDevice.current().fullScreenHeight;
        }
    }
}
