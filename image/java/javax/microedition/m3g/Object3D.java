package javax.microedition.m3g;

import com.vorn.kernel.Finalizable;
import java.util.Hashtable;
import java.util.Vector;

public abstract class Object3D implements Finalizable {
    // The address of the engine object (0: none), read by the natives.
    int handle;
    // The tracks whose engine objects the engine's track list points to: keeping them here keeps
    // those engine objects alive.
    private Vector animTracks = new Vector();
    private int userID;
    private Object userObject;

    // Set by the finalizers of the mesh and sprite classes.
    static boolean finalized;
    // Engine handle (Integer) to a WeakReference of the Java mesh or sprite, for picking.
    static Hashtable pickables = new Hashtable();

    // Duplication depth, and while it is above 0 the pairs (source, copy) made so far and the
    // references of copies still to be pointed at the copies of their targets.
    static int nCopy;
    private static Hashtable copies = new Hashtable();
    private static Vector pendingReferences = new Vector();

    Object3D() {
    }

    public final native int animate(int time);

    public final void addAnimationTrack(AnimationTrack animationTrack) {
        if (animationTrack == null) {
            throw new NullPointerException();
        }
        if (animTracks.indexOf(animationTrack) >= 0 || !isCompatible(animationTrack.handle)) {
            throw new IllegalArgumentException();
        }
        addAnimationTrack(animationTrack.handle);
        animTracks.addElement(animationTrack);
    }

    public final AnimationTrack getAnimationTrack(int index) {
        if (index < 0 || index >= animTracks.size()) {
            throw new IndexOutOfBoundsException();
        }
        return (AnimationTrack) animTracks.elementAt(index);
    }

    public final int getAnimationTrackCount() {
        return animTracks.size();
    }

    public final void removeAnimationTrack(AnimationTrack animationTrack) {
        int index = animTracks.indexOf(animationTrack);
        if (animationTrack == null || index < 0) {
            return;
        }
        removeAnimationTrack(animationTrack.handle);
        animTracks.removeElementAt(index);
    }

    // Replaces the whole track list (the loader's way of setting it) after the checks of
    // addAnimationTrack for each track; the Java list changes only when the engine took the new one.
    final void setAnimationTracks(AnimationTrack[] tracks) {
        if (tracks == null) {
            throw new NullPointerException();
        }
        // Tracks are compared by identity (Object3D keeps Object's equals), in one pass.
        Hashtable seen = new Hashtable();
        for (int i = 0; i < tracks.length; i++) {
            if (tracks[i] == null) {
                throw new NullPointerException();
            }
            if (seen.put(tracks[i], tracks[i]) != null || !isCompatible(tracks[i].handle)) {
                throw new IllegalArgumentException();
            }
        }
        addAnimationTracks(tracks);
        Vector list = new Vector();
        for (int i = 0; i < tracks.length; i++) {
            list.addElement(tracks[i]);
        }
        animTracks = list;
    }

    public final Object3D duplicate() {
        nCopy++;
        try {
            Object3D copy = createDuplicate();
            copy.copy(this);
            return copy;
        } finally {
            if (--nCopy == 0) {
                updateRefObjects();
            }
        }
    }

    // Records that copy is the duplicate of source in the duplication under way.
    static void setRefObject(Object3D source, Object3D copy) {
        copies.put(source, copy);
    }

    // The object that a copy shall reference in place of the source's reference: the reference's
    // own copy when it was made already; otherwise the reference itself, and the pair is kept so
    // that updateRefObjects points the copy at the reference's copy if one is made later.
    static Object3D getRefObject(Object3D copy, int kind, Object3D reference) {
        Object3D target = (Object3D) copies.get(reference);
        if (target != null) {
            return target;
        }
        pendingReferences.addElement(new Object[] {copy, new Integer(kind), reference});
        return reference;
    }

    // At the end of the outermost duplication: resolves the references registered before their
    // targets were copied, and forgets the duplication.
    static void updateRefObjects() {
        for (int i = 0; i < pendingReferences.size(); i++) {
            Object[] entry = (Object[]) pendingReferences.elementAt(i);
            Object3D target = (Object3D) copies.get(entry[2]);
            if (target != null) {
                ((Object3D) entry[0]).setReference(((Integer) entry[1]).intValue(), target);
            }
        }
        pendingReferences.removeAllElements();
        copies.clear();
    }

    // Points a reference of the given kind at another object (the classes with such references).
    void setReference(int kind, Object3D target) {
    }

    // A new object whose engine object is a copy of this one's (sharing the tracks).
    abstract Object3D createDuplicate();

    // Copies the Java state of another object into this one (the engine state is copied by the
    // classes that have some).
    void copy(Object3D from) {
        userID = from.userID;
        userObject = from.userObject;
        Vector list = new Vector();
        for (int i = 0; i < from.animTracks.size(); i++) {
            list.addElement(from.animTracks.elementAt(i));
        }
        animTracks = list;
    }

    public Object3D find(int userID) {
        return find(userID, new Vector());
    }

    // Depth first over the references; an object reached twice is searched once, so reference
    // cycles end.
    private Object3D find(int id, Vector visited) {
        if (userID == id) {
            return this;
        }
        visited.addElement(this);
        int n = getReferences(null);
        if (n == 0) {
            return null;
        }
        Object3D[] references = new Object3D[n];
        getReferences(references);
        for (int i = 0; i < n; i++) {
            Object3D r = references[i];
            if (r != null && visited.indexOf(r) < 0) {
                Object3D found = r.find(id, visited);
                if (found != null) {
                    return found;
                }
            }
        }
        return null;
    }

    public int getReferences(Object3D[] references) {
        int n = collectReferences(null, 0);
        if (references != null) {
            if (references.length < n) {
                throw new IllegalArgumentException();
            }
            collectReferences(references, 0);
        }
        return n;
    }

    // Stores this object's direct references from out[at] on (only counts them when out is null)
    // and returns the index after the last; classes with references of their own add them.
    int collectReferences(Object3D[] out, int at) {
        for (int i = 0; i < animTracks.size(); i++) {
            at = addReference(out, at, (Object3D) animTracks.elementAt(i));
        }
        return at;
    }

    // Stores one reference at out[at] (only counts it when out is null; null is no reference) and
    // returns the index after it.
    static int addReference(Object3D[] out, int at, Object3D reference) {
        if (reference == null) {
            return at;
        }
        if (out != null) {
            out[at] = reference;
        }
        return at + 1;
    }

    public int getUserID() {
        return userID;
    }

    public void setUserID(int userID) {
        this.userID = userID;
    }

    public Object getUserObject() {
        return userObject;
    }

    public void setUserObject(Object userObject) {
        this.userObject = userObject;
    }

    private native boolean isCompatible(int trackHandle);

    private native void addAnimationTrack(int trackHandle);

    private native void removeAnimationTrack(int trackHandle);

    private native void addAnimationTracks(AnimationTrack[] tracks);
}
