package javax.microedition.m3g;

// A node drawing triangles: a vertex buffer shared by submeshes, each an index buffer with an
// optional appearance. The fields keep the peers alive that the engine mesh points to.
public class Mesh extends Node {
    VertexBuffer vertexBuffer;
    IndexBuffer[] indexBuffers;
    Appearance[] appearances;

    public Mesh(VertexBuffer vertices, IndexBuffer submesh, Appearance appearance) {
        this(vertices, new IndexBuffer[] {submesh}, new Appearance[] {appearance});
    }

    public Mesh(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances) {
        takeParts(vertices, submeshes, appearances);
        // The morphing and skinned meshes make their own peers.
        if (!(this instanceof MorphingMesh) && !(this instanceof SkinnedMesh)) {
            handle = create(vertices, submeshes, appearances);
            registerPickable();
        }
    }

    Mesh(int handle) {
        this.handle = handle;
        registerPickable();
    }

    // The checks of the constructors; then the parts are kept (copies of the arrays).
    final void takeParts(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances) {
        if (vertices == null || submeshes == null) {
            throw new NullPointerException();
        }
        if (submeshes.length == 0 || submeshes.length > 255
                || (appearances != null && appearances.length < submeshes.length)) {
            throw new IllegalArgumentException();
        }
        for (int i = 0; i < submeshes.length; i++) {
            if (submeshes[i] == null) {
                throw new NullPointerException();
            }
        }
        vertexBuffer = vertices;
        indexBuffers = new IndexBuffer[submeshes.length];
        System.arraycopy(submeshes, 0, indexBuffers, 0, submeshes.length);
        if (appearances != null) {
            this.appearances = new Appearance[submeshes.length];
            System.arraycopy(appearances, 0, this.appearances, 0, submeshes.length);
        } else {
            this.appearances = null;
        }
    }

    // The loader's empty mesh, completed by initialize.
    static Mesh createEmpty() {
        return new Mesh(duplicate(0));
    }

    // The loader's second initialisation.
    void initialize(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances) {
        takeParts(vertices, submeshes, appearances);
        initialize0(vertices, submeshes, appearances);
    }

    Object3D createDuplicate() {
        return new Mesh(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        copyParts((Mesh) from);
    }

    final void copyParts(Mesh source) {
        vertexBuffer = source.vertexBuffer;
        indexBuffers = source.indexBuffers;
        if (source.appearances != null) {
            appearances = new Appearance[source.appearances.length];
            System.arraycopy(source.appearances, 0, appearances, 0, appearances.length);
        }
    }

    int collectReferences(Object3D[] out, int at) {
        at = addReference(out, super.collectReferences(out, at), vertexBuffer);
        for (int i = 0; i < indexBuffers.length; i++) {
            at = addReference(out, at, indexBuffers[i]);
        }
        if (appearances != null) {
            for (int i = 0; i < appearances.length; i++) {
                at = addReference(out, at, appearances[i]);
            }
        }
        return at;
    }

    public void setAppearance(int index, Appearance appearance) {
        if (appearances == null) {
            appearances = new Appearance[indexBuffers.length];
        }
        if (index < 0 || index >= indexBuffers.length) {
            throw new IndexOutOfBoundsException();
        }
        setAppearance0(index, Node.handleOf(appearance));
        appearances[index] = appearance;
    }

    public Appearance getAppearance(int index) {
        if (index < 0 || index >= indexBuffers.length) {
            throw new IndexOutOfBoundsException();
        }
        return appearances == null ? null : appearances[index];
    }

    public IndexBuffer getIndexBuffer(int index) {
        if (index < 0 || index >= indexBuffers.length) {
            throw new IndexOutOfBoundsException();
        }
        return indexBuffers[index];
    }

    public VertexBuffer getVertexBuffer() {
        return vertexBuffer;
    }

    public native int getSubmeshCount();

    private static native int create(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances);

    private native void initialize0(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances);

    private static native int duplicate(int source);

    private native void setAppearance0(int index, int appearance);

    public native void finalize();
}
