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

    // Draws a mesh through a recording GL table as the render pipeline would; returns the number of
    // calls (-1 when a strip refers past the vertices, which rendering refuses) and fills state:
    // the list entries drawn, the first vertex the vertex pointer shows, the s coordinate of vertex
    // 1 of unit 0, and 1 when normals were enabled.
    static native int drawMesh(Mesh mesh, int alphaFactor, int[] state);

    // Frees the sequences and controllers the tracks used.
    public static native void releaseAnimationData();
}
