package javax.microedition.m3g;

// Ambient, diffuse, emissive and specular colours, shininess and vertex colour tracking.
public class Material extends Object3D {
    public static final int AMBIENT = 1024;
    public static final int DIFFUSE = 2048;
    public static final int EMISSIVE = 4096;
    public static final int SPECULAR = 8192;

    public Material() {
        handle = create(0);
    }

    private Material(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Material(create(handle));
    }

    public void setColor(int target, int argb) {
        if (target == 0 || (target & ~(AMBIENT | DIFFUSE | EMISSIVE | SPECULAR)) != 0) {
            throw new IllegalArgumentException();
        }
        setColor0(target, argb);
    }

    public native int getColor(int target);

    public void setShininess(float shininess) {
        if (!(shininess >= 0.0f && shininess <= 128.0f)) {
            throw new IllegalArgumentException();
        }
        setShininess0(shininess);
    }

    public native float getShininess();

    public native void setVertexColorTrackingEnable(boolean enable);

    public native boolean isVertexColorTrackingEnabled();

    // A copy of the engine object of the handle, or the defaults for 0.
    private static native int create(int source);

    private native void setColor0(int target, int argb);

    private native void setShininess0(float shininess);

    public native void finalize();
}
