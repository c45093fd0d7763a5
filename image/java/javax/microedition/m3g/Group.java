package javax.microedition.m3g;

import java.lang.ref.WeakReference;
import java.util.Vector;

// A node with children. `nodes` holds them newest first, the order of the engine's child list;
// the application sees them oldest first.
public class Group extends Node {
    Vector nodes;

    public Group() {
        nodes = new Vector(10, 0);
        // A World makes its own peer.
        if (!(this instanceof World)) {
            handle = create();
        }
    }

    Group(int handle) {
        nodes = new Vector(10, 0);
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Group(duplicate(handle));
    }

    // The children are duplicated oldest first, so the copy holds them in the source's order.
    void copy(Object3D from) {
        super.copy(from);
        Group source = (Group) from;
        for (int i = source.nodes.size() - 1; i >= 0; i--) {
            addChild((Node) ((Node) source.nodes.elementAt(i)).duplicate());
        }
    }

    int collectReferences(Object3D[] out, int at) {
        at = super.collectReferences(out, at);
        for (int i = nodes.size() - 1; i >= 0; i--) {
            at = addReference(out, at, (Object3D) nodes.elementAt(i));
        }
        return at;
    }

    public void addChild(Node child) {
        if (child == null) {
            throw new NullPointerException();
        }
        if (child == this || child instanceof World || (child.parent != null && child.parent != this)) {
            throw new IllegalArgumentException();
        }
        for (Node n = this; n != null; n = n.parent) {
            if (n == child) {
                throw new IllegalArgumentException();
            }
        }
        // A child already here: its parent is this group (a check that does not walk the list,
        // so building a group of many children stays linear).
        if (child.parent == this) {
            return;
        }
        addChild(child.handle);
        child.setParent(this);
        nodes.insertElementAt(child, 0);
    }

    public void removeChild(Node child) {
        if (child == null) {
            return;
        }
        // The bones of a skinned mesh stay in its skeleton.
        for (Node n = child.parent; n != null; n = n.parent) {
            if (n instanceof SkinnedMesh) {
                throw new IllegalArgumentException();
            }
        }
        int index = nodes.indexOf(child);
        if (index < 0) {
            return;
        }
        child.setParent(null);
        removeChild(index);
        nodes.removeElementAt(index);
    }

    public Node getChild(int index) {
        if (index < 0 || index >= nodes.size()) {
            throw new IndexOutOfBoundsException();
        }
        return (Node) nodes.elementAt(nodes.size() - 1 - index);
    }

    public int getChildCount() {
        return nodes.size();
    }

    public boolean pick(int scope, float x, float y, Camera camera, RayIntersection ri) {
        if (camera == null) {
            throw new NullPointerException();
        }
        if (rootOf(camera) != rootOf(this)) {
            throw new IllegalStateException();
        }
        return picked(pickViewport(scope, x, y, camera, ri), ri);
    }

    public boolean pick(int scope, float ox, float oy, float oz, float dx, float dy, float dz, RayIntersection ri) {
        if (dx == 0.0f && dy == 0.0f && dz == 0.0f) {
            throw new IllegalArgumentException();
        }
        return picked(pickRay(scope, ox, oy, oz, dx, dy, dz, ri), ri);
    }

    // The Java node of the engine node a pick answered (0 for none).
    private static boolean picked(int node, RayIntersection ri) {
        if (finalized) {
            // Drop the entries of meshes and sprites that died since the last pick.
            java.util.Enumeration keys = pickables.keys();
            while (keys.hasMoreElements()) {
                Object key = keys.nextElement();
                if (((WeakReference) pickables.get(key)).get() == null) {
                    pickables.remove(key);
                }
            }
            finalized = false;
        }
        Node hit = null;
        if (node != 0) {
            WeakReference r = (WeakReference) pickables.get(new Integer(node));
            hit = r == null ? null : (Node) r.get();
        }
        if (ri != null) {
            ri.setIntersected(hit);
        }
        return hit != null;
    }

    private native int pickViewport(int scope, float x, float y, Camera camera, RayIntersection ri);

    private native int pickRay(int scope, float ox, float oy, float oz, float dx, float dy, float dz,
            RayIntersection ri);

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();

    private native void addChild(int child);

    private native void removeChild(int index);
}
