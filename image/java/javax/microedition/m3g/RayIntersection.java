package javax.microedition.m3g;

import com.vorn.kernel.Finalizable;

// The result of a pick: the node hit, the distance along the ray, the submesh, the texture
// coordinates per unit, the surface normal and the ray itself.
public class RayIntersection implements Finalizable {
    // The address of the engine record, read by the natives.
    int handle;
    private Node intersected;

    public RayIntersection() {
        handle = create();
    }

    void setIntersected(Node node) {
        intersected = node;
    }

    public Node getIntersected() {
        return intersected;
    }

    public native float getDistance();

    public native float getNormalX();

    public native float getNormalY();

    public native float getNormalZ();

    public native int getSubmeshIndex();

    public native float getTextureS(int index);

    public native float getTextureT(int index);

    public native void getRay(float[] ray);

    private static native int create();

    public native void finalize();
}
