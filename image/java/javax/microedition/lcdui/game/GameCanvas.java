package javax.microedition.lcdui.game;

import com.vorn.lcdui.NativeUI;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// A Canvas with an off-screen buffer of its own that the game draws into and flushes when it
// likes.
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

    private Image buffer;
    private final boolean suppressKeys;

    protected GameCanvas(boolean suppressKeyEvents) {
        suppressKeys = suppressKeyEvents;
    }

    protected Graphics getGraphics() {
        return buffer().getGraphics();
    }

    public int getKeyStates() {
        return 0;
    }

    public void paint(Graphics g) {
        g.drawImage(buffer(), 0, 0, Graphics.TOP | Graphics.LEFT);
    }

    public void flushGraphics() {
        NativeUI.gameCanvasFlushAll(buffer().getGraphics());
    }

    public void flushGraphics(int x, int y, int width, int height) {
        NativeUI.gameCanvasFlushGraphics(buffer().getGraphics(), x, y, width, height);
    }

    private Image buffer() {
        int w = getWidth();
        int h = getHeight();
        if (buffer == null || buffer.getWidth() != w || buffer.getHeight() != h) {
            buffer = Image.createImage(w, h);
        }
        return buffer;
    }
}
