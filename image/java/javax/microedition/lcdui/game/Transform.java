package javax.microedition.lcdui.game;

// The eight transforms of a w x h frame, as Graphics.drawRegion applies them: where a pixel, a
// point or a rectangle of the untransformed frame lands in the transformed one (whose top-left
// corner is the Sprite's position), and back. Transforms 4 to 7 swap width and height.
final class Transform {
    private Transform() {
    }

    static boolean swapsAxes(int t) {
        return (t & 4) != 0;
    }

    // Pixel (px, py) of the untransformed frame: its column and row in the transformed frame.
    static int pixelX(int t, int px, int py, int w, int h) {
        switch (t) {
            case Sprite.TRANS_MIRROR:
            case Sprite.TRANS_ROT180:
                return w - 1 - px;
            case Sprite.TRANS_MIRROR_ROT270:
            case Sprite.TRANS_ROT270:
                return py;
            case Sprite.TRANS_ROT90:
            case Sprite.TRANS_MIRROR_ROT90:
                return h - 1 - py;
            default:
                return px;
        }
    }

    static int pixelY(int t, int px, int py, int w, int h) {
        switch (t) {
            case Sprite.TRANS_MIRROR_ROT180:
            case Sprite.TRANS_ROT180:
                return h - 1 - py;
            case Sprite.TRANS_MIRROR_ROT270:
            case Sprite.TRANS_ROT90:
                return px;
            case Sprite.TRANS_ROT270:
            case Sprite.TRANS_MIRROR_ROT90:
                return w - 1 - px;
            default:
                return py;
        }
    }

    // The inverse: the untransformed pixel shown at column tx, row ty of the transformed frame.
    static int sourceX(int t, int tx, int ty, int w, int h) {
        switch (t) {
            case Sprite.TRANS_MIRROR:
            case Sprite.TRANS_ROT180:
                return w - 1 - tx;
            case Sprite.TRANS_MIRROR_ROT270:
            case Sprite.TRANS_ROT90:
                return ty;
            case Sprite.TRANS_ROT270:
            case Sprite.TRANS_MIRROR_ROT90:
                return w - 1 - ty;
            default:
                return tx;
        }
    }

    static int sourceY(int t, int tx, int ty, int w, int h) {
        switch (t) {
            case Sprite.TRANS_MIRROR_ROT180:
            case Sprite.TRANS_ROT180:
                return h - 1 - ty;
            case Sprite.TRANS_MIRROR_ROT270:
            case Sprite.TRANS_ROT270:
                return tx;
            case Sprite.TRANS_ROT90:
            case Sprite.TRANS_MIRROR_ROT90:
                return h - 1 - tx;
            default:
                return ty;
        }
    }

    // Rectangle (rx, ry, rw, rh) of the untransformed frame in the transformed one: {x, y, w, h}.
    // Edges map to edges, so an empty rectangle stays empty and one beyond the frame stays beyond.
    static int[] rect(int t, int rx, int ry, int rw, int rh, int w, int h) {
        int left = rx;
        int top = ry;
        if (t == Sprite.TRANS_MIRROR || t == Sprite.TRANS_ROT180) {
            left = w - rx - rw;
        }
        if (t == Sprite.TRANS_MIRROR_ROT180 || t == Sprite.TRANS_ROT180) {
            top = h - ry - rh;
        }
        if (!swapsAxes(t)) {
            return new int[] {left, top, rw, rh};
        }
        // Rows become columns: the rectangle's top edge gives the new left edge.
        left = (t == Sprite.TRANS_ROT90 || t == Sprite.TRANS_MIRROR_ROT90) ? h - ry - rh : ry;
        top = (t == Sprite.TRANS_ROT270 || t == Sprite.TRANS_MIRROR_ROT90) ? w - rx - rw : rx;
        return new int[] {left, top, rh, rw};
    }
}
