package javax.microedition.m3g;

// The Java halves of Object3D, Transform, Transformable and Image2D run through the engine; each
// test returns 0, or the number of the first check that failed.
public class M3gTests {
    private static boolean near(float a, float b, float tolerance) {
        float d = a - b;
        return d <= tolerance && -d <= tolerance;
    }

    private static boolean emptyMessage(Throwable t) {
        return t.getMessage() != null && t.getMessage().length() == 0;
    }

    public static int transforms() {
        Transform t = new Transform();
        float[] m = new float[20];
        for (int i = 0; i < 20; i++) m[i] = -7;
        t.postRotate(90, 0, 0, 1);
        t.get(m);
        if (!near(m[0], 0, 1e-6f) || !near(m[1], -1, 1e-6f) || !near(m[4], 1, 1e-6f) || m[15] != 1) return 1;
        if (m[16] != -7 || m[19] != -7) return 2;
        float[] v = {1, 0, 0, 1, 0, 0, 5, 1};
        t.transform(v);
        if (!near(v[0], 0, 1e-6f) || !near(v[1], 1, 1e-6f) || v[6] != 5) return 3;

        Transform d = new Transform();
        d.set(new float[] {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
        d.invert();
        d.get(m);
        if (m[0] != 0.5f || m[5] != 0.25f || m[10] != 2 || m[15] != 1) return 4;

        Transform copy = new Transform(d);
        copy.postScale(2, 2, 2);
        d.get(m);
        if (m[0] != 0.5f) return 5;  // the copy is a matrix of its own
        copy.get(m);
        if (m[0] != 1) return 6;
        d.set(copy);
        d.get(m);
        if (m[0] != 1) return 7;
        d.setIdentity();
        d.postTranslate(1, 2, 3);
        d.transpose();
        d.get(m);
        if (m[12] != 1 || m[13] != 2 || m[14] != 3 || m[3] != 0) return 8;
        copy.postMultiply(d);
        d.postRotateQuat(0, 0, 0, 2);
        try {
            new Transform(null);
            return 9;
        } catch (NullPointerException e) {
        }
        return 0;
    }

    public static int transformables() {
        TestTransformable t = new TestTransformable();
        float[] o = new float[4];
        t.getOrientation(o);
        if (o[0] != 0 || o[3] != 1) return 1;
        t.setOrientation(90, 0, 0, 2);
        t.getOrientation(o);
        if (!near(o[0], 90.00003f, 2e-5f) || !near(o[3], 1, 1e-6f)) return 2;
        t.setOrientation(0, 0, 0, 0);
        t.setTranslation(1, 2, 3);
        t.setScale(2, 2, 2);
        Transform c = new Transform();
        t.getCompositeTransform(c);
        float[] m = new float[16];
        c.get(m);
        if (m[0] != 2 || m[3] != 1 || m[7] != 2 || m[11] != 3 || m[15] != 1) return 3;
        t.translate(1, 1, 1);
        t.scale(0.5f, 1, 1);
        float[] xyz = new float[3];
        t.getTranslation(xyz);
        if (xyz[0] != 2 || xyz[2] != 4) return 4;
        t.getScale(xyz);
        if (xyz[0] != 1 || xyz[1] != 2) return 5;
        Transform general = new Transform();
        general.postScale(3, 3, 3);
        t.setTransform(general);
        Transform back = new Transform();
        t.getTransform(back);
        back.get(m);
        if (m[0] != 3) return 6;
        t.setTransform(null);
        t.getTransform(back);
        back.get(m);
        if (m[0] != 1) return 7;
        t.postRotate(90, 1, 0, 0);
        t.preRotate(90, 0, 1, 0);
        try {
            t.getScale(new float[2]);
            return 8;
        } catch (IllegalArgumentException e) {
        }
        try {
            t.setOrientation(10, 0, 0, 0);
            return 9;
        } catch (IllegalArgumentException e) {
        }
        return 0;
    }

    // Tracks on properties 275, 268, 275, 270; animating blends each property's tracks into it.
    public static int tracks() {
        TestTransformable t = new TestTransformable();
        AnimationTrack move1 = M3gTestSupport.track(AnimationTrack.TRANSLATION, 3, 2, 0.5f);
        AnimationTrack turn = M3gTestSupport.track(AnimationTrack.ORIENTATION, 4, 0, 1);
        AnimationTrack move2 = M3gTestSupport.track(AnimationTrack.TRANSLATION, 3, 4, 0.25f);
        AnimationTrack grow = M3gTestSupport.track(AnimationTrack.SCALE, 1, 3, 1);
        t.addAnimationTrack(move1);
        t.addAnimationTrack(turn);
        t.addAnimationTrack(move2);
        t.addAnimationTrack(grow);
        if (t.getAnimationTrackCount() != 4 || t.getAnimationTrack(2) != move2) return 1;
        if (t.animate(100) != 0x7FFFFFFF) return 2;
        float[] xyz = new float[3];
        t.getTranslation(xyz);
        if (xyz[0] != 2 || xyz[2] != 2) return 3;  // 0.5 x 2 + 0.25 x 4, not divided by 0.75
        t.getScale(xyz);
        if (xyz[0] != 3 || xyz[1] != 3 || xyz[2] != 3) return 4;
        try {
            t.addAnimationTrack(move1);
            return 5;
        } catch (IllegalArgumentException e) {
        }
        try {
            t.addAnimationTrack(M3gTestSupport.track(AnimationTrack.TRANSLATION, 4, 1, 1));
            return 6;
        } catch (IllegalArgumentException e) {
        }
        try {
            t.addAnimationTrack(M3gTestSupport.track(AnimationTrack.COLOR, 3, 1, 1));
            return 7;  // a Transformable does not animate COLOR
        } catch (IllegalArgumentException e) {
        }
        if (t.getAnimationTrackCount() != 4) return 8;
        t.removeAnimationTrack(turn);
        t.removeAnimationTrack(turn);
        t.removeAnimationTrack(null);
        if (t.getAnimationTrackCount() != 3) return 9;
        try {
            t.getAnimationTrack(3);
            return 10;
        } catch (IndexOutOfBoundsException e) {
        }
        // The whole list at once: 51 tracks, more than a fixed buffer of 50 holds.
        AnimationTrack[] many = new AnimationTrack[51];
        for (int i = 0; i < many.length; i++) {
            many[i] = M3gTestSupport.track(AnimationTrack.TRANSLATION, 3, 1, 0.5f);
        }
        t.setAnimationTracks(many);
        if (t.getAnimationTrackCount() != 51) return 11;
        t.animate(0);
        t.getTranslation(xyz);
        if (xyz[1] != 25.5f) return 12;
        AnimationTrack[] withNull = {move1, null};
        try {
            t.setAnimationTracks(withNull);
            return 13;
        } catch (NullPointerException e) {
        }
        if (t.getAnimationTrackCount() != 51) return 14;
        return 0;
    }

    public static int images() {
        Image2D rgb = new Image2D(Image2D.RGB, 2, 1, new byte[] {(byte) 0xFF, 0, 0, 0, (byte) 0xFF, 0});
        if (rgb.getFormat() != Image2D.RGB || rgb.getWidth() != 2 || rgb.getHeight() != 1 || rgb.isMutable()) return 1;
        Image2D mutable = new Image2D(Image2D.RGBA, 4, 4);
        if (!mutable.isMutable()) return 2;
        mutable.set(1, 1, 2, 2, new byte[16]);
        Image2D paletted = new Image2D(Image2D.RGB, 65, 64, new byte[65 * 64], new byte[48]);
        if (paletted.getWidth() != 65) return 3;
        // width x height x bytes per pixel overflows int: the checks are made in long.
        try {
            new Image2D(Image2D.RGBA, 65536, 16384, new byte[16]);
            return 4;
        } catch (IllegalArgumentException e) {
        }
        try {
            new Image2D(Image2D.RGB, 2, 2, null);
            return 5;
        } catch (NullPointerException e) {
        }
        try {
            new Image2D(101, 2, 2);
            return 6;
        } catch (IllegalArgumentException e) {
        }
        try {
            new Image2D(Image2D.RGB, 0, 2);
            return 7;
        } catch (IllegalArgumentException e) {
        }
        try {
            new Image2D(Image2D.RGB, 2, 2, new byte[4], new byte[7]);
            return 8;
        } catch (IllegalArgumentException e) {
        }
        try {
            new Image2D(Image2D.RGB, 2, 2, new byte[11]);
            return 9;
        } catch (IllegalArgumentException e) {
        }
        Image2D copy = (Image2D) mutable.duplicate();
        if (!copy.isMutable() || copy.getWidth() != 4) return 10;
        Image2D empty = Image2D.createEmpty();
        empty.initialize(Image2D.LUMINANCE, 3, 5, new byte[15]);
        if (empty.getHeight() != 5 || empty.isMutable()) return 11;
        return 0;
    }

    // Image2D from LCDUI images: RGB565 pixels of an odd width (rows padded in the LCDUI buffer),
    // an alpha plane with values between 0 and 255, one with only 0 and 255, and no transparency.
    public static int lcduiImages() {
        int[] argb = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF, 0x40000000, 0xFF123456};
        javax.microedition.lcdui.Image blended = javax.microedition.lcdui.Image.createRGBImage(argb, 3, 2, true);
        Image2D rgba = new Image2D(Image2D.RGBA, blended);
        if (rgba.getWidth() != 3 || rgba.getHeight() != 2 || rgba.isMutable()) return 1;
        byte[] out = new byte[24];
        if (M3gTestSupport.storedPixels(rgba, out) != 24) return 2;
        int[] expected = {0x00, 0xF8, 0x80, 0, 0xE0, 0x07, 0xFF, 0, 0x1F, 0x00, 0x00, 0,
                          0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0x40, 0, 0xAA, 0x11, 0xFF, 0};
        for (int i = 0; i < 24; i++) {
            if ((out[i] & 0xFF) != expected[i]) return 100 + i;
        }
        int[] binary = {0x00FF0000, 0xFF00FF00, 0xFF0000FF};
        Image2D alpha = new Image2D(Image2D.ALPHA, javax.microedition.lcdui.Image.createRGBImage(binary, 3, 1, true));
        byte[] a = new byte[3];
        M3gTestSupport.storedPixels(alpha, a);
        if (a[0] != 0 || (a[1] & 0xFF) != 255 || (a[2] & 0xFF) != 255) return 3;
        javax.microedition.lcdui.Image white = javax.microedition.lcdui.Image.createImage(5, 3);
        Image2D luminance = new Image2D(Image2D.LUMINANCE_ALPHA, white);
        byte[] l = new byte[30];
        M3gTestSupport.storedPixels(luminance, l);
        for (int i = 0; i < 30; i++) {
            if ((l[i] & 0xFF) != 255) return 4;
        }
        try {
            new Image2D(Image2D.RGB, new Object());
            return 5;
        } catch (IllegalArgumentException e) {
        }
        try {
            new Image2D(Image2D.RGB, (Object) null);
            return 6;
        } catch (NullPointerException e) {
        }
        try {
            new Image2D(95, white);
            return 7;
        } catch (IllegalArgumentException e) {
        }
        return 0;
    }

    public static int duplicates() {
        TestTransformable t = new TestTransformable();
        t.setUserID(42);
        Object tag = new Object();
        t.setUserObject(tag);
        t.setTranslation(1, 2, 3);
        AnimationTrack a = M3gTestSupport.track(AnimationTrack.ALPHA, 1, 1, 1);
        a.setUserID(7);
        AnimationTrack s = M3gTestSupport.track(AnimationTrack.SCALE, 1, 2, 1);
        t.addAnimationTrack(s);
        TestTransformable copy = (TestTransformable) t.duplicate();
        if (copy == t || copy.getUserID() != 42 || copy.getUserObject() != tag) return 1;
        if (copy.getAnimationTrackCount() != 1 || copy.getAnimationTrack(0) != s) return 2;
        float[] xyz = new float[3];
        copy.getTranslation(xyz);
        if (xyz[2] != 3) return 3;
        copy.animate(0);  // the copy's engine object shares the track
        copy.getScale(xyz);
        if (xyz[0] != 2) return 4;
        t.getScale(xyz);
        if (xyz[0] != 1) return 5;

        Object3D[] refs = new Object3D[1];
        if (t.getReferences(null) != 1 || t.getReferences(refs) != 1 || refs[0] != s) return 6;
        try {
            t.getReferences(new Object3D[0]);
            return 7;
        } catch (IllegalArgumentException e) {
        }
        s.setUserID(9);
        if (t.find(42) != t || t.find(9) != s || t.find(7) != null) return 8;
        AnimationTrack copiedTrack = (AnimationTrack) s.duplicate();
        if (copiedTrack.getUserID() != 9 || copiedTrack == s) return 9;
        return 0;
    }

    // Each of the engine's seven exceptions reaches Java as a new instance with the message "".
    public static int exceptions() {
        Transform t = new Transform();
        try {
            t.postRotate(90, 0, 0, 0);
            return 1;
        } catch (IllegalArgumentException e) {
            if (!emptyMessage(e)) return 2;
        }
        try {
            new Image2D(Image2D.RGBA, 32767, 32767);
            return 3;
        } catch (OutOfMemoryError e) {
            if (!emptyMessage(e)) return 4;
        }
        try {
            t.set(new float[16]);
            t.invert();
            return 5;
        } catch (ArithmeticException e) {
            if (!emptyMessage(e)) return 6;
        }
        Image2D fixed = new Image2D(Image2D.ALPHA, 1, 1, new byte[1]);
        try {
            fixed.set(0, 0, 1, 1, new byte[1]);
            return 7;
        } catch (IllegalStateException e) {
            if (!emptyMessage(e)) return 8;
        }
        Image2D empty = Image2D.createEmpty();
        try {
            empty.decodePNG(new byte[4], -1, 2);
            return 9;
        } catch (IndexOutOfBoundsException e) {
            if (!emptyMessage(e)) return 10;
        } catch (java.io.IOException e) {
            return 15;
        }
        try {
            t.get(null);
            return 11;
        } catch (NullPointerException e) {
            if (!emptyMessage(e)) return 12;
        }
        try {
            empty.decodeJPEG(new byte[] {1, 2, 3, 4}, 0, 4);
            return 13;
        } catch (java.io.IOException e) {
            if (!emptyMessage(e)) return 14;
        }
        return 0;
    }
}
