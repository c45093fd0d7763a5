package javax.microedition.m3g;

// Maps world time to sequence time, weights its tracks and limits them to an active interval.
public class AnimationController extends Object3D {
    public AnimationController() {
        handle = create();
    }

    AnimationController(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new AnimationController(duplicate(handle));
    }

    public native void setActiveInterval(int start, int end);

    public native int getActiveIntervalStart();

    public native int getActiveIntervalEnd();

    public native void setSpeed(float speed, int worldTime);

    public native float getSpeed();

    public native void setPosition(float sequenceTime, int worldTime);

    public native float getPosition(int worldTime);

    public native int getRefWorldTime();

    public native void setWeight(float weight);

    public native float getWeight();

    private static native int create();

    private static native int duplicate(int source);

    public native void finalize();
}
