package javax.microedition.m3g;

// A node showing a rectangle of an image facing the viewer.
public class Sprite3D extends Node {
    private Image2D image;
    private Appearance appearance;

    public Sprite3D(boolean scaled, Image2D image, Appearance appearance) {
        if (image == null) {
            throw new NullPointerException();
        }
        this.image = image;
        this.appearance = appearance;
        handle = create(scaled, image, appearance);
        registerPickable();
    }

    Sprite3D(int handle) {
        this.handle = handle;
        registerPickable();
    }

    Object3D createDuplicate() {
        return new Sprite3D(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        Sprite3D source = (Sprite3D) from;
        image = source.image;
        appearance = source.appearance;
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, addReference(out, super.collectReferences(out, at), image), appearance);
    }

    // The loader's empty sprite, completed by initialze.
    static Sprite3D createEmpty() {
        return new Sprite3D(duplicate(0));
    }

    // The loader's second initialisation.
    void initialze(boolean scaled, Image2D image, Appearance appearance) {
        if (image == null) {
            throw new NullPointerException();
        }
        this.image = image;
        this.appearance = appearance;
        initialze0(scaled, image, appearance);
    }

    public void setImage(Image2D image) {
        if (image == null) {
            throw new NullPointerException();
        }
        this.image = image;
        setImage(image.handle);
    }

    public Image2D getImage() {
        return image;
    }

    public void setAppearance(Appearance appearance) {
        this.appearance = appearance;
        setAppearance(handleOf(appearance));
    }

    public Appearance getAppearance() {
        return appearance;
    }

    public native void setCrop(int cropX, int cropY, int width, int height);

    public native int getCropX();

    public native int getCropY();

    public native int getCropWidth();

    public native int getCropHeight();

    public native boolean isScaled();

    private static native int create(boolean scaled, Image2D image, Appearance appearance);

    private static native int duplicate(int source);

    private native void initialze0(boolean scaled, Image2D image, Appearance appearance);

    private native void setImage(int image);

    private native void setAppearance(int appearance);

    public native void finalize();
}
