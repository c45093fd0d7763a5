package vorn.test;

// A concrete subclass of an abstract finalizable class: Handle's 24 bytes, then r 24; 28 bytes.
public class OpenHandle extends Handle {
    Object r;

    public void finalize() {
        r = null;
    }
}
