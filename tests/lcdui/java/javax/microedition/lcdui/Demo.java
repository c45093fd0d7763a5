package javax.microedition.lcdui;

// What a Canvas would paint, drawn into a screen-sized Image through the Graphics API: a sky
// gradient, a sun of arcs, hills of triangles, a house of rectangles and lines, a dotted path and a
// sprite blitted in every transform. (Text comes with the fonts.)
public class Demo {
    public static Image paint(int width, int height) {
        Image screen = Image.createImage(width, height);
        Graphics g = screen.getGraphics();
        for (int y = 0; y < height * 2 / 3; y++) {
            g.setColor(0x20 + y * 0x60 / height, 0x60 + y * 0x80 / height, 0xFF);
            g.drawLine(0, y, width - 1, y);
        }
        g.setColor(0x30A040);
        g.fillRect(0, height * 2 / 3, width, height - height * 2 / 3);
        // The sun: a disc, rays of arcs, an outline.
        g.setColor(0xFFD020);
        g.fillArc(width - 80, 20, 50, 50, 0, 360);
        g.setColor(0xFF9000);
        for (int a = 0; a < 360; a += 45) g.fillArc(width - 95, 5, 80, 80, a, 15);
        g.setColor(0xC06000);
        g.drawArc(width - 80, 20, 50, 50, 0, 360);
        // Hills.
        g.setColor(0x208030);
        g.fillTriangle(-20, height * 2 / 3, 70, height / 2, 160, height * 2 / 3);
        g.setColor(0x186828);
        g.fillTriangle(90, height * 2 / 3, 180, height / 2 + 20, 280, height * 2 / 3);
        // A house.
        int hx = 30, hy = height * 2 / 3 - 40;
        g.setColor(0xE8D8B0);
        g.fillRect(hx, hy, 60, 40);
        g.setColor(0xA03020);
        g.fillTriangle(hx - 8, hy, hx + 30, hy - 28, hx + 68, hy);
        g.setColor(0x604020);
        g.fillRect(hx + 24, hy + 18, 12, 22);
        g.setColor(0x80C0FF);
        g.fillRoundRect(hx + 6, hy + 8, 14, 12, 6, 6);
        g.fillRoundRect(hx + 40, hy + 8, 14, 12, 6, 6);
        g.setColor(0x303030);
        g.drawRect(hx, hy, 60, 40);
        g.drawRoundRect(hx + 6, hy + 8, 14, 12, 6, 6);
        g.drawRoundRect(hx + 40, hy + 8, 14, 12, 6, 6);
        // A dotted path to the door.
        g.setStrokeStyle(Graphics.DOTTED);
        g.setColor(0xF0F0E0);
        g.drawLine(hx + 30, hy + 41, width / 2, height - 10);
        g.drawArc(width / 2 - 30, height - 60, 60, 40, 200, 140);
        g.setStrokeStyle(Graphics.SOLID);
        // A semi-transparent sprite in the eight transforms along the bottom.
        int[] argb = new int[16 * 12];
        for (int y = 0; y < 12; y++) {
            for (int x = 0; x < 16; x++) {
                int alpha = x < 8 ? 0xFF : 0x90;
                argb[y * 16 + x] = alpha << 24 | (y < 6 ? 0xFF4080 : 0x4060FF) + x * 0x000800;
            }
        }
        argb[0] = 0;
        Image sprite = Image.createRGBImage(argb, 16, 12, true);
        for (int t = 0; t < 8; t++) {
            g.drawRegion(sprite, 0, 0, 16, 12, t, 12 + t * 28, height - 8, Graphics.BOTTOM | Graphics.LEFT);
        }
        return screen;
    }
}
