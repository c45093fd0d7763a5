package javax.microedition.m3g;

// The rendering attributes of a submesh or sprite. The fields keep the components' peers alive
// while the engine appearance points to them.
public class Appearance extends Object3D {
    private CompositingMode compositingMode;
    private PolygonMode polygonMode;
    private Material material;
    private Fog fog;
    private Texture2D[] textures = new Texture2D[2];

    public Appearance() {
        handle = create();
    }

    private Appearance(int handle) {
        this.handle = handle;
    }

    Object3D createDuplicate() {
        return new Appearance(duplicate(handle));
    }

    void copy(Object3D from) {
        super.copy(from);
        Appearance source = (Appearance) from;
        compositingMode = source.compositingMode;
        polygonMode = source.polygonMode;
        material = source.material;
        fog = source.fog;
        textures[0] = source.textures[0];
        textures[1] = source.textures[1];
    }

    int collectReferences(Object3D[] out, int at) {
        at = addReference(out, super.collectReferences(out, at), compositingMode);
        at = addReference(out, addReference(out, at, polygonMode), material);
        at = addReference(out, at, fog);
        return addReference(out, addReference(out, at, textures[0]), textures[1]);
    }

    public void setCompositingMode(CompositingMode compositingMode) {
        setCompositingMode(Node.handleOf(compositingMode));
        this.compositingMode = compositingMode;
    }

    public CompositingMode getCompositingMode() {
        return compositingMode;
    }

    public void setPolygonMode(PolygonMode polygonMode) {
        setPolygonMode(Node.handleOf(polygonMode));
        this.polygonMode = polygonMode;
    }

    public PolygonMode getPolygonMode() {
        return polygonMode;
    }

    public void setMaterial(Material material) {
        setMaterial(Node.handleOf(material));
        this.material = material;
    }

    public Material getMaterial() {
        return material;
    }

    public void setFog(Fog fog) {
        setFog(Node.handleOf(fog));
        this.fog = fog;
    }

    public Fog getFog() {
        return fog;
    }

    public void setTexture(int index, Texture2D texture) {
        if (index < 0 || index >= textures.length) {
            throw new IndexOutOfBoundsException();
        }
        setTexture(index, Node.handleOf(texture));
        textures[index] = texture;
    }

    public Texture2D getTexture(int index) {
        if (index < 0 || index >= textures.length) {
            throw new IndexOutOfBoundsException();
        }
        return textures[index];
    }

    public native void setLayer(int layer);

    public native int getLayer();

    private static native int create();

    private static native int duplicate(int source);

    private native void setCompositingMode(int compositingMode);

    private native void setPolygonMode(int polygonMode);

    private native void setMaterial(int material);

    private native void setFog(int fog);

    private native void setTexture(int index, int texture);

    public native void finalize();
}
