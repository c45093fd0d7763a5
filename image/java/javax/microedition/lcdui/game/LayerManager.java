package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;

// An ordered list of layers drawn through a view window. Index 0 is nearest the user, so the
// layers are painted from the last to the first; a layer is held at most once.
public class LayerManager {
    private Layer[] layers = new Layer[4];
    private int count;
    private int viewX;
    private int viewY;
    private int viewWidth = Integer.MAX_VALUE;
    private int viewHeight = Integer.MAX_VALUE;

    public LayerManager() {
    }

    public void append(Layer l) {
        if (l == null) {
            throw new NullPointerException();
        }
        removeLayer(l);
        insertAt(l, count);
    }

    public void insert(Layer l, int index) {
        if (l == null) {
            throw new NullPointerException();
        }
        // A layer held already counts once: it may move to any index up to the end.
        int held = indexOf(l) >= 0 ? 1 : 0;
        if (index < 0 || index > count - held) {
            throw new IndexOutOfBoundsException();
        }
        removeLayer(l);
        insertAt(l, index);
    }

    public Layer getLayerAt(int index) {
        if (index < 0 || index >= count) {
            throw new IndexOutOfBoundsException();
        }
        return layers[index];
    }

    public int getSize() {
        return count;
    }

    public void remove(Layer l) {
        if (l == null) {
            throw new NullPointerException();
        }
        removeLayer(l);
    }

    // Draws what the view window sees with the window's top-left corner at (x, y) of g; g's clip
    // and translation are as they were afterwards.
    public void paint(Graphics g, int x, int y) {
        if (g == null) {
            throw new NullPointerException();
        }
        int clipX = g.getClipX();
        int clipY = g.getClipY();
        int clipWidth = g.getClipWidth();
        int clipHeight = g.getClipHeight();
        g.clipRect(x, y, viewWidth, viewHeight);
        int dx = x - viewX;
        int dy = y - viewY;
        g.translate(dx, dy);
        try {
            for (int i = count - 1; i >= 0; i--) {
                Layer l = layers[i];
                if (l.visible) {
                    l.paint(g);
                }
            }
        } finally {
            g.translate(-dx, -dy);
            g.setClip(clipX, clipY, clipWidth, clipHeight);
        }
    }

    public void setViewWindow(int x, int y, int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException();
        }
        viewX = x;
        viewY = y;
        viewWidth = width;
        viewHeight = height;
    }

    private int indexOf(Layer l) {
        for (int i = 0; i < count; i++) {
            if (layers[i] == l) {
                return i;
            }
        }
        return -1;
    }

    private void removeLayer(Layer l) {
        int i = indexOf(l);
        if (i < 0) {
            return;
        }
        System.arraycopy(layers, i + 1, layers, i, count - i - 1);
        layers[--count] = null;
    }

    private void insertAt(Layer l, int index) {
        if (count == layers.length) {
            Layer[] longer = new Layer[count * 2];
            System.arraycopy(layers, 0, longer, 0, count);
            layers = longer;
        }
        System.arraycopy(layers, index, layers, index + 1, count - index);
        layers[index] = l;
        count++;
    }
}
