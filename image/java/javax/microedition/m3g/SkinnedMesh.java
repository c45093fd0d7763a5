package javax.microedition.m3g;

import java.util.Enumeration;
import java.util.Hashtable;

// A mesh whose vertices follow the bones below its skeleton, a group the mesh owns as its only
// child. The skeleton's tree keeps the bones alive (a bone cannot be removed from it); `bones`
// keeps every bound node as well (as keys, so that binding many bones stays linear), so no engine
// binding outlives its node's peer.
public class SkinnedMesh extends Mesh {
    private Group skeletonGroup;
    private Hashtable bones = new Hashtable();

    public SkinnedMesh(VertexBuffer vertices, IndexBuffer submesh, Appearance appearance, Group skeletonGroup) {
        this(vertices, new IndexBuffer[] {submesh}, new Appearance[] {appearance}, skeletonGroup);
    }

    public SkinnedMesh(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances, Group skeletonGroup) {
        super(vertices, submeshes, appearances);
        checkSkeleton(skeletonGroup);
        handle = create(vertices, submeshes, appearances, skeletonGroup);
        takeSkeleton(skeletonGroup);
        registerPickable();
    }

    private SkinnedMesh(int handle) {
        super(handle);
    }

    // The loader's empty mesh, completed by initialize.
    static SkinnedMesh createEmpty() {
        return new SkinnedMesh(duplicate(0, 0));
    }

    // The loader's second initialisation, with the checks of the constructor.
    void initialize(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances, Group skeletonGroup) {
        takeParts(vertices, submeshes, appearances);
        checkSkeleton(skeletonGroup);
        initialize0(vertices, submeshes, appearances, skeletonGroup);
        takeSkeleton(skeletonGroup);
    }

    private static void checkSkeleton(Group skeletonGroup) {
        if (skeletonGroup == null) {
            throw new NullPointerException();
        }
        if (skeletonGroup.parent != null || skeletonGroup instanceof World) {
            throw new IllegalArgumentException();
        }
    }

    private void takeSkeleton(Group skeletonGroup) {
        this.skeletonGroup = skeletonGroup;
        skeletonGroup.parent = this;
    }

    Object3D createDuplicate() {
        Group skeletonCopy = (Group) skeletonGroup.duplicate();
        SkinnedMesh copy = new SkinnedMesh(duplicate(handle, skeletonCopy.handle));
        copy.takeSkeleton(skeletonCopy);
        return copy;
    }

    void copy(Object3D from) {
        super.copy(from);
        SkinnedMesh source = (SkinnedMesh) from;
        for (Enumeration e = source.bones.keys(); e.hasMoreElements();) {
            Object3D copied = getRefObject(this, 0, (Object3D) e.nextElement());
            bones.put(copied, copied);
        }
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, super.collectReferences(out, at), skeletonGroup);
    }

    public Group getSkeleton() {
        return skeletonGroup;
    }

    public void addTransform(Node bone, int weight, int firstVertex, int numVertices) {
        checkBone(bone, weight, firstVertex, numVertices);
        addTransform0(bone, weight, firstVertex, numVertices);
        bones.put(bone, bone);
    }

    // The loader's way of binding n bones at once: (firstVertex, count, weight) triples.
    void addTransforms(Node[] bones, int[] params, int n) {
        for (int i = 0; i < n; i++) {
            checkBone(bones[i], params[3 * i + 2], params[3 * i], params[3 * i + 1]);
        }
        addTransforms0(bones, params, n);
        for (int i = 0; i < n; i++) {
            this.bones.put(bones[i], bones[i]);
        }
    }

    private void checkBone(Node bone, int weight, int firstVertex, int numVertices) {
        if (bone == null) {
            throw new NullPointerException();
        }
        if (numVertices <= 0 || weight <= 0) {
            throw new IllegalArgumentException();
        }
        Node n = bone;
        while (n != null && n != this) {
            n = n.parent;
        }
        if (n == null) {
            throw new IllegalArgumentException();
        }
        if (firstVertex < 0 || (long) firstVertex + numVertices > 65535) {
            throw new IndexOutOfBoundsException();
        }
    }

    public native int getBoneVertices(Node bone, int[] indices, float[] weights);

    public native void getBoneTransform(Node bone, Transform transform);

    private static native int create(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances,
            Group skeletonGroup);

    private static native int duplicate(int source, int skeletonCopy);

    private native void initialize0(VertexBuffer vertices, IndexBuffer[] submeshes, Appearance[] appearances,
            Group skeletonGroup);

    private native void addTransform0(Node bone, int weight, int firstVertex, int numVertices);

    private native void addTransforms0(Node[] bones, int[] params, int n);

    public native void finalize();
}
