package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// A visual element of a game: a rectangle at a position in the painter's coordinates, visible or
// not. Only this package's Sprite and TiledLayer are layers; their sizes change with their
// frames, tiles and transforms.
public abstract class Layer {
    int x;
    int y;
    int width;
    int height;
    boolean visible = true;

    Layer(int width, int height) {
        setSize(width, height);
    }

    // The number of w x h cells (frames, tiles) an image is cut into, row by row; the image must
    // be a whole number of cells wide and high.
    static int cellsOf(Image image, int w, int h) {
        if (image == null) {
            throw new NullPointerException();
        }
        if (w < 1 || h < 1 || image.getWidth() % w != 0 || image.getHeight() % h != 0) {
            throw new IllegalArgumentException();
        }
        return (image.getWidth() / w) * (image.getHeight() / h);
    }

    void setSize(int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException();
        }
        this.width = width;
        this.height = height;
    }

    public void setPosition(int x, int y) {
        this.x = x;
        this.y = y;
    }

    public void move(int dx, int dy) {
        x += dx;
        y += dy;
    }

    public final int getX() {
        return x;
    }

    public final int getY() {
        return y;
    }

    public final int getWidth() {
        return width;
    }

    public final int getHeight() {
        return height;
    }

    public void setVisible(boolean visible) {
        this.visible = visible;
    }

    public final boolean isVisible() {
        return visible;
    }

    public abstract void paint(Graphics g);
}
