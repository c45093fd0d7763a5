package javax.microedition.m3g;

// A concrete Transformable for the tests (the engine's Transformable record itself).
public class TestTransformable extends Transformable {
    public TestTransformable() {
        handle = create();
    }

    private TestTransformable(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new TestTransformable(duplicate(handle));
    }

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();
}
