package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// The game package through its MIDP API: a Sprite's eight transforms (which pixels of a frame are
// opaque after each, tested by pixel-level collisions and by painting), the reference pixel that
// stays put, collision rectangles beyond the frame, frame sequences and new frame sets, the
// TiledLayer's cells and animated tiles, the LayerManager's order and view window, and the
// documented argument checks. run returns 0, or the number of the first failed check.
public class GameChecks {
    private static final int INK = 0xFF000000;
    // White as an image keeps it (RGB565).
    private static final int BACKGROUND = 0xF8FCF8;

    // A 3 x 2 frame, opaque where the row has 'X':  X . .
    //                                               X X .
    // and where its pixels are after each transform (by value 0 to 7), worked out from the MIDP
    // definitions (the mirror about the vertical axis comes first, then the clockwise turn).
    private static final String[][] TRANSFORMED = {
        {"X..", "XX."},       // TRANS_NONE
        {"XX.", "X.."},       // TRANS_MIRROR_ROT180
        {"..X", ".XX"},       // TRANS_MIRROR
        {".XX", "..X"},       // TRANS_ROT180
        {"XX", ".X", ".."},   // TRANS_MIRROR_ROT270
        {"XX", "X.", ".."},   // TRANS_ROT90
        {"..", ".X", "XX"},   // TRANS_ROT270
        {"..", "X.", "XX"},   // TRANS_MIRROR_ROT90
    };
    // Where the frame's pixel (2, 0) lands after each transform.
    private static final int[][] CORNER = {{2, 0}, {2, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {0, 0}, {1, 0}};

    private static Image frameImage() {
        int[] argb = {INK, 0, 0, INK, INK, 0};
        return Image.createRGBImage(argb, 3, 2, true);
    }

    private static Sprite probe(int x, int y) {
        Sprite s = new Sprite(Image.createRGBImage(new int[] {INK}, 1, 1, true));
        s.setPosition(x, y);
        return s;
    }

    // Each transform: the transformed size, which pixels collide (a one-pixel probe over each pixel
    // of the bounds and just outside them), and the same pixels painted.
    static int transforms() {
        for (int t = 0; t < 8; t++) {
            Sprite s = new Sprite(frameImage());
            s.setPosition(10, 20);
            s.setTransform(t);
            String[] rows = TRANSFORMED[t];
            s.setPosition(10, 20);
            if (s.getWidth() != rows[0].length() || s.getHeight() != rows.length) return 100 + t;
            Image canvas = Image.createImage(20, 10);
            Graphics g = canvas.getGraphics();
            g.translate(-10, -20);
            s.paint(g);
            int[] painted = new int[20 * 10];
            canvas.getRGB(painted, 0, 20, 0, 0, 20, 10);
            for (int y = -1; y <= rows.length; y++) {
                for (int x = -1; x <= rows[0].length(); x++) {
                    boolean inside = y >= 0 && x >= 0 && y < rows.length && x < rows[0].length();
                    boolean opaque = inside && rows[y].charAt(x) == 'X';
                    Sprite p = probe(10 + x, 20 + y);
                    if (s.collidesWith(p, true) != opaque) return 200 + t * 20 + (y + 1) * 5 + x + 1;
                    if (s.collidesWith(p, false) != inside) return 400 + t;
                    if (p.collidesWith(s, true) != opaque) return 500 + t;
                    if (inside && ((painted[y * 20 + x] & 0xFFFFFF) != BACKGROUND) != opaque) return 600 + t;
                }
            }
        }
        return 0;
    }

    // The reference pixel stays where it is while the frame turns about it; the corner it is on
    // decides where the frame's top-left corner goes.
    static int referencePixel() {
        Sprite s = new Sprite(frameImage());
        s.defineReferencePixel(2, 0);
        s.setRefPixelPosition(50, 50);
        for (int t = 0; t < 8; t++) {
            s.setTransform(t);
            if (s.getRefPixelX() != 50 || s.getRefPixelY() != 50) return 700 + t;
            if (s.getX() != 50 - CORNER[t][0] || s.getY() != 50 - CORNER[t][1]) return 710 + t;
        }
        // Defining it again moves nothing on the screen.
        s.setTransform(Sprite.TRANS_NONE);
        s.defineReferencePixel(0, 1);
        if (s.getX() != 48 || s.getY() != 50 || s.getRefPixelX() != 48 || s.getRefPixelY() != 51) return 720;
        return 0;
    }

    // A collision rectangle reaching beyond the frame collides there by rectangle only (pixels
    // outside the frame are transparent); it turns with the frame.
    static int collisionRectangle() {
        Sprite s = new Sprite(frameImage());
        s.defineCollisionRectangle(1, 0, 5, 2);
        if (!s.collidesWith(probe(5, 0), false) || s.collidesWith(probe(5, 0), true)) return 800;
        if (s.collidesWith(probe(0, 0), false)) return 801;  // left of the rectangle
        if (!s.collidesWith(probe(1, 1), true)) return 802;
        s.setTransform(Sprite.TRANS_MIRROR);
        s.setPosition(0, 0);
        // Mirrored, the rectangle spans x -3 to 1.
        if (!s.collidesWith(probe(-3, 0), false) || s.collidesWith(probe(2, 0), false)) return 803;
        // An invisible sprite collides with nothing.
        s.setVisible(false);
        if (s.collidesWith(probe(0, 0), false)) return 804;
        // Against an image: its own opaque pixels.
        Sprite t = new Sprite(frameImage());
        Image dot = Image.createRGBImage(new int[] {0, INK}, 2, 1, true);
        if (!t.collidesWith(dot, 0, 1, true) || t.collidesWith(dot, 1, 0, true) || !t.collidesWith(dot, 1, 0, false)) {
            return 805;
        }
        return 0;
    }

    // Frames: the sequence, its wrap both ways, and a new frame set keeping or resetting them.
    static int frames() {
        Image four = Image.createImage(8, 2);  // four 2 x 2 frames
        Sprite s = new Sprite(four, 2, 2);
        if (s.getRawFrameCount() != 4 || s.getFrameSequenceLength() != 4) return 900;
        s.setFrameSequence(new int[] {3, 1, 2});
        s.prevFrame();
        if (s.getFrame() != 2) return 901;
        s.nextFrame();
        if (s.getFrame() != 0) return 902;
        s.setFrame(1);
        // More frames keep the current frame and the custom sequence.
        s.setImage(Image.createImage(12, 2), 2, 2);
        if (s.getFrame() != 1 || s.getFrameSequenceLength() != 3 || s.getRawFrameCount() != 6) return 903;
        // Fewer reset both; a new frame size resets the collision rectangle to the new frame.
        s.defineCollisionRectangle(0, 0, 1, 1);
        s.setImage(Image.createImage(4, 4), 4, 2);
        if (s.getFrame() != 0 || s.getFrameSequenceLength() != 2 || s.getWidth() != 4 || s.getHeight() != 2) return 904;
        if (!s.collidesWith(probe(3, 1), false)) return 905;
        // A turned sprite keeps its reference pixel on the screen when its frame size changes.
        Sprite r = new Sprite(four, 2, 2);
        r.defineReferencePixel(1, 1);
        r.setTransform(Sprite.TRANS_ROT90);
        r.setRefPixelPosition(30, 40);
        r.setImage(Image.createImage(12, 4), 4, 4);
        if (r.getRefPixelX() != 30 || r.getRefPixelY() != 40) return 906;
        // A copy has its own sequence.
        s.setFrameSequence(new int[] {1, 0, 1});
        Sprite copy = new Sprite(s);
        copy.setFrameSequence(null);
        if (s.getFrameSequenceLength() != 3 || copy.getFrameSequenceLength() != 2 || copy.getX() != s.getX()) return 907;
        return 0;
    }

    // Argument checks, in the order the API documents them: operation op of each class.
    static RuntimeException thrown(int op) {
        Image image = Image.createImage(8, 4);
        Sprite s = new Sprite(image, 4, 4);
        TiledLayer t = new TiledLayer(3, 2, image, 4, 4);
        LayerManager m = new LayerManager();
        try {
            switch (op) {
                case 0: new Sprite((Image) null); break;
                case 1: new Sprite(image, 3, 4); break;        // not a whole number of frames
                case 2: new Sprite(image, 0, 4); break;
                case 3: s.setFrameSequence(new int[0]); break;
                case 4: s.setFrameSequence(new int[] {0, 2}); break;
                case 5: s.setFrame(2); break;
                case 6: s.setTransform(8); break;
                case 7: s.defineCollisionRectangle(0, 0, -1, 1); break;
                case 8: s.collidesWith((Sprite) null, false); break;
                case 9: new TiledLayer(0, 1, image, 4, 4); break;
                case 10: new TiledLayer(1, 1, image, 3, 4); break;
                case 11: t.setCell(3, 0, 1); break;
                case 12: t.setCell(0, 0, 3); break;             // two static tiles
                case 13: t.setCell(0, 0, -1); break;            // no animated tile yet
                case 14: t.fillCells(0, 0, -1, 1, 1); break;
                case 15: t.fillCells(1, 0, 3, 1, 1); break;
                case 16: t.createAnimatedTile(3); break;
                case 17: t.getAnimatedTile(-1); break;
                case 18: m.append(null); break;
                case 19: m.insert(s, 1); break;                 // an empty manager
                case 20: m.getLayerAt(0); break;
                case 21: m.setViewWindow(0, 0, -1, 1); break;
                case 22: s.paint(null); break;
                default: t.setStaticTileSet(image, 4, 0); break;
            }
        } catch (RuntimeException e) {
            return e;
        }
        return null;
    }

    // The exception class each operation of `thrown` must throw.
    private static final Class[] EXPECTED = {
        NullPointerException.class, IllegalArgumentException.class, IllegalArgumentException.class,
        IllegalArgumentException.class, ArrayIndexOutOfBoundsException.class, IndexOutOfBoundsException.class,
        IllegalArgumentException.class, IllegalArgumentException.class, NullPointerException.class,
        IllegalArgumentException.class, IllegalArgumentException.class, IndexOutOfBoundsException.class,
        IndexOutOfBoundsException.class, IndexOutOfBoundsException.class, IllegalArgumentException.class,
        IndexOutOfBoundsException.class, IndexOutOfBoundsException.class, IndexOutOfBoundsException.class,
        NullPointerException.class, IndexOutOfBoundsException.class, IndexOutOfBoundsException.class,
        IllegalArgumentException.class, NullPointerException.class, IllegalArgumentException.class,
    };

    static int argumentChecks() {
        for (int op = 0; op < EXPECTED.length; op++) {
            RuntimeException e = thrown(op);
            if (e == null || !EXPECTED[op].isInstance(e)) return 1000 + op;
        }
        return 0;
    }

    // Two 2 x 2 tiles of one colour each in a 4 x 2 image.
    private static Image tiles() {
        Image image = Image.createImage(4, 2);
        Graphics g = image.getGraphics();
        g.setColor(0xF80000);
        g.fillRect(0, 0, 2, 2);
        g.setColor(0x0000F8);
        g.fillRect(2, 0, 2, 2);
        return image;
    }

    // Cells, animated tiles and a smaller tile set; painted, the cells show their tiles.
    static int tiledLayer() {
        TiledLayer t = new TiledLayer(3, 2, tiles(), 2, 2);
        int a = t.createAnimatedTile(1);
        int b = t.createAnimatedTile(0);
        if (a != -1 || b != -2 || t.getCell(2, 1) != 0) return 1100;
        t.fillCells(0, 0, 3, 1, 2);
        t.setCell(1, 1, a);
        t.setAnimatedTile(a, 2);
        if (t.getAnimatedTile(a) != 2 || t.getWidth() != 6 || t.getHeight() != 4) return 1101;
        t.setPosition(1, 1);
        Image canvas = Image.createImage(8, 6);
        t.paint(canvas.getGraphics());
        int[] px = new int[8 * 6];
        canvas.getRGB(px, 0, 8, 0, 0, 8, 6);
        // Row 0 of cells: tile 2 (blue); cell (1, 1) the animated tile, now blue; (0, 1) empty.
        if ((px[1 * 8 + 1] & 0xFFFFFF) != 0x0000F8 || (px[3 * 8 + 3] & 0xFFFFFF) != 0x0000F8
                || (px[3 * 8 + 1] & 0xFFFFFF) != BACKGROUND) {
            return 1102;
        }
        // A sprite's transparent pixels over a cell collide by rectangle only.
        Sprite s = new Sprite(frameImage());
        s.setPosition(-1, 3);  // only its right column lies over the layer, on the empty cell (0, 1)
        if (s.collidesWith(t, false)) return 1103;
        s.setPosition(0, 2);   // the rectangle is its transparent pixel (2, 0), over cell (0, 0)
        s.defineCollisionRectangle(2, 0, 1, 1);
        if (!s.collidesWith(t, false) || s.collidesWith(t, true)) return 1104;
        s.defineCollisionRectangle(0, 0, 3, 2);
        s.setPosition(1, 1);   // its opaque (0, 0) over cell (0, 0)
        if (!s.collidesWith(t, true)) return 1105;
        // As many tiles keep everything; fewer clear the cells and forget the animated tiles.
        t.setStaticTileSet(tiles(), 2, 2);
        if (t.getCell(1, 1) != a || t.getAnimatedTile(b) != 0) return 1106;
        t.setStaticTileSet(Image.createImage(2, 2), 2, 2);
        if (t.getCell(0, 0) != 0 || t.getCell(1, 1) != 0) return 1107;
        try {
            t.getAnimatedTile(-1);
            return 1108;
        } catch (IndexOutOfBoundsException e) {
            // forgotten
        }
        return 0;
    }

    // Order (index 0 nearest the user), moves of a layer held already, and the view window: the
    // graphics' clip and translation are as before the paint.
    static int layerManager() {
        LayerManager m = new LayerManager();
        Sprite front = new Sprite(Image.createRGBImage(new int[] {0xFF00FC00}, 1, 1, true));
        TiledLayer back = new TiledLayer(2, 2, tiles(), 2, 2);
        back.fillCells(0, 0, 2, 2, 1);
        m.append(back);
        m.insert(front, 0);
        m.append(back);  // held already: stays last
        if (m.getSize() != 2 || m.getLayerAt(0) != front || m.getLayerAt(1) != back) return 1200;
        m.insert(back, 0);
        if (m.getLayerAt(0) != back || m.getSize() != 2) return 1201;
        m.insert(front, 0);
        front.setPosition(3, 3);
        m.setViewWindow(2, 2, 3, 3);
        Image canvas = Image.createImage(6, 6);
        Graphics g = canvas.getGraphics();
        g.translate(1, 0);
        m.paint(g, 1, 1);
        if (g.getTranslateX() != 1 || g.getTranslateY() != 0 || g.getClipWidth() != 6 || g.getClipX() != -1) return 1202;
        int[] px = new int[36];
        canvas.getRGB(px, 0, 6, 0, 0, 6, 6);
        // The view (2, 2)-(5, 5) at (2, 1) of the image: the front sprite at view (1, 1), the red
        // tiles around it, nothing outside the window.
        if ((px[2 * 6 + 3] & 0xFFFFFF) != 0x00FC00 || (px[1 * 6 + 2] & 0xFFFFFF) != 0xF80000
                || (px[0 * 6 + 2] & 0xFFFFFF) != BACKGROUND || (px[4 * 6 + 2] & 0xFFFFFF) != BACKGROUND) {
            return 1203;
        }
        m.remove(front);
        m.remove(front);
        if (m.getSize() != 1) return 1204;
        return 0;
    }

    public static int run() {
        int r = transforms();
        if (r == 0) r = referencePixel();
        if (r == 0) r = collisionRectangle();
        if (r == 0) r = frames();
        if (r == 0) r = argumentChecks();
        if (r == 0) r = tiledLayer();
        if (r == 0) r = layerManager();
        return r;
    }
}
