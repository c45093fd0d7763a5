package javax.microedition.m3g;

// The index data of a submesh; TriangleStripArray is the only kind.
public abstract class IndexBuffer extends Object3D {
    IndexBuffer() {
    }

    public abstract int getIndexCount();

    public abstract void getIndices(int[] indices);
}
