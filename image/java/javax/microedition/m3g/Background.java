package javax.microedition.m3g;

// How the target is cleared before a World or immediate-mode frame is drawn: a colour, an
// optional image with its crop and modes, and the colour and depth clear switches.
public class Background extends Object3D {
    public static final int BORDER = 32;
    public static final int REPEAT = 33;

    private Image2D image;

    public Background() {
        handle = create();
    }

    private Background(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Background(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        image = ((Background) from).image;
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, super.collectReferences(out, at), image);
    }

    public void setImage(Image2D image) {
        setImage(Node.handleOf(image));
        this.image = image;
    }

    public Image2D getImage() {
        return image;
    }

    public native void setColor(int argb);

    public native int getColor();

    public native void setImageMode(int modeX, int modeY);

    public native int getImageModeX();

    public native int getImageModeY();

    public native void setCrop(int x, int y, int width, int height);

    public native int getCropX();

    public native int getCropY();

    public native int getCropWidth();

    public native int getCropHeight();

    public native void setColorClearEnable(boolean enable);

    public native boolean isColorClearEnabled();

    public native void setDepthClearEnable(boolean enable);

    public native boolean isDepthClearEnabled();

    private static native int create();

    private static native int duplicate(int source);

    private native void setImage(int image);

    public native void finalize();
}
