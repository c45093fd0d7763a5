package javax.microedition.m3g;

import com.vorn.kernel.Finalizable;

public class Transform implements Finalizable {
    // The address of the engine matrix, read by the natives.
    int handle;

    public Transform() {
        handle = create();
    }

    public Transform(Transform transform) {
        if (transform == null) {
            throw new NullPointerException();
        }
        handle = duplicate(transform.handle);
    }

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();

    public native void get(float[] matrix);

    public native void invert();

    public native void postMultiply(Transform transform);

    public native void postRotate(float angle, float ax, float ay, float az);

    public native void postRotateQuat(float qx, float qy, float qz, float qw);

    public native void postScale(float sx, float sy, float sz);

    public native void postTranslate(float tx, float ty, float tz);

    public native void set(float[] matrix);

    public native void set(Transform transform);

    public native void setIdentity();

    public native void transform(float[] vectors);

    public native void transpose();

    public native void transform(VertexArray in, float[] out, boolean w);
}
