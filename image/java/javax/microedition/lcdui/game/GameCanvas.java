package javax.microedition.lcdui.game;

import com.vorn.lcdui.CanvasAccess;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// A Canvas with an off-screen buffer of its own, as large as the canvas can be (full screen) and
// white at first, that the game draws into and flushes to the screen when it likes; and the
// states of the game keys, latched so that a quick press between two looks is still seen.
public abstract class GameCanvas extends Canvas {
    public static final int UP_PRESSED = 1 << UP;
    public static final int DOWN_PRESSED = 1 << DOWN;
    public static final int LEFT_PRESSED = 1 << LEFT;
    public static final int RIGHT_PRESSED = 1 << RIGHT;
    public static final int FIRE_PRESSED = 1 << FIRE;
    public static final int GAME_A_PRESSED = 1 << GAME_A;
    public static final int GAME_B_PRESSED = 1 << GAME_B;
    public static final int GAME_C_PRESSED = 1 << GAME_C;
    public static final int GAME_D_PRESSED = 1 << GAME_D;

    private final Image buffer;
    // The Graphics through which the buffer is flushed (only its target is read).
    private final Graphics flushSource;

    protected GameCanvas(boolean suppressKeyEvents) {
        CanvasAccess access = CanvasAccess.get();
        buffer = Image.createImage(Math.max(1, access.fullScreenWidth()), Math.max(1, access.fullScreenHeight()));
        flushSource = buffer.getGraphics();
        if (suppressKeyEvents) {
            access.suppressGameKeys(this);
        }
    }

    // A new Graphics of the buffer each time: the whole buffer, black, the default font, solid.
    protected Graphics getGraphics() {
        return buffer.getGraphics();
    }

    public int getKeyStates() {
        return CanvasAccess.get().takeKeyStates(this);
    }

    public void paint(Graphics g) {
        if (g == null) {
            throw new NullPointerException();
        }
        g.drawImage(buffer, 0, 0, Graphics.TOP | Graphics.LEFT);
    }

    // The whole buffer goes to the screen, when the canvas is shown.
    public void flushGraphics() {
        CanvasAccess.get().flush(this, flushSource, 0, 0, -1, -1);
    }

    // The part of the rectangle within the canvas goes to the screen, when the canvas is shown.
    public void flushGraphics(int x, int y, int width, int height) {
        if (width < 1 || height < 1) {
            return;
        }
        long x1 = Math.max(0, x);
        long y1 = Math.max(0, y);
        long x2 = Math.min((long) x + width, Math.min(getWidth(), buffer.getWidth()));
        long y2 = Math.min((long) y + height, Math.min(getHeight(), buffer.getHeight()));
        if (x1 >= x2 || y1 >= y2) {
            return;
        }
        CanvasAccess.get().flush(this, flushSource, (int) x1, (int) y1, (int) (x2 - x1), (int) (y2 - y1));
    }
}
