package javax.microedition.m3g;

// Blending, alpha test, depth test and writes, colour and alpha writes, depth offset.
public class CompositingMode extends Object3D {
    public static final int ALPHA = 64;
    public static final int ALPHA_ADD = 65;
    public static final int MODULATE = 66;
    public static final int MODULATE_X2 = 67;
    public static final int REPLACE = 68;

    public CompositingMode() {
        handle = create();
    }

    private CompositingMode(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new CompositingMode(duplicate(handle));
    }

    public void setBlending(int mode) {
        if (mode < ALPHA || mode > REPLACE) {
            throw new IllegalArgumentException();
        }
        setBlending0(mode);
    }

    public native int getBlending();

    public void setAlphaThreshold(float threshold) {
        if (!(threshold >= 0.0f && threshold <= 1.0f)) {
            throw new IllegalArgumentException();
        }
        setAlphaThreshold0(threshold);
    }

    public native float getAlphaThreshold();

    public native void setDepthOffset(float factor, float units);

    public native float getDepthOffsetFactor();

    public native float getDepthOffsetUnits();

    public native void setAlphaWriteEnable(boolean enable);

    public native boolean isAlphaWriteEnabled();

    public native void setColorWriteEnable(boolean enable);

    public native boolean isColorWriteEnabled();

    public native void setDepthWriteEnable(boolean enable);

    public native boolean isDepthWriteEnabled();

    public native void setDepthTestEnable(boolean enable);

    public native boolean isDepthTestEnabled();

    private static native int create();

    private static native int duplicate(int source);

    private native void setBlending0(int mode);

    private native void setAlphaThreshold0(float threshold);

    public native void finalize();
}
