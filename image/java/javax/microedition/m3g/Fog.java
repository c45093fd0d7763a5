package javax.microedition.m3g;

// Linear or exponential fog with its colour, density and distances.
public class Fog extends Object3D {
    public static final int EXPONENTIAL = 80;
    public static final int LINEAR = 81;

    public Fog() {
        handle = create();
    }

    private Fog(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Fog(duplicate(handle));
    }

    public void setMode(int mode) {
        if (mode != EXPONENTIAL && mode != LINEAR) {
            throw new IllegalArgumentException();
        }
        setMode0(mode);
    }

    public native int getMode();

    public void setDensity(float density) {
        if (!(density >= 0.0f)) {
            throw new IllegalArgumentException();
        }
        setDensity0(density);
    }

    public native float getDensity();

    public native void setLinear(float near, float far);

    public native float getNearDistance();

    public native float getFarDistance();

    public native void setColor(int rgb);

    public native int getColor();

    private static native int create();

    private static native int duplicate(int source);

    private native void setMode0(int mode);

    private native void setDensity0(float density);

    public native void finalize();
}
