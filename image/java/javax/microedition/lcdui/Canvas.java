package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A Displayable that the application draws itself and that receives key and pointer events. It is
// drawn through the display's screen-sized image, which the display flushes to the screen.
public abstract class Canvas extends Displayable {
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
        if (width > 0 && height > 0) {
            repaint();
        }
    }

    public final void serviceRepaints() {
        Display d = display;
        if (d != null) {
            d.paintPending();
        }
    }

    public int getWidth() {
        return NativeUI.canvasGetWidth(fullScreen);
    }

    public int getHeight() {
        return NativeUI.canvasGetHeight(fullScreen);
    }

    // While shown, the form window changes its size and answers with a size change and a repaint.
    public void setFullScreenMode(boolean mode) {
        if (mode == fullScreen) {
            return;
        }
        fullScreen = mode;
        Display d = display;
        if (d != null && d.current == this) {
            NativeUI.setFullScreenMode(d.currentId, mode);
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

    int show() {
        if (this instanceof javax.microedition.lcdui.game.GameCanvas) {
            return NativeUI.showGameCanvas(this);
        }
        return NativeUI.showCanvas(this);
    }

    void shown() {
        showNotify();
        repaint();
    }

    void hidden() {
        hideNotify();
    }
}
