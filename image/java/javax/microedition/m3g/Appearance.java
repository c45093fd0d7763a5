package javax.microedition.m3g;

// The rendering attributes of a submesh or sprite. This half holds the peer; the components and
// their setters come with the appearance classes.
public class Appearance extends Object3D {
    public Appearance() {
        handle = create();
    }

    private Appearance(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Appearance(duplicate(handle));
    }

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();
}
