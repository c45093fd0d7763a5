package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An empty area of a minimum size between other items. It has no label and no commands.
public class Spacer extends Item {
    int minWidth;
    int minHeight;

    public Spacer(int minWidth, int minHeight) {
        super(null);
        if (minWidth < 0 || minHeight < 0) {
            throw new IllegalArgumentException();
        }
        this.minWidth = minWidth;
        this.minHeight = minHeight;
    }

    public void setMinimumSize(int minWidth, int minHeight) {
        if (minWidth < 0 || minHeight < 0) {
            throw new IllegalArgumentException();
        }
        this.minWidth = minWidth;
        this.minHeight = minHeight;
        if (handle != 0) {
            NativeUI.spacerSetSize(handle, minWidth, minHeight);
        }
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
