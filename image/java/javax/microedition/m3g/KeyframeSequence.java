package javax.microedition.m3g;

// The keyframes of one animation curve. The duration and repeat mode are kept here as well, for
// the getters.
public class KeyframeSequence extends Object3D {
    public static final int LINEAR = 176;
    public static final int SLERP = 177;
    public static final int SPLINE = 178;
    public static final int SQUAD = 179;
    public static final int STEP = 180;
    public static final int CONSTANT = 192;
    public static final int LOOP = 193;

    private int duration;
    private int repeatMode;

    public KeyframeSequence(int numKeyframes, int numComponents, int interpolation) {
        duration = 0;
        repeatMode = CONSTANT;
        handle = create(numKeyframes, numComponents, interpolation);
    }

    // An empty sequence (the loader's), completed by initialize.
    KeyframeSequence() {
        repeatMode = CONSTANT;
        handle = duplicate(0);
    }

    private KeyframeSequence(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new KeyframeSequence(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        KeyframeSequence source = (KeyframeSequence) from;
        duration = source.duration;
        repeatMode = source.repeatMode;
    }

    native void initialize(int numKeyframes, int numComponents, int interpolation);

    public void setKeyframe(int index, int time, float[] value) {
        if (value == null) {
            throw new NullPointerException();
        }
        setKeyframe0(index, time, value);
    }

    public native int getKeyframe(int index, float[] value);

    public native void setValidRange(int first, int last);

    public native int getValidRangeFirst();

    public native int getValidRangeLast();

    public void setDuration(int duration) {
        if (duration <= 0) {
            throw new IllegalArgumentException();
        }
        setDuration0(duration);
        this.duration = duration;
    }

    public int getDuration() {
        return duration;
    }

    public void setRepeatMode(int mode) {
        if (mode != CONSTANT && mode != LOOP) {
            throw new IllegalArgumentException();
        }
        setRepeatMode0(mode);
        repeatMode = mode;
    }

    public int getRepeatMode() {
        return repeatMode;
    }

    public native int getKeyframeCount();

    public native int getComponentCount();

    public native int getInterpolationType();

    private static native int create(int numKeyframes, int numComponents, int interpolation);

    private static native int duplicate(int source);

    private native void setKeyframe0(int index, int time, float[] value);

    private native void setDuration0(int duration);

    private native void setRepeatMode0(int mode);

    public native void finalize();
}
