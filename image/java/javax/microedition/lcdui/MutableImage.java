package javax.microedition.lcdui;

// A mutable image: white when made, drawn into through its Graphics.
final class MutableImage extends Image {
    MutableImage(int width, int height) {
        this.width = width;
        this.height = height;
        create(width, height);
    }

    public boolean isMutable() {
        return true;
    }

    private native void create(int width, int height);
}
