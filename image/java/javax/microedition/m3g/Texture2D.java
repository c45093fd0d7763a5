package javax.microedition.m3g;

// An image bound to a texture unit, with filtering, wrapping, blending and a texture transform.
public class Texture2D extends Transformable {
    public static final int FILTER_BASE_LEVEL = 208;
    public static final int FILTER_LINEAR = 209;
    public static final int FILTER_NEAREST = 210;
    public static final int FUNC_ADD = 224;
    public static final int FUNC_BLEND = 225;
    public static final int FUNC_DECAL = 226;
    public static final int FUNC_MODULATE = 227;
    public static final int FUNC_REPLACE = 228;
    public static final int WRAP_CLAMP = 240;
    public static final int WRAP_REPEAT = 241;

    private Image2D image;

    public Texture2D(Image2D image) {
        checkImage(image);
        handle = create(image.handle);
        this.image = image;
    }

    private Texture2D(int handle) {
        this.handle = handle;
    }

    private static void checkImage(Image2D image) {
        if (image == null) {
            throw new NullPointerException();
        }
        if (!checkImageSize(image.handle)) {
            throw new IllegalArgumentException();
        }
    }

    // The loader's empty texture (no image), completed by initialize.
    static Texture2D createEmpty() {
        return new Texture2D(create(0));
    }

    // The loader's second initialisation.
    void initialize(Image2D image) {
        checkImage(image);
        initialize0(image.handle);
        this.image = image;
    }

    Object3D createDuplicate() {
        return new Texture2D(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        image = ((Texture2D) from).image;
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, super.collectReferences(out, at), image);
    }

    public void setImage(Image2D image) {
        checkImage(image);
        setImage0(image.handle);
        this.image = image;
    }

    public Image2D getImage() {
        return image;
    }

    public void setFiltering(int levelFilter, int imageFilter) {
        if (levelFilter < FILTER_BASE_LEVEL || levelFilter > FILTER_NEAREST || imageFilter < FILTER_LINEAR
                || imageFilter > FILTER_NEAREST) {
            throw new IllegalArgumentException();
        }
        setFiltering0(levelFilter, imageFilter);
    }

    public void setWrapping(int wrapS, int wrapT) {
        if (wrapS < WRAP_CLAMP || wrapS > WRAP_REPEAT || wrapT < WRAP_CLAMP || wrapT > WRAP_REPEAT) {
            throw new IllegalArgumentException();
        }
        setWrapping0(wrapS, wrapT);
    }

    public void setBlending(int func) {
        if (func < FUNC_ADD || func > FUNC_REPLACE) {
            throw new IllegalArgumentException();
        }
        setBlending0(func);
    }

    public native int getLevelFilter();

    public native int getImageFilter();

    public native int getWrappingS();

    public native int getWrappingT();

    public native int getBlending();

    public native void setBlendColor(int rgb);

    public native int getBlendColor();

    private static native boolean checkImageSize(int image);

    private static native int create(int image);

    private static native int duplicate(int source);

    private native void initialize0(int image);

    private native void setImage0(int image);

    private native void setFiltering0(int levelFilter, int imageFilter);

    private native void setWrapping0(int wrapS, int wrapT);

    private native void setBlending0(int func);

    public native void finalize();
}
