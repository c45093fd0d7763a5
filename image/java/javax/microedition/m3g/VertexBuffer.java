package javax.microedition.m3g;

// The arrays one mesh draws. The fields keep the arrays' peers alive while the engine buffer
// points to them; each setter stores its array only after the engine took it.
public class VertexBuffer extends Object3D {
    private VertexArray positions;
    private VertexArray normals;
    private VertexArray colors;
    private VertexArray[] texCoords = new VertexArray[2];

    public VertexBuffer() {
        handle = create();
    }

    private VertexBuffer(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new VertexBuffer(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        VertexBuffer source = (VertexBuffer) from;
        positions = source.positions;
        normals = source.normals;
        colors = source.colors;
        texCoords[0] = source.texCoords[0];
        texCoords[1] = source.texCoords[1];
    }

    int collectReferences(Object3D[] out, int at) {
        at = addReference(out, super.collectReferences(out, at), positions);
        at = addReference(out, addReference(out, at, normals), colors);
        return addReference(out, addReference(out, at, texCoords[0]), texCoords[1]);
    }

    public int getVertexCount() {
        return getVertexCount0();
    }

    public void setPositions(VertexArray positions, float scale, float[] bias) {
        setPositions(Node.handleOf(positions), scale, bias);
        this.positions = positions;
    }

    public void setNormals(VertexArray normals) {
        setNormals(Node.handleOf(normals));
        this.normals = normals;
    }

    public void setColors(VertexArray colors) {
        setColors(Node.handleOf(colors));
        this.colors = colors;
    }

    public void setTexCoords(int index, VertexArray texCoords, float scale, float[] bias) {
        setTexCoords(index, Node.handleOf(texCoords), scale, bias);
        this.texCoords[index] = texCoords;
    }

    public VertexArray getPositions(float[] scaleBias) {
        if (scaleBias != null) {
            if (scaleBias.length < 4) {
                throw new IllegalArgumentException();
            }
            getPositions0(scaleBias);
        }
        return positions;
    }

    public VertexArray getNormals() {
        return normals;
    }

    public VertexArray getColors() {
        return colors;
    }

    public VertexArray getTexCoords(int index, float[] scaleBias) {
        if (index < 0 || index >= texCoords.length) {
            throw new IndexOutOfBoundsException();
        }
        if (scaleBias != null && texCoords[index] != null) {
            getTexCoords0(index, scaleBias);
        }
        return texCoords[index];
    }

    public native int getDefaultColor();

    public native void setDefaultColor(int argb);

    private static native int create();

    private static native int duplicate(int source);

    private native int getVertexCount0();

    private native void setPositions(int positions, float scale, float[] bias);

    private native void setNormals(int normals);

    private native void setColors(int colors);

    private native void setTexCoords(int index, int texCoords, float scale, float[] bias);

    private native void getPositions0(float[] scaleBias);

    private native void getTexCoords0(int index, float[] scaleBias);

    public native void finalize();
}
