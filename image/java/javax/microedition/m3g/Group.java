package javax.microedition.m3g;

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
        if (nodes.contains(child)) {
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

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();

    private native void addChild(int child);

    private native void removeChild(int index);
}
