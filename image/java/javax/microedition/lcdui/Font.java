package javax.microedition.lcdui;

// A font: face, style and size, with the metrics the native font cache measured when it was made.
// Widths are sums of character advances measured through the same cache that draws the glyphs, so
// measured and drawn text agree. Fonts are made once per face, style and size and then shared.
public final class Font {
    public static final int FACE_SYSTEM = 0;
    public static final int FACE_MONOSPACE = 32;
    public static final int FACE_PROPORTIONAL = 64;
    public static final int STYLE_PLAIN = 0;
    public static final int STYLE_BOLD = 1;
    public static final int STYLE_ITALIC = 2;
    public static final int STYLE_UNDERLINED = 4;
    public static final int SIZE_SMALL = 8;
    public static final int SIZE_MEDIUM = 0;
    public static final int SIZE_LARGE = 16;
    public static final int FONT_STATIC_TEXT = 0;
    public static final int FONT_INPUT_TEXT = 1;

    // Every font made so far: 3 faces x 8 styles x 3 sizes.
    private static final Font[] fonts = new Font[3 * 8 * 3];

    // Read by the natives in this order; baseline (the ascent) and height (ascent + descent +
    // external leading) are written by init.
    private final int face;
    private final int style;
    private final int size;
    private int baseline;
    private int height;

    private Font(int face, int style, int size) {
        this.face = face;
        this.style = style;
        this.size = size;
        init(face, style, size);
    }

    public static Font getDefaultFont() {
        return getFont(FACE_SYSTEM, STYLE_PLAIN, SIZE_MEDIUM);
    }

    // The font for static text (labels, string items) and for text the user enters: both are the
    // default font.
    public static Font getFont(int fontSpecifier) {
        if (fontSpecifier != FONT_STATIC_TEXT && fontSpecifier != FONT_INPUT_TEXT) {
            throw new IllegalArgumentException();
        }
        return getDefaultFont();
    }

    public static Font getFont(int face, int style, int size) {
        if (face != FACE_SYSTEM && face != FACE_MONOSPACE && face != FACE_PROPORTIONAL) {
            throw new IllegalArgumentException();
        }
        if ((style & ~(STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINED)) != 0) {
            throw new IllegalArgumentException();
        }
        int sizeIndex;
        if (size == SIZE_SMALL) {
            sizeIndex = 0;
        } else if (size == SIZE_MEDIUM) {
            sizeIndex = 1;
        } else if (size == SIZE_LARGE) {
            sizeIndex = 2;
        } else {
            throw new IllegalArgumentException();
        }
        int index = ((face >> 5) * 8 + style) * 3 + sizeIndex;
        Font font = fonts[index];
        if (font == null) {
            font = new Font(face, style, size);
            fonts[index] = font;
        }
        return font;
    }

    public int getFace() {
        return face;
    }

    public int getStyle() {
        return style;
    }

    public int getSize() {
        return size;
    }

    public boolean isPlain() {
        return style == STYLE_PLAIN;
    }

    public boolean isBold() {
        return (style & STYLE_BOLD) != 0;
    }

    public boolean isItalic() {
        return (style & STYLE_ITALIC) != 0;
    }

    public boolean isUnderlined() {
        return (style & STYLE_UNDERLINED) != 0;
    }

    // The height of a line of text: ascent, descent and the font's external leading.
    public int getHeight() {
        return height;
    }

    // Pixels from the top of a line to the baseline: the ascent.
    public int getBaselinePosition() {
        return baseline;
    }

    public native int charWidth(char ch);

    public native int charsWidth(char[] ch, int offset, int length);

    public native int stringWidth(String str);

    public native int substringWidth(String str, int offset, int len);

    // Measures the font: writes baseline and height.
    private native void init(int face, int style, int size);
}
