package javax.microedition.m3g;

// Engine objects the tests need before their classes have Java halves: animation tracks over
// constant curves (value in every component, the given weight and validity).
public class M3gTestSupport {
    static native int makeTrack(int property, int components, float value, float weight, int validity);

    static AnimationTrack track(int property, int components, float value, float weight) {
        return new AnimationTrack(makeTrack(property, components, value, weight, 0x7FFFFFFF));
    }

    // Copies the engine image's pixel block into out (as far as it fits); returns its size.
    static native int storedPixels(Image2D image, byte[] out);

    // Frees the sequences and controllers the tracks used.
    public static native void releaseAnimationData();
}
