package javax.microedition.lcdui;

import com.vorn.ams.Suite;
import com.vorn.kernel.Finalizable;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

// An image: its pixels are an RGB565 DIB section described by the ImageBuffer in `buffer`, and
// an immutable image may carry an alpha plane. Mutable images (MutableImage) can be drawn into
// through getGraphics; immutable ones (ImmutableImage) are made from data, copies or regions.
// The finalizer releases the DIB section.
public class Image implements Finalizable {
    int width;
    int height;
    // The ImageBuffer descriptor; null when the image could not be made.
    byte[] buffer;
    // A word the natives leave alone.
    int reserved;

    Image() {
    }

    public static Image createImage(int width, int height) {
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
        return new MutableImage(width, height);
    }

    public static Image createImage(Image source) {
        if (!source.isMutable()) {
            return source;
        }
        return new ImmutableImage(source);
    }

    public static Image createImage(byte[] imageData, int imageOffset, int imageLength) {
        if (imageOffset < 0 || imageLength < 0 || imageOffset > imageData.length - imageLength) {
            throw new ArrayIndexOutOfBoundsException();
        }
        ImmutableImage image = new ImmutableImage();
        image.decode(imageData, imageOffset, imageLength);
        if (image.buffer == null || image.width <= 0 || image.height <= 0) {
            throw new IllegalArgumentException();
        }
        return image;
    }

    // An image from a resource of the running MIDlet's suite (the name taken from the suite's
    // root, with or without its leading '/'): IOException when the suite has no such resource or
    // it is no image the decoders know.
    public static Image createImage(String name) throws IOException {
        if (name == null) {
            throw new NullPointerException();
        }
        Suite s = Suite.current();
        InputStream in = s == null ? null : s.getResourceAsStream(name.startsWith("/") ? name : "/".concat(name));
        if (in == null) {
            throw new IOException(name);
        }
        return createImage(in);
    }

    // The whole stream is read, then decoded; data that is no image is an IOException here.
    public static Image createImage(InputStream stream) throws IOException {
        if (stream == null) {
            throw new NullPointerException();
        }
        ByteArrayOutputStream data = new ByteArrayOutputStream();
        byte[] chunk = new byte[1024];
        for (int n = stream.read(chunk); n >= 0; n = stream.read(chunk)) {
            data.write(chunk, 0, n);
        }
        byte[] bytes = data.toByteArray();
        try {
            return createImage(bytes, 0, bytes.length);
        } catch (IllegalArgumentException e) {
            throw new IOException();
        }
    }

    public static Image createImage(Image image, int x, int y, int width, int height, int transform) {
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > image.width - x || height > image.height - y
                || (transform & ~7) != 0) {
            throw new IllegalArgumentException();
        }
        if (!image.isMutable() && x == 0 && y == 0 && width == image.width && height == image.height
                && transform == 0) {
            return image;
        }
        return new ImmutableImage(image, x, y, width, height, transform);
    }

    public static Image createRGBImage(int[] rgb, int width, int height, boolean processAlpha) {
        if (rgb == null) {
            throw new NullPointerException();
        }
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException();
        }
        return new ImmutableImage(rgb, width, height, processAlpha);
    }

    // What a screen or item shows of an image the MIDlet gives it: a mutable image as it is now
    // (later drawing into it does not reach the screen), an immutable one itself.
    static Image snapshot(Image img) {
        return img != null && img.isMutable() ? createImage(img) : img;
    }

    public Graphics getGraphics() {
        if (!isMutable()) {
            throw new IllegalStateException();
        }
        return new ImageGraphics(this);
    }

    public int getWidth() {
        return width;
    }

    public int getHeight() {
        return height;
    }

    public boolean isMutable() {
        return false;
    }

    public native void getRGB(int[] rgbData, int offset, int scanlength, int x, int y, int width, int height);

    // Releases the DIB section and its share of the image budget.
    public native void finalize();

    // Decodes PNG, GIF, WBMP or JPEG data into this image; width and height stay 0 when the data
    // is not an image.
    native void decode(byte[] data, int offset, int length);

    // Returns its argument.
    static native int identity(int value);

    // Hooks that do nothing.
    static native void nop1(int flag);

    static native void nop2(int flag);
}
