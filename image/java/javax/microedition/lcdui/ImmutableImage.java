package javax.microedition.lcdui;

// An immutable image, with an alpha plane of width x height bytes when it has intermediate or
// zero alpha values.
final class ImmutableImage extends Image {
    byte[] alpha;

    // An image that decode fills.
    ImmutableImage() {
    }

    // A copy of source; an immutable source shares its alpha plane.
    ImmutableImage(Image source) {
        width = source.width;
        height = source.height;
        if (source instanceof ImmutableImage) {
            alpha = ((ImmutableImage) source).alpha;
        }
        copy(width, height, source);
    }

    // A transformed region of source.
    ImmutableImage(Image source, int x, int y, int regionWidth, int regionHeight, int transform) {
        if ((transform & 4) != 0) {
            width = regionHeight;
            height = regionWidth;
        } else {
            width = regionWidth;
            height = regionHeight;
        }
        if (source instanceof ImmutableImage && ((ImmutableImage) source).alpha != null) {
            // A region of an existing image: the product fits an int.
            alpha = new byte[width * height];
        }
        transformed(source, x, y, regionWidth, regionHeight, transform);
    }

    // An image of 0xAARRGGBB values, width values a row.
    ImmutableImage(int[] rgb, int width, int height, boolean processAlpha) {
        this.width = width;
        this.height = height;
        fromRGB(rgb, width, height, processAlpha);
    }

    private native void copy(int width, int height, Image source);

    private native void transformed(Image source, int x, int y, int width, int height, int transform);

    private native void fromRGB(int[] rgb, int width, int height, boolean processAlpha);
}
