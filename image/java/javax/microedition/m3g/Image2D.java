package javax.microedition.m3g;

public class Image2D extends Object3D {
    public static final int ALPHA = 96;
    public static final int LUMINANCE = 97;
    public static final int LUMINANCE_ALPHA = 98;
    public static final int RGB = 99;
    public static final int RGBA = 100;

    // Mirrors the engine image's mutable flag.
    boolean is_mutable;

    public Image2D(int format, int width, int height) {
        checkFormatAndSize(format, width, height);
        handle = createMutable(format, width, height);
        is_mutable = true;
    }

    public Image2D(int format, int width, int height, byte[] image) {
        checkPixels(format, width, height, image);
        handle = createPixels(format, width, height, image);
    }

    public Image2D(int format, int width, int height, byte[] image, byte[] palette) {
        checkPalette(format, width, height, image, palette);
        handle = createPalette(format, width, height, image, palette);
    }

    public Image2D(int format, Object image) {
        if (image == null) {
            throw new NullPointerException();
        }
        if (!(image instanceof javax.microedition.lcdui.Image)) {
            throw new IllegalArgumentException();
        }
        checkFormatAndSize(format, 1, 1);
        handle = createFromImage(format, image);
    }

    // An image around an engine image (duplicates, and the loader's empty images).
    Image2D(int handle) {
        this.handle = handle;
    }

    // The loader's empty image, to be filled by initialize or a decode.
    static Image2D createEmpty() {
        return new Image2D(duplicate(0));
    }

    Object3D createDuplicate() {
        Image2D copy = new Image2D(duplicate(handle));
        copy.is_mutable = is_mutable;
        return copy;
    }

    void initialize(int format, int width, int height) {
        checkFormatAndSize(format, width, height);
        initializeMutable(format, width, height);
        is_mutable = true;
    }

    void initialize(int format, int width, int height, byte[] image) {
        checkPixels(format, width, height, image);
        initializePixels(format, width, height, image);
        is_mutable = false;
    }

    void initialize(int format, int width, int height, byte[] image, byte[] palette) {
        checkPalette(format, width, height, image, palette);
        initializePalette(format, width, height, image, palette);
        is_mutable = false;
    }

    public boolean isMutable() {
        return is_mutable;
    }

    public native int getFormat();

    public native int getWidth();

    public native int getHeight();

    public native void set(int x, int y, int width, int height, byte[] image);

    public native void finalize();

    // Fill this (empty) image from PNG or JPEG bytes; IOException when they do not decode.
    native void decodePNG(byte[] data, int offset, int length) throws java.io.IOException;

    native void decodeJPEG(byte[] data, int offset, int length) throws java.io.IOException;

    // Bytes per pixel of the data handed to the constructors: 1, 1, 2, 3, 4.
    static int sourceBytes(int format) {
        switch (format) {
            case LUMINANCE_ALPHA:
                return 2;
            case RGB:
                return 3;
            case RGBA:
                return 4;
            default:
                return 1;
        }
    }

    private static void checkFormatAndSize(int format, int width, int height) {
        if (format < ALPHA || format > RGBA || width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
    }

    // Sizes are compared in long: width x height x bytes per pixel overflows int.
    private static void checkPixels(int format, int width, int height, byte[] image) {
        if (image == null) {
            throw new NullPointerException();
        }
        checkFormatAndSize(format, width, height);
        if (image.length < (long) width * height * sourceBytes(format)) {
            throw new IllegalArgumentException();
        }
    }

    private static void checkPalette(int format, int width, int height, byte[] image, byte[] palette) {
        if (image == null || palette == null) {
            throw new NullPointerException();
        }
        checkFormatAndSize(format, width, height);
        int entry = sourceBytes(format);
        if (image.length < (long) width * height
                || (palette.length < 256 * entry && palette.length % entry != 0)) {
            throw new IllegalArgumentException();
        }
    }

    private static native int createMutable(int format, int width, int height);

    private static native int createPixels(int format, int width, int height, byte[] image);

    private static native int createPalette(int format, int width, int height, byte[] image, byte[] palette);

    private static native int createFromImage(int format, Object image);

    private static native int duplicate(int source);

    private native void initializeMutable(int format, int width, int height);

    private native void initializePixels(int format, int width, int height, byte[] image);

    private native void initializePalette(int format, int width, int height, byte[] image, byte[] palette);
}
