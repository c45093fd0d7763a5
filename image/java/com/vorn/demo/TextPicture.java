package com.vorn.demo;

import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;

// Text as a screen shows it: "Hello" in every style (rows) and size (columns) of the system face,
// then the nine text anchors, each around a marked point, in the three faces. Every string drawn is
// recorded (RECORD ints each: x, y, anchor, stringWidth, height, baseline position, underlined) so
// that its ink can be held against what the Font reports.
public final class TextPicture {
    public static final int TEXT = 0x102060;
    public static final int MARK = 0xE02020;
    public static final int RECORD = 7;
    public static final int STRINGS = 8 * 3 + 9;

    private static final String[] STYLE_NAMES = {"plain", "bold", "italic", "b+i", "under", "b+u", "i+u", "b+i+u"};
    private static final int[] SIZES = {Font.SIZE_SMALL, Font.SIZE_MEDIUM, Font.SIZE_LARGE};
    private static final String[] SIZE_NAMES = {"small", "medium", "large"};

    private final int[] placed = new int[STRINGS * RECORD];
    private int count;

    private TextPicture() {
    }

    // Paints the picture over the whole of width x height and returns the records of its strings.
    public static int[] paint(Graphics g, int width, int height) {
        TextPicture picture = new TextPicture();
        picture.draw(g, width, height);
        return picture.placed;
    }

    private void hello(Graphics g, Font font, int x, int y, int anchor) {
        g.setFont(font);
        g.setColor(TEXT);
        g.drawString("Hello", x, y, anchor);
        int[] r = {x, y, anchor, font.stringWidth("Hello"), font.getHeight(), font.getBaselinePosition(),
                   font.isUnderlined() ? 1 : 0};
        System.arraycopy(r, 0, placed, count * RECORD, RECORD);
        count++;
    }

    private static void mark(Graphics g, int x, int y) {
        g.setColor(MARK);
        g.drawLine(x - 4, y, x - 2, y);
        g.drawLine(x + 2, y, x + 4, y);
        g.drawLine(x, y - 4, x, y - 2);
        g.drawLine(x, y + 2, x, y + 4);
    }

    private void draw(Graphics g, int width, int height) {
        g.setColor(0xFFFFFF);
        g.fillRect(0, 0, width, height);
        Font label = Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_PLAIN, Font.SIZE_SMALL);
        int[] columns = {52, 100, 160};
        g.setFont(label);
        g.setColor(0x808080);
        for (int s = 0; s < 3; s++) {
            g.drawString(SIZE_NAMES[s], columns[s], 2, Graphics.TOP | Graphics.LEFT);
        }
        int rowHeight = 0;
        for (int s = 0; s < 3; s++) {
            rowHeight = Math.max(rowHeight, Font.getFont(Font.FACE_SYSTEM, 7, SIZES[s]).getHeight() + 2);
        }
        int top = 4 + label.getHeight();
        for (int row = 0; row < 8; row++) {
            // Styles in the order plain, bold, italic, bold italic, then the same underlined.
            int style = row & 3;
            if (row >= 4) {
                style |= Font.STYLE_UNDERLINED;
            }
            int y = top + row * rowHeight;
            g.setFont(label);
            g.setColor(0x808080);
            // The label sits on the baseline of the medium "Hello" of its row.
            int baseline = Font.getFont(Font.FACE_SYSTEM, style, Font.SIZE_MEDIUM).getBaselinePosition();
            g.drawString(STYLE_NAMES[row], 4, y + baseline, Graphics.BASELINE | Graphics.LEFT);
            for (int s = 0; s < 3; s++) {
                hello(g, Font.getFont(Font.FACE_SYSTEM, style, SIZES[s]), columns[s], y, Graphics.TOP | Graphics.LEFT);
            }
        }
        int gridTop = top + 8 * rowHeight + 4;
        g.setColor(0xC0C0C0);
        g.drawLine(0, gridTop - 2, width - 1, gridTop - 2);
        // The anchor grid: columns LEFT, HCENTER, RIGHT; rows TOP (system face), BASELINE
        // (proportional italic) and BOTTOM (monospace bold).
        int[] xs = {8, width / 2, width - 8};
        int[] horizontal = {Graphics.LEFT, Graphics.HCENTER, Graphics.RIGHT};
        int[] vertical = {Graphics.TOP, Graphics.BASELINE, Graphics.BOTTOM};
        Font[] faces = {Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_MEDIUM),
                        Font.getFont(Font.FACE_PROPORTIONAL, Font.STYLE_ITALIC, Font.SIZE_MEDIUM),
                        Font.getFont(Font.FACE_MONOSPACE, Font.STYLE_BOLD, Font.SIZE_MEDIUM)};
        int band = (height - gridTop) / 3;
        for (int v = 0; v < 3; v++) {
            int y = gridTop + v * band + (v == 0 ? 6 : v == 1 ? band / 2 + 6 : band - 6);
            for (int h = 0; h < 3; h++) {
                mark(g, xs[h], y);
                hello(g, faces[v], xs[h], y, horizontal[h] | vertical[v]);
            }
        }
    }
}
