package javax.microedition.m3g;

import com.vorn.kernel.Finalizable;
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

    // Replaces the whole track list (the loader's way of setting it); the Java list changes only
    // when the engine took the new one.
    final void setAnimationTracks(AnimationTrack[] tracks) {
        if (tracks == null) {
            throw new NullPointerException();
        }
        addAnimationTracks(tracks);
        Vector list = new Vector();
        for (int i = 0; i < tracks.length; i++) {
            list.addElement(tracks[i]);
        }
        animTracks = list;
    }

    public final Object3D duplicate() {
        Object3D copy = createDuplicate();
        copy.copy(this);
        return copy;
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
            if (out != null) {
                out[at] = (Object3D) animTracks.elementAt(i);
            }
            at++;
        }
        return at;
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
