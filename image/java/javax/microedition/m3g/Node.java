package javax.microedition.m3g;

import java.lang.ref.WeakReference;

// A scene-graph node. The Java half mirrors the tree (parent, the alignment references) for the
// application and keeps the peers of every linked node alive; the engine half holds what
// rendering, picking and animation use.
public abstract class Node extends Transformable {
    public static final int NONE = 144;
    public static final int ORIGIN = 145;
    public static final int X_AXIS = 146;
    public static final int Y_AXIS = 147;
    public static final int Z_AXIS = 148;

    // Reference kinds of the duplication's reference table.
    static final int ZREFERENCE = 1;
    static final int YREFERENCE = 2;

    Node parent;
    Node zReference;
    Node yReference;

    Node() {
    }

    public Node getParent() {
        return parent;
    }

    public native boolean getTransformTo(Node target, Transform transform);

    public void setAlphaFactor(float alphaFactor) {
        if (alphaFactor < 0.0f || alphaFactor > 1.0f) {
            throw new IllegalArgumentException();
        }
        setAlphaFactor0(alphaFactor);
    }

    public native float getAlphaFactor();

    public native int getScope();

    public native void setScope(int scope);

    public native boolean isPickingEnabled();

    public native void setPickingEnable(boolean enable);

    public native boolean isRenderingEnabled();

    public native void setRenderingEnable(boolean enable);

    public void setAlignment(Node zRef, int zTarget, Node yRef, int yTarget) {
        if (zTarget < NONE || zTarget > Z_AXIS || yTarget < NONE || yTarget > Z_AXIS || zRef == this
                || yRef == this || (zRef == yRef && zTarget == yTarget && zTarget != NONE)) {
            throw new IllegalArgumentException();
        }
        zReference = zRef;
        yReference = yRef;
        setAlignment(handleOf(zRef), zTarget, handleOf(yRef), yTarget);
    }

    public native int getAlignmentTarget(int axis);

    public Node getAlignmentReference(int axis) {
        if (axis == Z_AXIS) {
            return zReference;
        }
        if (axis == Y_AXIS) {
            return yReference;
        }
        throw new IllegalArgumentException();
    }

    public final void align(Node reference) {
        if (reference != null && rootOf(reference) != rootOf(this)) {
            throw new IllegalArgumentException();
        }
        align(handleOf(reference));
    }

    // The Java parent, and the engine's parent link with the inherited alpha.
    void setParent(Node newParent) {
        parent = newParent;
        setParent(handleOf(newParent));
    }

    // A pick answers with the engine node; the Java mesh or sprite is found again through the
    // pickables table.
    final void registerPickable() {
        if (handle != 0) {
            pickables.put(new Integer(handle), new WeakReference(this));
        }
    }

    static int handleOf(Object3D object) {
        return object == null ? 0 : object.handle;
    }

    static Node rootOf(Node node) {
        while (node.parent != null) {
            node = node.parent;
        }
        return node;
    }

    // The copy keeps references to nodes outside the duplicated tree and refers to the copies of
    // the nodes inside it (resolved when the outermost duplication ends).
    void copy(Object3D from) {
        Node source = (Node) from;
        setRefObject(source, this);
        zReference = copiedReference(source.zReference, ZREFERENCE);
        yReference = copiedReference(source.yReference, YREFERENCE);
        super.copy(from);
        copy(handle, source.handle);
    }

    private Node copiedReference(Node reference, int kind) {
        if (reference == null) {
            return null;
        }
        Node target = (Node) getRefObject(this, kind, reference);
        if (target != reference) {
            setReference(kind, target);
        }
        return target;
    }

    void setReference(int kind, Object3D target) {
        if (kind == ZREFERENCE) {
            zReference = (Node) target;
            _setZReference(target.handle);
        } else if (kind == YREFERENCE) {
            yReference = (Node) target;
            _setYReference(target.handle);
        }
    }

    private native void setAlphaFactor0(float alphaFactor);

    private native void setAlignment(int zRef, int zTarget, int yRef, int yTarget);

    private native void align(int reference);

    private native void setParent(int parent);

    private static native void copy(int destination, int source);

    private native void _setZReference(int reference);

    private native void _setYReference(int reference);
}
