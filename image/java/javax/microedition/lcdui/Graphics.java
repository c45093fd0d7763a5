package javax.microedition.lcdui;

// Two-dimensional drawing into an Image or the screen. The drawing methods are natives that add
// the translation, clip to the clip rectangle and rasterise into the target's ImageBuffer; the
// state they read lives in the fields below, in the order the natives and the 3D binding expect.
//
// The clip is kept in absolute target coordinates (x2 and y2 exclusive) and always lies inside
// the hard clip, the drawable area of the target.
public class Graphics {
    public static final int HCENTER = 1;
    public static final int VCENTER = 2;
    public static final int LEFT = 4;
    public static final int RIGHT = 8;
    public static final int TOP = 16;
    public static final int BOTTOM = 32;
    public static final int BASELINE = 64;
    public static final int SOLID = 0;
    public static final int DOTTED = 1;

    // Non-zero when the clip is limited to the saved hard clip.
    byte hardClip;
    int translateX;
    int translateY;
    int clipX1;
    int clipY1;
    int clipX2;
    int clipY2;
    // The saved hard clip, absolute, x2 and y2 exclusive.
    int hardX1;
    int hardY1;
    int hardX2;
    int hardY2;
    // 0xFFRRGGBB.
    int color;
    // The colour whose grey level was computed last, and that level.
    int greyColor;
    int greyLevel;
    // The display pixel of the colour (RGB565 in the low 16 bits).
    int pixel;
    int stroke;
    Font font;
    int reserved1;
    int reserved2;
    // The address word of the target's ImageBuffer, stored by every drawing native.
    int targetBuffer;
    // The Image drawn into; null for the screen.
    Image target;
    Object reserved3;
    Object reserved4;
    // Set for the screen's Graphics, which refuses copyArea.
    byte screen;

    Graphics() {
    }

    // Back to the state of a new Graphics: no translation, the whole drawable area, black, solid,
    // the default font.
    void reset() {
        translateX = 0;
        translateY = 0;
        clipX1 = hardX1;
        clipY1 = hardY1;
        clipX2 = hardX2;
        clipY2 = hardY2;
        color = 0xFF000000;
        pixel = colorToPixel(color, 0, 0);
        stroke = SOLID;
        font = Font.getDefaultFont();
    }

    public void translate(int x, int y) {
        translateX += x;
        translateY += y;
    }

    public int getTranslateX() {
        return translateX;
    }

    public int getTranslateY() {
        return translateY;
    }

    public int getColor() {
        return color & 0xFFFFFF;
    }

    public int getRedComponent() {
        return (color >> 16) & 0xFF;
    }

    public int getGreenComponent() {
        return (color >> 8) & 0xFF;
    }

    public int getBlueComponent() {
        return color & 0xFF;
    }

    public int getGrayScale() {
        if (greyColor != color) {
            greyLevel = (getGreenComponent() * 150 + getRedComponent() * 76 + getBlueComponent() * 29) >> 8;
            greyColor = color;
        }
        return greyLevel;
    }

    public void setColor(int red, int green, int blue) {
        if (((red | green | blue) & ~0xFF) != 0) {
            throw new IllegalArgumentException();
        }
        setColor((red << 16) | (green << 8) | blue);
    }

    public void setColor(int rgb) {
        color = 0xFF000000 | rgb;
        pixel = colorToPixel(color, 0, 0);
    }

    public void setGrayScale(int value) {
        if ((value & ~0xFF) != 0) {
            throw new IllegalArgumentException();
        }
        color = 0xFF000000 + value * 0x010101;
        greyColor = color;
        greyLevel = value;
        pixel = colorToPixel(color, value, 1);
    }

    public Font getFont() {
        return font;
    }

    public void setStrokeStyle(int style) {
        if (style != SOLID && style != DOTTED) {
            throw new IllegalArgumentException();
        }
        stroke = style;
    }

    public int getStrokeStyle() {
        return stroke;
    }

    public void setFont(Font f) {
        if (f == null) {
            f = Font.getDefaultFont();
        }
        font = f;
    }

    public int getClipX() {
        return clipX1 - translateX;
    }

    public int getClipY() {
        return clipY1 - translateY;
    }

    public int getClipWidth() {
        return clipX2 - clipX1;
    }

    public int getClipHeight() {
        return clipY2 - clipY1;
    }

    public void clipRect(int x, int y, int width, int height) {
        long x1 = (long) x + translateX;
        long y1 = (long) y + translateY;
        setClipAbsolute(Math.max(x1, clipX1), Math.max(y1, clipY1), Math.min(x1 + width, clipX2),
                        Math.min(y1 + height, clipY2));
    }

    public void setClip(int x, int y, int width, int height) {
        long x1 = (long) x + translateX;
        long y1 = (long) y + translateY;
        setClipAbsolute(x1, y1, x1 + width, y1 + height);
    }

    // Stores the clip cut to the hard clip (and to the int range); an empty clip keeps x2 = x1
    // and y2 = y1.
    private void setClipAbsolute(long x1, long y1, long x2, long y2) {
        long lowX = hardClip != 0 ? hardX1 : Integer.MIN_VALUE;
        long lowY = hardClip != 0 ? hardY1 : Integer.MIN_VALUE;
        long highX = hardClip != 0 ? hardX2 : Integer.MAX_VALUE;
        long highY = hardClip != 0 ? hardY2 : Integer.MAX_VALUE;
        x1 = Math.min(Math.max(x1, lowX), highX);
        y1 = Math.min(Math.max(y1, lowY), highY);
        x2 = Math.min(Math.max(x2, x1), highX);
        y2 = Math.min(Math.max(y2, y1), highY);
        clipX1 = (int) x1;
        clipY1 = (int) y1;
        clipX2 = (int) x2;
        clipY2 = (int) y2;
    }

    public native void drawLine(int x1, int y1, int x2, int y2);

    public native void fillRect(int x, int y, int width, int height);

    public native void drawRect(int x, int y, int width, int height);

    public native void drawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);

    public native void fillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);

    public native void fillArc(int x, int y, int width, int height, int startAngle, int arcAngle);

    public native void drawArc(int x, int y, int width, int height, int startAngle, int arcAngle);

    public native void drawString(String str, int x, int y, int anchor);

    public native void drawSubstring(String str, int offset, int len, int x, int y, int anchor);

    public native void drawChar(char character, int x, int y, int anchor);

    public native void drawChars(char[] data, int offset, int length, int x, int y, int anchor);

    public native void drawImage(Image img, int x, int y, int anchor);

    public native void drawRegion(Image src, int xSrc, int ySrc, int width, int height, int transform, int xDest,
                                  int yDest, int anchor);

    public native void copyArea(int xSrc, int ySrc, int width, int height, int xDest, int yDest, int anchor);

    public native void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3);

    public native void drawRGB(int[] rgbData, int offset, int scanlength, int x, int y, int width, int height,
                               boolean processAlpha);

    public native int getDisplayColor(int color);

    // The display pixel of a colour: RGB565, or a grey palette entry on a display of fewer than 8
    // bits (grey given when isGrey is 1).
    private static native int colorToPixel(int color, int grey, int isGrey);

    // Makes this the Graphics of a drawable area of width x height at the origin.
    void setHardClip(int width, int height) {
        hardClip = 1;
        hardX1 = 0;
        hardY1 = 0;
        hardX2 = width;
        hardY2 = height;
    }

    // Draws into img from now on (null: the screen), over its whole area, from a fresh state.
    void setDestination(Image img) {
        target = img;
        if (img != null) {
            setHardClip(img.width, img.height);
        }
        reset();
    }

    // Makes this the screen's Graphics, whose drawable area is width x height.
    void setScreenGraphicsBehavior(int width, int height) {
        screen = 1;
        setHardClip(width, height);
        reset();
    }
}
