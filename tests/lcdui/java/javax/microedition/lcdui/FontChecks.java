package javax.microedition.lcdui;

// Font through its MIDP API: one Font per face, style and size, the specifiers, the style queries
// and metrics, widths that add up, and text drawn through Graphics seen through getRGB. run
// returns 0, or the number of the first failed check.
public class FontChecks {
    static final int WHITE = 0xFFF8FCF8;
    static final int[] FACES = {Font.FACE_SYSTEM, Font.FACE_MONOSPACE, Font.FACE_PROPORTIONAL};
    static final int[] SIZES = {Font.SIZE_SMALL, Font.SIZE_MEDIUM, Font.SIZE_LARGE};

    static boolean refused(int face, int style, int size) {
        try {
            Font.getFont(face, style, size);
            return false;
        } catch (IllegalArgumentException e) {
            return true;
        }
    }

    static boolean refusedSpecifier(int specifier) {
        try {
            Font.getFont(specifier);
            return false;
        } catch (IllegalArgumentException e) {
            return true;
        }
    }

    static int[] pixels(Image image) {
        int[] rgb = new int[image.getWidth() * image.getHeight()];
        image.getRGB(rgb, 0, image.getWidth(), 0, 0, image.getWidth(), image.getHeight());
        return rgb;
    }

    static boolean same(int[] a, int[] b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) if (a[i] != b[i]) return false;
        return true;
    }

    // The rightmost column with a pixel that is not white, or -1.
    static int lastInkColumn(Image image) {
        int[] rgb = pixels(image);
        int w = image.getWidth();
        int last = -1;
        for (int i = 0; i < rgb.length; i++) if (rgb[i] != WHITE && i % w > last) last = i % w;
        return last;
    }

    // A Graphics over a 60 x 20 image, for the natives' tests.
    public static Graphics graphics() {
        return Image.createImage(60, 20).getGraphics();
    }

    public static int run() {
        Font d = Font.getDefaultFont();
        if (d != Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_MEDIUM)) return 1;
        if (Font.getFont(Font.FONT_STATIC_TEXT) != d || Font.getFont(Font.FONT_INPUT_TEXT) != d) return 2;
        if (!refusedSpecifier(2) || !refusedSpecifier(-1)) return 3;
        if (!refused(1, 0, 0) || !refused(96, 0, 0) || !refused(0, 8, 0) || !refused(0, -1, 0)) return 4;
        if (!refused(0, 0, 1) || !refused(0, 0, 24) || !refused(0, 0, -12)) return 5;

        String text = "Hello, World";
        char[] chars = text.toCharArray();
        for (int f = 0; f < FACES.length; f++) {
            for (int style = 0; style < 8; style++) {
                for (int s = 0; s < SIZES.length; s++) {
                    Font font = Font.getFont(FACES[f], style, SIZES[s]);
                    if (font != Font.getFont(FACES[f], style, SIZES[s])) return 10;
                    if (font.getFace() != FACES[f] || font.getStyle() != style || font.getSize() != SIZES[s]) return 11;
                    if (font.isPlain() != (style == 0) || font.isBold() != ((style & 1) != 0)
                            || font.isItalic() != ((style & 2) != 0) || font.isUnderlined() != ((style & 4) != 0)) {
                        return 12;
                    }
                    if (font.getBaselinePosition() <= 0 || font.getHeight() <= font.getBaselinePosition()) return 13;
                    int sum = 0;
                    for (int i = 0; i < chars.length; i++) sum += font.charWidth(chars[i]);
                    if (font.stringWidth(text) != sum || font.charsWidth(chars, 0, chars.length) != sum
                            || font.substringWidth(text, 0, text.length()) != sum) {
                        return 14;
                    }
                    if (font.substringWidth(text, 7, 5) != font.stringWidth("World")
                            || font.charsWidth(chars, 7, 5) != font.stringWidth("World")) {
                        return 15;
                    }
                    if (font.stringWidth("") != 0 || font.charWidth(' ') <= 0) return 16;
                    if (FACES[f] == Font.FACE_MONOSPACE && font.charWidth('i') != font.charWidth('W')) return 17;
                }
            }
        }
        Font plain = Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_PLAIN, Font.SIZE_LARGE);
        Font bold = Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_BOLD, Font.SIZE_LARGE);
        if (bold.stringWidth(text) <= plain.stringWidth(text)) return 18;

        // Drawing: right-anchored ink ends at x; drawSubstring, drawChars and translated drawString
        // draw what drawString draws.
        Image a = Image.createImage(80, 30);
        Graphics g = a.getGraphics();
        g.setFont(null);
        if (g.getFont() != d) return 20;
        g.drawString("Hi!", 79, 2, Graphics.RIGHT | Graphics.TOP);
        if (lastInkColumn(a) != 78) return 21;
        Image b = Image.createImage(80, 30);
        b.getGraphics().drawSubstring("xHi!x", 1, 3, 79, 2, Graphics.RIGHT | Graphics.TOP);
        if (!same(pixels(a), pixels(b))) return 22;
        Image c = Image.createImage(80, 30);
        c.getGraphics().drawChars("xxHi!".toCharArray(), 2, 3, 79, 2, Graphics.RIGHT | Graphics.TOP);
        if (!same(pixels(a), pixels(c))) return 23;
        Image t = Image.createImage(80, 30);
        Graphics tg = t.getGraphics();
        tg.translate(40, 10);
        tg.drawString("Hi!", 39, -8, Graphics.RIGHT | Graphics.TOP);
        if (!same(pixels(a), pixels(t))) return 24;
        Image one = Image.createImage(20, 20);
        one.getGraphics().drawChar('W', 0, 0, Graphics.LEFT | Graphics.TOP);
        if (lastInkColumn(one) < 0) return 25;
        // The colour is the Graphics' colour.
        Image red = Image.createImage(20, 20);
        Graphics rg = red.getGraphics();
        rg.setColor(0xFF0000);
        rg.drawChar('W', 0, 0, 0);
        int[] rgb = pixels(red);
        boolean sawRed = false;
        for (int i = 0; i < rgb.length; i++) {
            if (rgb[i] == 0xFFF80000) sawRed = true;
            else if (rgb[i] != WHITE) return 26;
        }
        if (!sawRed) return 27;
        return 0;
    }
}
