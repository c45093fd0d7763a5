package javax.microedition.m3g;

// A block of 8-bit or 16-bit integer vertex components. The engine checks every argument.
public class VertexArray extends Object3D {
    public VertexArray(int numVertices, int numComponents, int componentSize) {
        handle = create(numVertices, numComponents, componentSize);
    }

    private VertexArray(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new VertexArray(duplicate(handle));
    }

    public native void set(int firstVertex, int numVertices, byte[] values);

    public native void set(int firstVertex, int numVertices, short[] values);

    public native void get(int firstVertex, int numVertices, byte[] values);

    public native void get(int firstVertex, int numVertices, short[] values);

    public native int getComponentCount();

    public native int getComponentType();

    public native int getVertexCount();

    private static native int create(int numVertices, int numComponents, int componentSize);

    private static native int duplicate(int source);

    public native void finalize();
}
