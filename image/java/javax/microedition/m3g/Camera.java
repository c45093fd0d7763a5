package javax.microedition.m3g;

// A node holding a projection: generic, parallel or perspective.
public class Camera extends Node {
    public static final int GENERIC = 48;
    public static final int PARALLEL = 49;
    public static final int PERSPECTIVE = 50;

    public Camera() {
        handle = create();
    }

    Camera(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Camera(duplicate(handle));
    }

    public native void setParallel(float height, float aspectRatio, float near, float far);

    public native void setPerspective(float fovy, float aspectRatio, float near, float far);

    public native void setGeneric(Transform transform);

    public native int getProjection(float[] params);

    public native int getProjection(Transform transform);

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();
}
