package javax.microedition.m3g;

// Culling, winding, shading, and the two-sided, local-camera and perspective switches.
public class PolygonMode extends Object3D {
    public static final int CULL_BACK = 160;
    public static final int CULL_FRONT = 161;
    public static final int CULL_NONE = 162;
    public static final int SHADE_FLAT = 164;
    public static final int SHADE_SMOOTH = 165;
    public static final int WINDING_CCW = 168;
    public static final int WINDING_CW = 169;

    public PolygonMode() {
        handle = create(0);
    }

    private PolygonMode(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new PolygonMode(create(handle));
    }

    public void setCulling(int mode) {
        if (mode < CULL_BACK || mode > CULL_NONE) {
            throw new IllegalArgumentException();
        }
        setCulling0(mode);
    }

    public native int getCulling();

    public void setShading(int mode) {
        if (mode != SHADE_FLAT && mode != SHADE_SMOOTH) {
            throw new IllegalArgumentException();
        }
        setShading0(mode);
    }

    public native int getShading();

    public void setWinding(int mode) {
        if (mode != WINDING_CCW && mode != WINDING_CW) {
            throw new IllegalArgumentException();
        }
        setWinding0(mode);
    }

    public native int getWinding();

    public native void setTwoSidedLightingEnable(boolean enable);

    public native boolean isTwoSidedLightingEnabled();

    public native void setLocalCameraLightingEnable(boolean enable);

    public native boolean isLocalCameraLightingEnabled();

    public native void setPerspectiveCorrectionEnable(boolean enable);

    public native boolean isPerspectiveCorrectionEnabled();

    // A copy of the engine object of the handle, or the defaults for 0.
    private static native int create(int source);

    private native void setCulling0(int mode);

    private native void setShading0(int mode);

    private native void setWinding0(int mode);

    public native void finalize();
}
