package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An empty area of a minimum size between other items, at most the screen's size. It has no
// label and no commands.
public class Spacer extends Item {
    int minWidth;
    int minHeight;

    public Spacer(int minWidth, int minHeight) {
        super(null);
        setSize(minWidth, minHeight);
    }

    private void setSize(int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException();
        }
        minWidth = NativeUI.clampToScreenWidth(width);
        minHeight = NativeUI.clampToScreenHeight(0, height);
    }

    public void setMinimumSize(int minWidth, int minHeight) {
        synchronized (Display.LOCK) {
            setSize(minWidth, minHeight);
            if (handle != 0) {
                NativeUI.spacerSetSize(handle, this.minWidth, this.minHeight);
            }
        }
    }

    // Its minimum size, which is all it has.
    long size(boolean preferred) {
        return size(KIND_SPACER, null, 0, minWidth, minHeight);
    }

    public void setLabel(String label) {
        throw new IllegalStateException();
    }

    public void addCommand(Command cmd) {
        throw new IllegalStateException();
    }

    public void setDefaultCommand(Command cmd) {
        throw new IllegalStateException();
    }

    int createPeer() {
        return NativeUI.createSpacer(this);
    }
}
