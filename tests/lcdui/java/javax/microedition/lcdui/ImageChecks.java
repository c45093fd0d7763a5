package javax.microedition.lcdui;

// Images through their MIDP API: creation, copies, regions, RGB data, getRGB and the checks of
// each. run returns 0, or the number of the first check that failed.
public class ImageChecks {
    static final int NONE = 0;
    static final int NULL_POINTER = 1;
    static final int ILLEGAL_ARGUMENT = 2;
    static final int INDEX = 3;
    static final int ILLEGAL_STATE = 4;
    static final int OUT_OF_MEMORY = 5;

    // What getRGB throws.
    static int getRGBThrows(Image image, int[] rgb, int offset, int scan, int x, int y, int w, int h) {
        try {
            image.getRGB(rgb, offset, scan, x, y, w, h);
            return NONE;
        } catch (NullPointerException e) {
            return NULL_POINTER;
        } catch (IllegalArgumentException e) {
            return ILLEGAL_ARGUMENT;
        } catch (ArrayIndexOutOfBoundsException e) {
            return INDEX;
        }
    }

    static int createRGBThrows(int[] rgb, int w, int h, boolean alpha) {
        try {
            Image.createRGBImage(rgb, w, h, alpha);
            return NONE;
        } catch (NullPointerException e) {
            return NULL_POINTER;
        } catch (IllegalArgumentException e) {
            return ILLEGAL_ARGUMENT;
        } catch (ArrayIndexOutOfBoundsException e) {
            return INDEX;
        } catch (OutOfMemoryError e) {
            return OUT_OF_MEMORY;
        }
    }

    static int createMutableThrows(int w, int h) {
        try {
            Image.createImage(w, h);
            return NONE;
        } catch (IllegalArgumentException e) {
            return ILLEGAL_ARGUMENT;
        } catch (OutOfMemoryError e) {
            return OUT_OF_MEMORY;
        }
    }

    static int[] pixels(Image image) {
        int[] out = new int[image.getWidth() * image.getHeight()];
        image.getRGB(out, 0, image.getWidth(), 0, 0, image.getWidth(), image.getHeight());
        return out;
    }

    static boolean same(int[] a, int[] b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) if (a[i] != b[i]) return false;
        return true;
    }

    public static int run() {
        // A new mutable image is white through RGB565.
        Image white = Image.createImage(5, 3);
        if (!white.isMutable() || white.getWidth() != 5 || white.getHeight() != 3) return 1;
        int[] px = pixels(white);
        for (int i = 0; i < px.length; i++) if (px[i] != 0xFFF8FCF8) return 2;
        if (createMutableThrows(0, 5) != ILLEGAL_ARGUMENT || createMutableThrows(5, -1) != ILLEGAL_ARGUMENT) return 3;
        // Sizes the descriptor cannot hold are refused before anything is allocated.
        if (createMutableThrows(65536, 1) != ILLEGAL_ARGUMENT) return 4;

        // ARGB images: alpha kept where it is not all opaque.
        int[] argb = {0xFF112233, 0x80445566, 0x00FFFFFF, 0xFF000000};
        Image rgbImage = Image.createRGBImage(argb, 2, 2, true);
        if (rgbImage.isMutable()) return 5;
        px = pixels(rgbImage);
        if (px[0] != 0xFF102030 || px[1] != 0x80405460 || px[2] != 0x00F8FCF8 || px[3] != 0xFF000000) return 6;
        px = pixels(Image.createRGBImage(argb, 2, 2, false));
        if (px[1] != 0xFF405460 || px[2] != 0xFFF8FCF8) return 7;
        if (createRGBThrows(null, 1, 1, false) != NULL_POINTER) return 8;
        if (createRGBThrows(argb, 0, 1, false) != ILLEGAL_ARGUMENT) return 9;
        if (createRGBThrows(argb, 3, 2, false) != INDEX) return 10;
        // 65536 x 65536 is 0 in 32 bits: the size check is 64-bit.
        if (createRGBThrows(argb, 65536, 65536, false) != INDEX) return 11;
        if (createRGBThrows(new int[70000], 70000, 1, false) != ILLEGAL_ARGUMENT) return 12;

        // getRGB's checks.
        int[] out = new int[16];
        if (getRGBThrows(rgbImage, null, 0, 2, 0, 0, 2, 2) != NULL_POINTER) return 13;
        if (getRGBThrows(rgbImage, out, 0, 1, 0, 0, 2, 2) != ILLEGAL_ARGUMENT) return 14;
        if (getRGBThrows(rgbImage, out, -1, 2, 0, 0, 2, 2) != INDEX) return 15;
        if (getRGBThrows(rgbImage, out, 0, 2, 1, 0, 2, 2) != ILLEGAL_ARGUMENT) return 16;
        if (getRGBThrows(rgbImage, out, 0, 0x40000000, 0, 0, 1, 2) != INDEX) return 17;
        if (getRGBThrows(rgbImage, out, 14, -14, 0, 0, 2, 2) != NONE || out[1] != 0xFF000000) return 18;
        if (getRGBThrows(rgbImage, out, 0, 2, 0, 0, 0, 5) != NONE) return 19;

        // Copies: a mutable image's copy is immutable with the same pixels; an immutable image is
        // its own copy.
        Graphics g = white.getGraphics();
        g.setColor(0x00FF00);
        g.fillRect(1, 1, 2, 1);
        Image copy = Image.createImage(white);
        if (copy.isMutable() || !same(pixels(copy), pixels(white))) return 20;
        if (Image.createImage(copy) != copy) return 21;
        try {
            copy.getGraphics();
            return 22;
        } catch (IllegalStateException e) {
        }

        // Regions: ROT90 of a 2 x 3 region is 3 x 2, and the alpha plane goes with it.
        int[] src = {1, 2, 3, 4, 5, 6};
        for (int i = 0; i < 6; i++) src[i] = (0x10 * (i + 1)) << 24 | (i * 0x080808 + 0x080808);
        Image region = Image.createImage(Image.createRGBImage(src, 2, 3, true), 0, 0, 2, 3, 5);
        if (region.getWidth() != 3 || region.getHeight() != 2) return 23;
        px = pixels(region);
        // Clockwise: the top row is the left column read upwards.
        if (px[0] != src[4] || px[1] != src[2] || px[2] != src[0] || px[3] != src[5] || px[5] != src[1]) return 24;
        try {
            Image.createImage(white, 1, 1, 5, 1, 0);
            return 25;
        } catch (IllegalArgumentException e) {
        }
        try {
            Image.createImage(white, 0, 0, 1, 1, 8);
            return 26;
        } catch (IllegalArgumentException e) {
        }

        // Data that is no image, and slices outside the array.
        try {
            Image.createImage(new byte[] {1, 2, 3}, 0, 3);
            return 27;
        } catch (IllegalArgumentException e) {
        }
        try {
            Image.createImage(new byte[4], 2, 3);
            return 28;
        } catch (ArrayIndexOutOfBoundsException e) {
        }
        try {
            Image.createImage(new java.io.ByteArrayInputStream(new byte[3000]));
            return 29;
        } catch (java.io.IOException e) {
        }
        try {
            Image.createImage((java.io.InputStream) null);
            return 30;
        } catch (NullPointerException e) {
        } catch (java.io.IOException e) {
            return 31;
        }
        return 0;
    }
}
