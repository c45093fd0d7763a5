package javax.microedition.m3g;

// Binds a keyframe sequence to one animatable property of an object, timed by a controller. The
// Java fields keep the sequence's and controller's peers alive while the engine track points to
// them.
public class AnimationTrack extends Object3D {
    public static final int ALPHA = 256;
    public static final int AMBIENT_COLOR = 257;
    public static final int COLOR = 258;
    public static final int CROP = 259;
    public static final int DENSITY = 260;
    public static final int DIFFUSE_COLOR = 261;
    public static final int EMISSIVE_COLOR = 262;
    public static final int FAR_DISTANCE = 263;
    public static final int FIELD_OF_VIEW = 264;
    public static final int INTENSITY = 265;
    public static final int MORPH_WEIGHTS = 266;
    public static final int NEAR_DISTANCE = 267;
    public static final int ORIENTATION = 268;
    public static final int PICKABILITY = 269;
    public static final int SCALE = 270;
    public static final int SHININESS = 271;
    public static final int SPECULAR_COLOR = 272;
    public static final int SPOT_ANGLE = 273;
    public static final int SPOT_EXPONENT = 274;
    public static final int TRANSLATION = 275;
    public static final int VISIBILITY = 276;

    private KeyframeSequence keyframeSequence;
    private AnimationController animationController;

    public AnimationTrack(KeyframeSequence sequence, int property) {
        check(sequence, property);
        keyframeSequence = sequence;
        handle = create(sequence.handle, property);
    }

    private static void check(KeyframeSequence sequence, int property) {
        if (sequence == null) {
            throw new NullPointerException();
        }
        if (property < ALPHA || property > VISIBILITY || !suits(property, sequence.getComponentCount())) {
            throw new IllegalArgumentException();
        }
    }

    AnimationTrack(int handle) {
        this.handle = handle;
    }

    // Whether a sequence of n components can animate the property.
    private static boolean suits(int property, int n) {
        switch (property) {
            case AMBIENT_COLOR:
            case COLOR:
            case DIFFUSE_COLOR:
            case EMISSIVE_COLOR:
            case SPECULAR_COLOR:
            case TRANSLATION:
                return n == 3;
            case CROP:
                return n == 2 || n == 4;
            case MORPH_WEIGHTS:
                return n > 0;
            case ORIENTATION:
                return n == 4;
            case SCALE:
                return n == 1 || n == 3;
            default:
                return n == 1;
        }
    }

    Object3D createDuplicate() {
        return new AnimationTrack(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        AnimationTrack source = (AnimationTrack) from;
        keyframeSequence = source.keyframeSequence;
        animationController = source.animationController;
    }

    int collectReferences(Object3D[] out, int at) {
        return addReference(out, addReference(out, super.collectReferences(out, at), keyframeSequence),
                animationController);
    }

    // The loader's empty track, completed by initialize.
    static AnimationTrack createEmpty() {
        return new AnimationTrack(duplicate(0));
    }

    // The loader's completion of a track made empty, with the checks of the constructor.
    void initialize(KeyframeSequence sequence, int property) {
        check(sequence, property);
        keyframeSequence = sequence;
        initialize(sequence.handle, property);
    }

    public void setController(AnimationController controller) {
        setController(controller == null ? 0 : controller.handle);
        animationController = controller;
    }

    public AnimationController getController() {
        return animationController;
    }

    public KeyframeSequence getKeyframeSequence() {
        return keyframeSequence;
    }

    public native int getTargetProperty();

    private static native int create(int sequence, int property);

    private static native int duplicate(int source);

    private native void initialize(int sequence, int property);

    private native void setController(int controller);

    public native void finalize();
}
