package javax.microedition.m3g;

// Triangle strips with explicit or implicit indices. Identical implicit arrays share one engine
// object (counted by the engine), so several Java arrays may hold the same handle.
public class TriangleStripArray extends IndexBuffer {
    // What the array was made from, for its duplicates.
    private int[] indices;
    private int firstIndex;
    private int[] stripLengths;

    public TriangleStripArray(int[] indices, int[] stripLengths) {
        if (indices == null || stripLengths == null) {
            throw new NullPointerException();
        }
        if (stripLengths.length == 0) {
            throw new IllegalArgumentException();
        }
        handle = createExplicit(indices, stripLengths);
        this.indices = copyOf(indices);
        this.stripLengths = copyOf(stripLengths);
    }

    public TriangleStripArray(int firstIndex, int[] stripLengths) {
        if (stripLengths == null) {
            throw new NullPointerException();
        }
        if (stripLengths.length == 0) {
            throw new IllegalArgumentException();
        }
        if (firstIndex < 0) {
            throw new IndexOutOfBoundsException();
        }
        handle = createImplicit(firstIndex, stripLengths);
        this.firstIndex = firstIndex;
        this.stripLengths = copyOf(stripLengths);
    }

    private static int[] copyOf(int[] a) {
        int[] c = new int[a.length];
        System.arraycopy(a, 0, c, 0, a.length);
        return c;
    }

    Object3D createDuplicate() {
        return indices != null ? new TriangleStripArray(indices, stripLengths)
                : new TriangleStripArray(firstIndex, stripLengths);
    }

    public native int getIndexCount();

    public native void getIndices(int[] indices);

    // The engine object (shared implicit arrays answer the same handle).
    native int getHandle();

    private static native int createExplicit(int[] indices, int[] stripLengths);

    private static native int createImplicit(int firstIndex, int[] stripLengths);

    public native void finalize();
}
