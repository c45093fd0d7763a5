package javax.microedition.m3g;

// How the target is cleared before a World is drawn. This half holds the peer; the colour, image
// and crop come with the background class.
public class Background extends Object3D {
    public Background() {
        handle = create();
    }

    private Background(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Background(duplicate(handle));
    }

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();
}
