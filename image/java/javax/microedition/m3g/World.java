package javax.microedition.m3g;

// The root of a retained-mode scene: the active camera and the background.
public class World extends Group {
    private Camera activeCamera;
    private Background background;

    public World() {
        activeCamera = null;
        background = null;
        handle = create();
    }

    World(int handle) {
        super(handle);
    }

    Object3D createDuplicate() {
        return new World(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        World source = (World) from;
        activeCamera = source.activeCamera;
        background = source.background;
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, addReference(out, super.collectReferences(out, at), background), activeCamera);
    }

    public void setActiveCamera(Camera camera) {
        if (camera == null) {
            throw new NullPointerException();
        }
        activeCamera = camera;
        setActiveCamera(camera.handle);
    }

    public Camera getActiveCamera() {
        return activeCamera;
    }

    public void setBackground(Background background) {
        this.background = background;
        setBackground(handleOf(background));
    }

    public Background getBackground() {
        return background;
    }

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();

    private native void setActiveCamera(int camera);

    private native void setBackground(int background);
}
