package com.vorn.demo;

import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.lcdui.game.LayerManager;
import javax.microedition.lcdui.game.Sprite;
import javax.microedition.lcdui.game.TiledLayer;
import javax.microedition.midlet.MIDlet;

// The game package (`vorn com.vorn.demo.GameDemo`): a full-screen GameCanvas showing a world of
// tiles, larger than the screen, with an animated tile, through a LayerManager whose view window
// follows a player Sprite that the arrow keys move, turn and animate, past a second Sprite with a
// frame sequence and a transform of its own. Every arrow key is one step: the animated tile moves
// on to its next tile, both sprites to their next frames, and the step's state is printed with
// the collisions (player against the other sprite by rectangle and by pixel, against the tiles).
// '#' ends it.
//
// The pictures are made from formulas, so that a test can draw the same scene by the MIDP rules
// and compare it with the screen; their colours are exact in RGB565.
public class GameDemo extends MIDlet {
    static final int TILE = 16;
    static final int COLUMNS = 20;
    static final int ROWS = 24;
    static final int FRAME = 24;
    static final int FRAMES = 3;
    static final int STEP = 8;
    // Tile colours (1 to 4), the sprites' frame colours, the marks drawn on them.
    static final int[] TILE_COLOURS = {0x00FC00, 0x0000F8, 0xF8FC00, 0x00FCF8};
    static final int[] FRAME_COLOURS = {0xF80000, 0xF800F8, 0x404040};
    static final int MARK = 0x808080;
    static final int WHITE = 0xFFFFFF;

    private GameScreen screen;

    protected void startApp() {
        if (screen == null) {
            screen = new GameScreen(this);
            Display.getDisplay(this).setCurrent(screen);
            System.out.println("game: started");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("game: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    // Tile k (1 to 4) of the 64 x 16 tile image at pixel (x, y) of the tile: its colour with a
    // grey diagonal and a dark block in its top-left corner.
    static int tilePixel(int k, int x, int y) {
        if (x < 4 && y < 4) {
            return 0x404040;
        }
        return x == y ? MARK : TILE_COLOURS[k - 1];
    }

    // Frame f (0 to 2) of the sprites' 72 x 24 image at pixel (x, y): an L of the frame's colour
    // with a grey mark at the end of its foot, transparent elsewhere (0: transparent).
    static int framePixel(int f, int x, int y) {
        boolean stem = x >= 2 && x < 9 && y >= 2 && y < 22;
        boolean foot = y >= 15 && y < 22 && x >= 2 && x < 22;
        if (foot && x >= 18) {
            return 0xFF000000 | MARK;
        }
        return stem || foot ? 0xFF000000 | FRAME_COLOURS[f] : 0;
    }

    // The tile of cell (column, row): 0 empty, 1 to 3 static, -1 the animated tile; a clearing
    // of empty cells lies just right of and below the player's start.
    static int cellTile(int column, int row) {
        if (column >= 8 && column <= 11 && row >= 6 && row <= 9) {
            return 0;
        }
        int k = (column + 2 * row) % 5;
        return k == 4 ? -1 : k;
    }

    private static final class GameScreen extends GameCanvas {
        private final GameDemo midlet;
        private final TiledLayer world;
        private final Sprite player;
        private final Sprite other;
        private final LayerManager layers = new LayerManager();
        private final int animated;
        private int step;
        private int viewX;
        private int viewY;

        GameScreen(GameDemo midlet) {
            super(false);
            this.midlet = midlet;
            setFullScreenMode(true);
            Image tiles = Image.createImage(4 * TILE, TILE);
            Graphics tg = tiles.getGraphics();
            for (int k = 1; k <= 4; k++) {
                for (int y = 0; y < TILE; y++) {
                    for (int x = 0; x < TILE; x++) {
                        tg.setColor(tilePixel(k, x, y));
                        tg.fillRect((k - 1) * TILE + x, y, 1, 1);
                    }
                }
            }
            world = new TiledLayer(COLUMNS, ROWS, tiles, TILE, TILE);
            animated = world.createAnimatedTile(1);
            for (int r = 0; r < ROWS; r++) {
                for (int c = 0; c < COLUMNS; c++) {
                    world.setCell(c, r, cellTile(c, r));
                }
            }
            int[] argb = new int[FRAMES * FRAME * FRAME];
            for (int f = 0; f < FRAMES; f++) {
                for (int y = 0; y < FRAME; y++) {
                    for (int x = 0; x < FRAME; x++) {
                        argb[y * FRAMES * FRAME + f * FRAME + x] = framePixel(f, x, y);
                    }
                }
            }
            Image frames = Image.createRGBImage(argb, FRAMES * FRAME, FRAME, true);
            player = new Sprite(frames, FRAME, FRAME);
            player.setFrameSequence(new int[] {0, 1, 2, 1});
            player.defineReferencePixel(FRAME / 2, FRAME / 2);
            player.setRefPixelPosition(120, 120);
            other = new Sprite(player);
            other.setFrameSequence(new int[] {2, 0});
            other.setTransform(Sprite.TRANS_MIRROR_ROT90);
            other.setPosition(150, 140);
            layers.append(player);
            layers.append(other);
            layers.append(world);
        }

        protected void showNotify() {
            draw();
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_POUND) {
                midlet.finished();
                return;
            }
            int action;
            try {
                action = getGameAction(keyCode);
            } catch (IllegalArgumentException e) {
                return;
            }
            int dx = action == LEFT ? -STEP : action == RIGHT ? STEP : 0;
            int dy = action == UP ? -STEP : action == DOWN ? STEP : 0;
            if (dx == 0 && dy == 0) {
                return;
            }
            int keys = getKeyStates();
            step++;
            player.setTransform(action == LEFT ? Sprite.TRANS_MIRROR : action == UP ? Sprite.TRANS_ROT270
                    : action == DOWN ? Sprite.TRANS_ROT90 : Sprite.TRANS_NONE);
            player.setRefPixelPosition(player.getRefPixelX() + dx, player.getRefPixelY() + dy);
            player.nextFrame();
            other.nextFrame();
            world.setAnimatedTile(animated, 1 + step % 4);
            draw();
            String hit = player.collidesWith(other, true) ? "pixel"
                    : player.collidesWith(other, false) ? "rect" : "none";
            System.out.println(new StringBuffer("game: step ").append(step).append(" ref ")
                    .append(player.getRefPixelX()).append(',').append(player.getRefPixelY()).append(" at ")
                    .append(player.getX()).append(',').append(player.getY()).append(" view ").append(viewX).append(',')
                    .append(viewY).append(" frame ")
                    .append(player.getFrame()).append(" keys ").append(Integer.toHexString(keys)).append(" sprite ")
                    .append(hit).append(" tiles ").append(player.collidesWith(world, false) ? "rect" : "none")
                    .append(player.collidesWith(world, true) ? " pixel" : "").toString());
        }

        // The view window keeps the player's reference pixel in the middle of the screen, within
        // the world.
        private void draw() {
            int w = getWidth();
            int h = getHeight();
            viewX = clamp(player.getRefPixelX() - w / 2, 0, COLUMNS * TILE - w);
            viewY = clamp(player.getRefPixelY() - h / 2, 0, ROWS * TILE - h);
            layers.setViewWindow(viewX, viewY, w, h);
            Graphics g = getGraphics();
            g.setColor(WHITE);
            g.fillRect(0, 0, w, h);
            layers.paint(g, 0, 0);
            flushGraphics();
        }

        private static int clamp(int v, int low, int high) {
            return v < low ? low : v > high ? high : v;
        }

        protected void sizeChanged(int w, int h) {
            draw();
        }
    }
}
