package javax.microedition.lcdui;

// Graphics through its MIDP API: state, clip and translation, drawing seen through getRGB, and
// the checks of the drawing natives. run returns 0, or the number of the first failed check.
public class GraphicsChecks {
    static final int WHITE = 0xFFF8FCF8;

    static int at(Image image, int x, int y) {
        int[] one = new int[1];
        image.getRGB(one, 0, 1, x, y, 1, 1);
        return one[0];
    }

    // The pixels of row y from x1 to x2 that are not white, as a bit mask.
    static int rowMask(Image image, int y, int x1, int x2) {
        int mask = 0;
        for (int x = x1; x <= x2; x++) if (at(image, x, y) != WHITE) mask |= 1 << (x - x1);
        return mask;
    }

    static boolean illegalArgument(Runnable r) {
        try {
            r.run();
            return false;
        } catch (IllegalArgumentException e) {
            return true;
        }
    }

    public static int run() {
        Image image = Image.createImage(20, 12);
        Graphics g = image.getGraphics();
        // A new Graphics: the whole image, black, solid, no translation.
        if (g.getClipX() != 0 || g.getClipY() != 0 || g.getClipWidth() != 20 || g.getClipHeight() != 12) return 1;
        if (g.getColor() != 0 || g.getStrokeStyle() != Graphics.SOLID || g.getTranslateX() != 0) return 2;
        if (g.getFont() != Font.getDefaultFont()) return 3;

        // Colour and grey.
        g.setColor(0x12, 0x34, 0x56);
        if (g.getColor() != 0x123456 || g.getRedComponent() != 0x12 || g.getBlueComponent() != 0x56) return 4;
        if (g.getGrayScale() != ((0x34 * 150 + 0x12 * 76 + 0x56 * 29) >> 8)) return 5;
        g.setGrayScale(200);
        if (g.getColor() != 0xC8C8C8 || g.getGrayScale() != 200) return 6;
        if (g.getDisplayColor(0x123456) != 0x103450) return 7;
        final Graphics gg = g;
        if (!illegalArgument(new Runnable() { public void run() { gg.setColor(256, 0, 0); } })) return 8;
        if (!illegalArgument(new Runnable() { public void run() { gg.setGrayScale(-1); } })) return 9;
        if (!illegalArgument(new Runnable() { public void run() { gg.setStrokeStyle(2); } })) return 10;

        // Clip and translation: the clip stays inside the image, getClip* is translated.
        g.setClip(-5, -5, 100, 8);
        if (g.getClipX() != 0 || g.getClipY() != 0 || g.getClipWidth() != 20 || g.getClipHeight() != 3) return 11;
        g.translate(3, 2);
        if (g.getClipX() != -3 || g.getClipY() != -2) return 12;
        g.clipRect(0, 0, 4, 4);
        if (g.getClipX() != 0 || g.getClipY() != 0 || g.getClipWidth() != 4 || g.getClipHeight() != 1) return 13;
        g.setClip(0, 0, -1, 5);
        if (g.getClipWidth() != 0) return 14;
        g.setClip(0x7FFFFFF0, 0, 0x7FFFFFF0, 5);  // far outside, without wrapping
        if (g.getClipWidth() != 0) return 15;

        // Drawing: translated, clipped, dotted.
        g.translate(-3, -2);
        g.setClip(0, 0, 20, 12);
        g.setColor(0);
        g.setStrokeStyle(Graphics.DOTTED);
        g.drawLine(0, 0, 10, 0);
        if (rowMask(image, 0, 0, 11) != 0x78F) return 16;  // x 0-3 and 7-10
        g.setStrokeStyle(Graphics.SOLID);
        g.translate(5, 5);
        g.fillRect(0, 0, 3, 2);
        if (rowMask(image, 5, 0, 19) != (7 << 5) || rowMask(image, 6, 0, 19) != (7 << 5) || rowMask(image, 7, 0, 19) != 0) return 17;
        g.fillRect(0, 0, 0, 5);  // nothing
        g.translate(-5, -5);
        g.fillTriangle(0, 9, 4, 9, 0, 11);
        if (rowMask(image, 9, 0, 5) != 0x1F || rowMask(image, 11, 0, 5) != 3) return 18;

        // Natives' checks.
        try {
            g.drawImage(null, 0, 0, 0);
            return 19;
        } catch (NullPointerException e) {
        }
        Image small = Image.createImage(2, 2);
        try {
            g.drawImage(small, 0, 0, Graphics.BASELINE | Graphics.LEFT);
            return 20;
        } catch (IllegalArgumentException e) {
        }
        try {
            g.drawRegion(image, 0, 0, 2, 2, 0, 0, 0, 0);  // onto itself
            return 21;
        } catch (IllegalArgumentException e) {
        }
        try {
            g.drawRegion(small, 0, 0, 2, 2, 8, 0, 0, 0);
            return 22;
        } catch (IllegalArgumentException e) {
        }
        try {
            g.drawRegion(small, 1, 0, 2, 2, 0, 0, 0, 0);
            return 23;
        } catch (IllegalArgumentException e) {
        }
        int[] rgb = new int[10];
        try {
            g.drawRGB(rgb, -1, 1, 0, 0, 1, 1, false);
            return 24;
        } catch (ArrayIndexOutOfBoundsException e) {
        }
        g.drawRGB(rgb, -1, 1, 0, 0, 0, 1, false);  // width 0: nothing at all
        try {
            g.drawRGB(rgb, 0, 0x40000000, 0, 0, 1, 5, false);  // the last row wraps to 0 in 32 bits
            return 25;
        } catch (ArrayIndexOutOfBoundsException e) {
        }
        try {
            g.drawRGB(null, 0, 1, 0, 0, 1, 1, false);
            return 26;
        } catch (NullPointerException e) {
        }
        try {
            g.copyArea(15, 0, 6, 1, 0, 0, 0);
            return 27;
        } catch (IllegalArgumentException e) {
        }
        try {
            g.drawString(null, 0, 0, 0);
            return 28;
        } catch (NullPointerException e) {
        }
        try {
            g.drawString("x", 0, 0, Graphics.VCENTER | Graphics.LEFT);
            return 29;
        } catch (IllegalArgumentException e) {
        }
        try {
            g.drawSubstring("abc", 2, 2, 0, 0, 0);
            return 30;
        } catch (StringIndexOutOfBoundsException e) {
        }

        // drawRegion with HCENTER | VCENTER centres the turned region.
        Image canvas = Image.createImage(30, 30);
        Graphics c = canvas.getGraphics();
        Image bar = Image.createImage(4, 8);
        Graphics b = bar.getGraphics();
        b.setColor(0xFF0000);
        b.fillRect(0, 0, 4, 8);
        c.drawRegion(bar, 0, 0, 4, 8, 5, 15, 15, Graphics.HCENTER | Graphics.VCENTER);
        if (at(canvas, 11, 13) == WHITE || at(canvas, 18, 16) == WHITE) return 31;
        if (at(canvas, 10, 13) != WHITE || at(canvas, 19, 16) != WHITE || at(canvas, 11, 12) != WHITE || at(canvas, 11, 17) != WHITE) return 32;

        // copyArea moves pixels within the image; the screen's Graphics refuses it.
        c.copyArea(11, 13, 8, 4, 0, 0, Graphics.TOP | Graphics.LEFT);
        if (at(canvas, 0, 0) != at(canvas, 11, 13) || at(canvas, 7, 3) == WHITE) return 33;
        Graphics screen = new Graphics();
        screen.setScreenGraphicsBehavior(240, 320);
        try {
            screen.copyArea(0, 0, 1, 1, 0, 0, 0);
            return 34;
        } catch (IllegalStateException e) {
        }
        // Without a screen buffer the screen's Graphics draws nothing, and does not fail.
        screen.fillRect(0, 0, 240, 320);
        screen.drawLine(0, 0, 239, 319);
        return 0;
    }
}
