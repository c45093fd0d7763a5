package javax.microedition.lcdui;

import com.vorn.lcdui.ItemAccess;
import com.vorn.lcdui.NativeUI;

// An Item that the application draws itself and that receives keys, the pointer and traversal.
// While its Form is shown the item paints into an off-screen image of its content size, which the
// form window shows; paints requested with repaint run on the event thread.
public abstract class CustomItem extends Item {
    protected static final int NONE = 0;
    protected static final int TRAVERSE_HORIZONTAL = 1;
    protected static final int TRAVERSE_VERTICAL = 2;
    protected static final int KEY_PRESS = 4;
    protected static final int KEY_RELEASE = 8;
    protected static final int KEY_REPEAT = 0x10;
    protected static final int POINTER_PRESS = 0x20;
    protected static final int POINTER_RELEASE = 0x40;
    protected static final int POINTER_DRAG = 0x80;

    // The picture being drawn, and the one the form window shows: the latter is kept until the
    // next one has been handed over, so the window never shows an image that is gone.
    private Image image;
    private Image shown;
    private int contentWidth;
    private int contentHeight;
    // A pending paint: the whole item, or the union of the regions asked for.
    private boolean paintPending;
    private boolean paintAll;
    private int dirtyX1;
    private int dirtyY1;
    private int dirtyX2;
    private int dirtyY2;

    static {
        ItemAccess.install(new Access());
    }

    protected CustomItem(String label) {
        super(label);
    }

    public int getGameAction(int keyCode) {
        return DisplayDevice.getGameAction(keyCode);
    }

    // Keys with their repeats, the pointer with drags, and traversal both ways.
    protected final int getInteractionModes() {
        return TRAVERSE_HORIZONTAL | TRAVERSE_VERTICAL | KEY_PRESS | KEY_RELEASE | KEY_REPEAT
                | POINTER_PRESS | POINTER_RELEASE | POINTER_DRAG;
    }

    protected abstract int getMinContentWidth();

    protected abstract int getMinContentHeight();

    protected abstract int getPrefContentWidth(int height);

    protected abstract int getPrefContentHeight(int width);

    protected abstract void paint(Graphics g, int w, int h);

    // The content sizes changed: the form window sizes the item again. The sizes are the MIDlet's
    // answers, asked before the lock is taken.
    protected final void invalidate() {
        NativeUI.itemPreferredSizeChanged();
        if (handle == 0) {
            return;
        }
        int minWidth = getMinContentWidth();
        int minHeight = getMinContentHeight();
        int prefWidth = getPrefContentWidth(-1);
        int prefHeight = getPrefContentHeight(-1);
        synchronized (Display.LOCK) {
            if (handle != 0) {
                NativeUI.customItemSetSize(handle, minWidth, minHeight, prefWidth, prefHeight);
            }
        }
    }

    // The MIDlet's content sizes under the item's label; the preferred width for a locked height
    // and the other way round.
    long size(boolean preferred) {
        int w = preferred ? getPrefContentWidth(preferredHeight) : getMinContentWidth();
        int h = preferred ? getPrefContentHeight(preferredWidth) : getMinContentHeight();
        return size(KIND_CUSTOM_ITEM, null, 0, w, h);
    }

    protected final void repaint() {
        synchronized (this) {
            paintAll = true;
            paintPending = true;
        }
        Display.requestItemPaint(this);
    }

    protected final void repaint(int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) {
            return;
        }
        synchronized (this) {
            int x2 = x + w;
            int y2 = y + h;
            if (!paintPending) {
                dirtyX1 = x;
                dirtyY1 = y;
                dirtyX2 = x2;
                dirtyY2 = y2;
            } else {
                dirtyX1 = Math.min(dirtyX1, x);
                dirtyY1 = Math.min(dirtyY1, y);
                dirtyX2 = Math.max(dirtyX2, x2);
                dirtyY2 = Math.max(dirtyY2, y2);
            }
            paintPending = true;
        }
        Display.requestItemPaint(this);
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    protected void pointerPressed(int x, int y) {
    }

    protected void pointerReleased(int x, int y) {
    }

    protected void pointerDragged(int x, int y) {
    }

    protected void sizeChanged(int w, int h) {
    }

    protected void showNotify() {
    }

    protected void hideNotify() {
    }

    protected boolean traverse(int dir, int viewportWidth, int viewportHeight, int[] visRect_inout) {
        return false;
    }

    protected void traverseOut() {
    }

    int createPeer() {
        return NativeUI.createCustomItem(this, getMinContentWidth(), getMinContentHeight(),
                getPrefContentWidth(-1), getPrefContentHeight(-1));
    }

    // The item is on the shown form: it learns so (on the event thread) and paints itself.
    void placed() {
        Display.noticeItem(this, true);
        repaint();
    }

    // Its form was hidden or the item left it.
    void removed() {
        Display.noticeItem(this, false);
    }

    void notifyShown(boolean shown) {
        if (shown) {
            showNotify();
        } else {
            hideNotify();
        }
    }

    // ---- Events of the form window (event thread) ----

    // A traversal request: Java traverses inside the item or lets the focus go on.
    void traversalRequested(int dir, int viewportWidth, int viewportHeight, int x, int y, int w, int h) {
        int[] visible = {x, y, w, h};
        boolean inside = traverse(dir, viewportWidth, viewportHeight, visible);
        synchronized (Display.LOCK) {
            if (handle != 0) {
                NativeUI.customItemTraverseResult(handle, inside, dir);
            }
        }
    }

    void key(int keyCode, int how) {
        if (how == 0) {
            keyPressed(keyCode);
        } else if (how == 1) {
            keyRepeated(keyCode);
        } else {
            keyReleased(keyCode);
        }
    }

    void pointer(int x, int y, int how) {
        if (how == 0) {
            pointerPressed(x, y);
        } else if (how == 2) {
            pointerReleased(x, y);
        } else {
            pointerDragged(x, y);
        }
    }

    // The item's new size after a size request.
    void resized(int w, int h) {
        if (w != contentWidth || h != contentHeight) {
            repaint();
        }
    }

    // Runs a pending paint: into the off-screen image (made again when the item's size changed),
    // then shown by the form window.
    void paintNow() {
        boolean all;
        int x1;
        int y1;
        int x2;
        int y2;
        synchronized (this) {
            if (!paintPending) {
                return;
            }
            all = paintAll;
            x1 = dirtyX1;
            y1 = dirtyY1;
            x2 = dirtyX2;
            y2 = dirtyY2;
            paintPending = false;
            paintAll = false;
        }
        int w;
        int ht;
        synchronized (Display.LOCK) {
            if (handle == 0) {
                return;
            }
            w = NativeUI.customItemGetWidth(handle);
            ht = NativeUI.customItemGetHeight(handle);
        }
        if (w <= 0 || ht <= 0) {
            return;
        }
        if (image == null || w != contentWidth || ht != contentHeight) {
            boolean changed = image != null;
            image = Image.createImage(w, ht);
            contentWidth = w;
            contentHeight = ht;
            all = true;
            if (changed) {
                try {
                    sizeChanged(w, ht);
                } catch (Throwable t) {
                    Display.report(t);
                }
            }
        }
        Graphics g = image.getGraphics();
        if (!all) {
            g.clipRect(x1, y1, x2 - x1, y2 - y1);
        }
        try {
            paint(g, w, ht);
        } catch (Throwable t) {
            Display.report(t);
            return;
        }
        synchronized (Display.LOCK) {
            if (handle == 0) {
                return;
            }
            if (all) {
                NativeUI.customItemRepaint(handle, g);
            } else {
                NativeUI.customItemRepaintRegion(handle, g, x1, y1, x2 - x1, y2 - y1);
            }
            shown = image;
        }
    }

    private static final class Access extends ItemAccess {
        public int windowOf(CustomItem item) {
            synchronized (Display.LOCK) {
                return item.handle != 0 ? NativeUI.customItemGetWindow(item.handle) : 0;
            }
        }
    }
}
