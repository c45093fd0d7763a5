package javax.microedition.m3g;

// A mesh whose base vertex buffer is blended with morph targets by weights.
public class MorphingMesh extends Mesh {
    private VertexBuffer[] targets;

    public MorphingMesh(VertexBuffer base, VertexBuffer[] targets, IndexBuffer submesh, Appearance appearance) {
        this(base, targets, new IndexBuffer[] {submesh}, new Appearance[] {appearance});
    }

    public MorphingMesh(VertexBuffer base, VertexBuffer[] targets, IndexBuffer[] submeshes, Appearance[] appearances) {
        super(base, submeshes, appearances);
        takeTargets(targets);
        handle = create(base, submeshes, appearances, targets);
        registerPickable();
    }

    private MorphingMesh(int handle) {
        super(handle);
    }

    private void takeTargets(VertexBuffer[] targets) {
        if (targets == null) {
            throw new NullPointerException();
        }
        if (targets.length == 0) {
            throw new IllegalArgumentException();
        }
        for (int i = 0; i < targets.length; i++) {
            if (targets[i] == null) {
                throw new NullPointerException();
            }
        }
        this.targets = new VertexBuffer[targets.length];
        System.arraycopy(targets, 0, this.targets, 0, targets.length);
    }

    // The loader's empty mesh, completed by initialize.
    static MorphingMesh createEmpty() {
        return new MorphingMesh(duplicate(0));
    }

    // The loader's second initialisation.
    void initialize(VertexBuffer base, VertexBuffer[] targets, IndexBuffer[] submeshes, Appearance[] appearances) {
        takeParts(base, submeshes, appearances);
        takeTargets(targets);
        initialize0(base, submeshes, appearances, targets);
    }

    Object3D createDuplicate() {
        return new MorphingMesh(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        targets = ((MorphingMesh) from).targets;
    }

    int collectReferences(Object3D[] out, int at) {
        at = super.collectReferences(out, at);
        for (int i = 0; i < targets.length; i++) {
            at = addReference(out, at, targets[i]);
        }
        return at;
    }

    public VertexBuffer getMorphTarget(int index) {
        if (index < 0 || index >= targets.length) {
            throw new IndexOutOfBoundsException();
        }
        return targets[index];
    }

    public native int getMorphTargetCount();

    public native void setWeights(float[] weights);

    public native void getWeights(float[] weights);

    private static native int create(VertexBuffer base, IndexBuffer[] submeshes, Appearance[] appearances,
            VertexBuffer[] targets);

    private native void initialize0(VertexBuffer base, IndexBuffer[] submeshes, Appearance[] appearances,
            VertexBuffer[] targets);

    private static native int duplicate(int source);

    public native void finalize();
}
