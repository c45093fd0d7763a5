package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Image;

// Collision tests in the painter's coordinates: rectangles {x, y, width, height}, and masks that
// tell which pixels of a layer or an image are opaque (an alpha of 0 is transparent, any other
// value opaque).
final class Collision {
    private Collision() {
    }

    interface Mask {
        boolean opaqueAt(int px, int py);
    }

    // The common part of two rectangles, or null when they do not overlap. Sums are taken in long
    // arithmetic: a layer far off at a large position must not wrap round into view.
    static int[] intersect(int[] a, int[] b) {
        long left = Math.max((long) a[0], (long) b[0]);
        long top = Math.max((long) a[1], (long) b[1]);
        long right = Math.min((long) a[0] + a[2], (long) b[0] + b[2]);
        long bottom = Math.min((long) a[1] + a[3], (long) b[1] + b[3]);
        if (left >= right || top >= bottom) {
            return null;
        }
        return new int[] {(int) left, (int) top, (int) (right - left), (int) (bottom - top)};
    }

    // Whether some pixel of the area is opaque in both masks.
    static boolean overlap(int[] area, Mask a, Mask b) {
        int right = area[0] + area[2];
        int bottom = area[1] + area[3];
        for (int py = area[1]; py < bottom; py++) {
            for (int px = area[0]; px < right; px++) {
                if (a.opaqueAt(px, py) && b.opaqueAt(px, py)) {
                    return true;
                }
            }
        }
        return false;
    }

    // An image placed with its top-left corner at (left, top); only its pixels inside the area
    // tested are fetched (the area lies within the image's bounds).
    static final class ImageMask implements Mask {
        private final int[] argb;
        private final int[] area;

        ImageMask(Image image, int left, int top, int[] area) {
            this.area = area;
            argb = new int[area[2] * area[3]];
            image.getRGB(argb, 0, area[2], area[0] - left, area[1] - top, area[2], area[3]);
        }

        public boolean opaqueAt(int px, int py) {
            int ix = px - area[0];
            int iy = py - area[1];
            return ix >= 0 && iy >= 0 && ix < area[2] && iy < area[3] && (argb[iy * area[2] + ix] >>> 24) != 0;
        }
    }
}
