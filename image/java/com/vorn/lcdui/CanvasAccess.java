package com.vorn.lcdui;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;

// What the game package's GameCanvas needs of a Canvas beyond the public API: the Canvas class
// installs the one implementation when it is initialised.
public abstract class CanvasAccess {
    private static CanvasAccess installed;

    protected CanvasAccess() {
    }

    public static void install(CanvasAccess access) {
        if (installed == null) {
            installed = access;
        }
    }

    public static CanvasAccess get() {
        return installed;
    }

    // The game keys no longer reach the canvas's key methods; their states are still kept.
    public abstract void suppressGameKeys(Canvas c);

    // The game keys held down now or pressed since the last call, which forgets the presses; 0
    // while the canvas is not shown.
    public abstract int takeKeyStates(Canvas c);

    // A rectangle of an off-screen picture goes to the screen when the canvas is shown (a width of
    // -1: the whole picture); nothing happens otherwise.
    public abstract void flush(Canvas c, Graphics g, int x, int y, int width, int height);

    // Tells the canvas's listeners (a video control drawing on it) that it was shown or hidden, as
    // the display does when it shows and hides the canvas.
    public abstract void fireVisibilityChanged(Canvas c, boolean visible);

    // The size of a canvas in full-screen mode: the largest it can be.
    public abstract int fullScreenWidth();

    public abstract int fullScreenHeight();
}
