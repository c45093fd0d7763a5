package javax.microedition.m3g;

import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;

// Reads one scene file: the identifier, the sections (each checked against its Adler-32 checksum
// before any of its objects is read, zlib sections inflated through the engine's inflater), and
// the objects, each made through its class's API so that every value the API refuses is refused
// here too. Objects are numbered from 1 (the header) in file order and may refer only to objects
// before them; what no other object refers to is returned.
final class SceneReader {
    static final byte[] IDENTIFIER = {(byte) 0xAB, 0x4A, 0x53, 0x52, 0x31, 0x38, 0x34, (byte) 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

    private static final int HEADER = 0;
    private static final int ANIMATION_CONTROLLER = 1;
    private static final int ANIMATION_TRACK = 2;
    private static final int APPEARANCE = 3;
    private static final int BACKGROUND = 4;
    private static final int CAMERA = 5;
    private static final int COMPOSITING_MODE = 6;
    private static final int FOG = 7;
    private static final int POLYGON_MODE = 8;
    private static final int GROUP = 9;
    private static final int IMAGE_2D = 10;
    private static final int TRIANGLE_STRIP_ARRAY = 11;
    private static final int LIGHT = 12;
    private static final int MATERIAL = 13;
    private static final int MESH = 14;
    private static final int MORPHING_MESH = 15;
    private static final int SKINNED_MESH = 16;
    private static final int TEXTURE_2D = 17;
    private static final int SPRITE_3D = 18;
    private static final int KEYFRAME_SEQUENCE = 19;
    private static final int VERTEX_ARRAY = 20;
    private static final int VERTEX_BUFFER = 21;
    private static final int WORLD = 22;
    private static final int EXTERNAL_REFERENCE = 255;

    // Section header (compression scheme, total length, uncompressed length) and checksum.
    private static final int SECTION_HEAD = 9;
    private static final int SECTION_OVERHEAD = 13;
    // The inflater's buffers: compressed input is handed over in pieces of this size.
    private static final int INFLATE_CHUNK = 4096;
    // What compressed sections of vertex, index and keyframe data inflate to at most, as a rule
    // (zlib's largest ratio is about 1000).
    private static final int USUAL_INFLATION = 16;

    // How many nodes deep a scene may nest. The engine walks node trees recursively (alpha and
    // transform updates on every link, rendering, picking), so a file of a few hundred kilobytes
    // nesting groups inside each other tens of thousands deep would exhaust the native stack;
    // real scenes, skeletons included, stay far below this.
    static final int MAX_DEPTH = 1024;

    // The object that holds index 1: the header is no Object3D and cannot be referred to.
    private static final Object HEADER_ENTRY = new Object();

    private final Loader loader;
    private final String name;  // where the file came from, for its relative references; null for data
    private final Vector objects = new Vector();  // index -> Object3D (index 0: null)
    private boolean[] referenced = new boolean[64];
    // Node -> Integer: the depth of the tree below each group and skinned mesh read (1: a leaf).
    private final Hashtable depths = new Hashtable();
    private boolean hasExternalReferences;
    private long totalFileSize;

    // The Object3D part of the object being read.
    private int userID;
    private AnimationTrack[] tracks;
    private Hashtable parameters;
    // Its Transformable part.
    private boolean hasComponents;
    private float[] translation;
    private float[] scale;
    private float orientationAngle;
    private float[] orientationAxis;
    private float[] matrix;
    // Its Node part.
    private boolean renderingEnabled;
    private boolean pickingEnabled;
    private int alpha;
    private int scope;
    private boolean hasAlignment;
    private int zTarget;
    private int yTarget;
    private Node zReference;
    private Node yReference;

    private SceneReader(Loader loader, String name) {
        this.loader = loader;
        this.name = name;
        objects.addElement(null);
    }

    static boolean isSceneFile(byte[] data, int offset, int length) {
        return Loader.startsWith(data, offset, length, IDENTIFIER);
    }

    // The file size the header declares, once the bytes of the first section are all there; -1
    // before that (or when they are no scene file's).
    static long declaredSize(byte[] data, int length) {
        int at = IDENTIFIER.length;
        if (!isSceneFile(data, 0, length) || length < at + SECTION_HEAD) {
            return -1;
        }
        long total = uint(data, at + 1);
        if (total < SECTION_OVERHEAD || total > length - at || data[at] != 0) {
            return -1;
        }
        // The header object's fields: type, length, version, the references flag, the size.
        int size = at + SECTION_HEAD + 1 + 4 + 2 + 1;
        return size + 4 <= at + total - 4 ? uint(data, size) : -1;
    }

    static Object3D[] read(Loader loader, String name, byte[] data, int offset, int length) throws IOException {
        return new SceneReader(loader, name).readFile(data, offset, length);
    }

    private Object3D[] readFile(byte[] data, int offset, int length) throws IOException {
        if (!isSceneFile(data, offset, length)) {
            throw new IOException("Not a scene file");
        }
        int pos = offset + IDENTIFIER.length;
        int fileEnd = offset + length;
        int section = 0;
        while (pos < fileEnd) {
            if (fileEnd - pos < SECTION_OVERHEAD) {
                throw new IOException("Truncated section");
            }
            int scheme = data[pos] & 0xFF;
            long total = uint(data, pos + 1);
            long uncompressed = uint(data, pos + 5);
            if (total < SECTION_OVERHEAD || total > fileEnd - pos) {
                throw new IOException("Section length past the end of the file");
            }
            int sectionEnd = pos + (int) total;
            if (Loader.adler32(data, pos, (int) total - 4) != (int) uint(data, sectionEnd - 4)) {
                throw new IOException("Section checksum mismatch");
            }
            if (scheme == 0) {
                if (uncompressed != total - SECTION_OVERHEAD) {
                    throw new IOException("Uncompressed section of inconsistent length");
                }
                readObjects(section, data, pos + SECTION_HEAD, sectionEnd - 4);
            } else if (scheme == 1) {
                byte[] body = inflate(data, pos + SECTION_HEAD, sectionEnd - 4, uncompressed);
                readObjects(section, body, 0, body.length);
            } else {
                throw new IOException("Unknown compression scheme");
            }
            if (section == 0) {
                // The header bounds the file: bytes after it are none of its business. A file
                // shorter than its header says by fewer bytes than any section takes ends with its
                // data instead (published files exist whose header total alone is off); its
                // sections must still be whole and checksummed up to that end. A larger shortfall
                // means sections are missing.
                long missing = totalFileSize - length;
                if (totalFileSize < sectionEnd - offset || missing >= SECTION_OVERHEAD) {
                    throw new IOException("File size in the header does not match the file");
                }
                if (missing <= 0) {
                    fileEnd = offset + (int) totalFileSize;
                }
            }
            pos = sectionEnd;
            section++;
        }
        if (section == 0 || (hasExternalReferences && section == 1)) {
            throw new IOException("Missing section");
        }
        return roots();
    }

    // The objects nothing else in the file refers to, in file order.
    private Object3D[] roots() {
        int n = 0;
        for (int i = 2; i < objects.size(); i++) {
            if (!isReferenced(i)) {
                n++;
            }
        }
        Object3D[] result = new Object3D[n];
        n = 0;
        for (int i = 2; i < objects.size(); i++) {
            if (!isReferenced(i)) {
                result[n++] = (Object3D) objects.elementAt(i);
            }
        }
        return result;
    }

    private boolean isReferenced(int index) {
        return index < referenced.length && referenced[index];
    }

    private void readObjects(int section, byte[] body, int pos, int end) throws IOException {
        boolean externalSection = section == 1 && hasExternalReferences;
        int count = 0;
        while (pos < end) {
            if (end - pos < 5) {
                throw new IOException("Truncated object");
            }
            int type = body[pos] & 0xFF;
            long length = uint(body, pos + 1);
            if (length > end - pos - 5) {
                throw new IOException("Object length past the end of its section");
            }
            int start = pos + 5;
            pos = start + (int) length;
            boolean inPlace = section == 0 ? type == HEADER && count == 0
                    : type != HEADER && (type == EXTERNAL_REFERENCE) == externalSection;
            if (!inPlace) {
                throw new IOException("Object type ".concat(String.valueOf(type)).concat(" out of place"));
            }
            SceneInput in = new SceneInput(body, start, pos);
            Object object;
            try {
                object = readObject(type, in);
            } catch (RuntimeException e) {
                // What the API refused (a value out of range, a reference of the wrong kind, a
                // node given a second parent) makes the file inconsistent.
                throw new IOException("Object ".concat(String.valueOf(objects.size())).concat(" refused: ").concat(e.toString()));
            }
            if (in.left() != 0) {
                throw new IOException("Object longer than its fields");
            }
            objects.addElement(object);
            count++;
        }
        if (count == 0 && (section == 0 || externalSection)) {
            throw new IOException("Empty section");
        }
    }

    private Object readObject(int type, SceneInput in) throws IOException {
        switch (type) {
            case HEADER:
                readHeader(in);
                return HEADER_ENTRY;
            case EXTERNAL_REFERENCE:
                return loader.loadExternal(in.string(), name);
            case ANIMATION_CONTROLLER:
                return readAnimationController(in);
            case ANIMATION_TRACK:
                return readAnimationTrack(in);
            case APPEARANCE:
                return readAppearance(in);
            case BACKGROUND:
                return readBackground(in);
            case CAMERA:
                return readCamera(in);
            case COMPOSITING_MODE:
                return readCompositingMode(in);
            case FOG:
                return readFog(in);
            case POLYGON_MODE:
                return readPolygonMode(in);
            case GROUP:
                readNodePart(in);
                return readChildren(in, new Group());
            case IMAGE_2D:
                return readImage(in);
            case TRIANGLE_STRIP_ARRAY:
                return readTriangleStripArray(in);
            case LIGHT:
                return readLight(in);
            case MATERIAL:
                return readMaterial(in);
            case MESH:
            case MORPHING_MESH:
            case SKINNED_MESH:
                return readMesh(type, in);
            case TEXTURE_2D:
                return readTexture(in);
            case SPRITE_3D:
                return readSprite(in);
            case KEYFRAME_SEQUENCE:
                return readKeyframeSequence(in);
            case VERTEX_ARRAY:
                return readVertexArray(in);
            case VERTEX_BUFFER:
                return readVertexBuffer(in);
            case WORLD:
                return readWorld(in);
            default:
                throw new IOException("Unknown object type ".concat(String.valueOf(type)));
        }
    }

    private void readHeader(SceneInput in) throws IOException {
        if (in.u8() != 1 || in.u8() != 0) {
            throw new IOException("Unsupported file version");
        }
        hasExternalReferences = in.bool();
        totalFileSize = in.u32();
        in.u32();  // the approximate content size: a hint for progress displays
        in.string();  // the authoring field
    }

    // ---- References -------------------------------------------------------------------------------

    // An object read before this one (null for index 0) of the expected class; from then on the
    // object is no root-level object.
    private Object3D reference(SceneInput in, Class type) throws IOException {
        return reference(in, type, true);
    }

    // The same where `owning` is false for a reference that does not make the object part of
    // the referrer: an alignment target stays a root-level object (a Node's references, which
    // find() follows, do not include it).
    private Object3D reference(SceneInput in, Class type, boolean owning) throws IOException {
        long index = in.u32();
        if (index == 0) {
            return null;
        }
        if (index >= objects.size()) {
            throw new IOException("Reference to an object not yet read");
        }
        Object o = objects.elementAt((int) index);
        if (!type.isInstance(o)) {
            throw new IOException("Reference to an object of the wrong class");
        }
        if (!owning) {
            return (Object3D) o;
        }
        if (index >= referenced.length) {
            boolean[] grown = new boolean[Math.max(referenced.length * 2, (int) index + 1)];
            System.arraycopy(referenced, 0, grown, 0, referenced.length);
            referenced = grown;
        }
        referenced[(int) index] = true;
        return (Object3D) o;
    }

    private Object3D required(SceneInput in, Class type) throws IOException {
        Object3D o = reference(in, type);
        if (o == null) {
            throw new IOException("Missing reference");
        }
        return o;
    }

    // ---- The parts every class shares ----------------------------------------------------------

    private void readObject3DPart(SceneInput in) throws IOException {
        userID = in.i32();
        int n = in.count(4);
        tracks = new AnimationTrack[n];
        for (int i = 0; i < n; i++) {
            tracks[i] = (AnimationTrack) required(in, AnimationTrack.class);
        }
        n = in.count(8);
        parameters = null;
        if (n > 0) {
            parameters = new Hashtable();
            for (int i = 0; i < n; i++) {
                Integer id = new Integer(in.i32());
                if (parameters.put(id, in.byteArray()) != null) {
                    throw new IOException("Two user parameters with one ID");
                }
            }
        }
    }

    private void finishObject3D(Object3D o) {
        o.setUserID(userID);
        o.setUserObject(parameters);
        if (tracks.length > 0) {
            o.setAnimationTracks(tracks);
        }
    }

    private void readTransformablePart(SceneInput in) throws IOException {
        readObject3DPart(in);
        hasComponents = in.bool();
        if (hasComponents) {
            translation = in.floats(3);
            scale = in.floats(3);
            orientationAngle = in.f32();
            orientationAxis = in.floats(3);
        }
        matrix = in.bool() ? in.floats(16) : null;
    }

    private void finishTransformable(Transformable t) {
        if (hasComponents) {
            t.setTranslation(translation[0], translation[1], translation[2]);
            t.setScale(scale[0], scale[1], scale[2]);
            t.setOrientation(orientationAngle, orientationAxis[0], orientationAxis[1], orientationAxis[2]);
        }
        if (matrix != null) {
            Transform m = new Transform();
            m.set(matrix);
            t.setTransform(m);
        }
        finishObject3D(t);
    }

    private void readNodePart(SceneInput in) throws IOException {
        readTransformablePart(in);
        renderingEnabled = in.bool();
        pickingEnabled = in.bool();
        alpha = in.u8();
        scope = in.i32();
        hasAlignment = in.bool();
        if (hasAlignment) {
            zTarget = in.u8();
            yTarget = in.u8();
            zReference = (Node) reference(in, Node.class, false);
            yReference = (Node) reference(in, Node.class, false);
        }
    }

    private void finishNode(Node n) {
        n.setRenderingEnable(renderingEnabled);
        n.setPickingEnable(pickingEnabled);
        n.setAlphaFactor(alpha / 255.0f);
        n.setScope(scope);
        if (hasAlignment) {
            n.setAlignment(zReference, zTarget, yReference, yTarget);
        }
        finishTransformable(n);
    }

    // ---- The classes ---------------------------------------------------------------------------

    private Object3D readAnimationController(SceneInput in) throws IOException {
        readObject3DPart(in);
        float speed = in.f32();
        float weight = in.f32();
        int start = in.i32();
        int end = in.i32();
        float sequenceTime = in.f32();
        int worldTime = in.i32();
        AnimationController c = new AnimationController();
        c.setActiveInterval(start, end);
        c.setWeight(weight);
        // The reference point first; a speed set at the reference's world time keeps it there.
        c.setPosition(sequenceTime, worldTime);
        c.setSpeed(speed, worldTime);
        finishObject3D(c);
        return c;
    }

    private Object3D readAnimationTrack(SceneInput in) throws IOException {
        readObject3DPart(in);
        KeyframeSequence sequence = (KeyframeSequence) reference(in, KeyframeSequence.class);
        AnimationController controller = (AnimationController) reference(in, AnimationController.class);
        int property = in.u32AsInt();
        AnimationTrack t = AnimationTrack.createEmpty();
        t.initialize(sequence, property);
        t.setController(controller);
        finishObject3D(t);
        return t;
    }

    private Object3D readAppearance(SceneInput in) throws IOException {
        readObject3DPart(in);
        int layer = in.s8();
        CompositingMode compositing = (CompositingMode) reference(in, CompositingMode.class);
        Fog fog = (Fog) reference(in, Fog.class);
        PolygonMode polygon = (PolygonMode) reference(in, PolygonMode.class);
        Material material = (Material) reference(in, Material.class);
        int n = in.count(4);
        Texture2D[] textures = new Texture2D[n];
        for (int i = 0; i < n; i++) {
            textures[i] = (Texture2D) reference(in, Texture2D.class);
        }
        Appearance a = new Appearance();
        a.setLayer(layer);
        a.setCompositingMode(compositing);
        a.setFog(fog);
        a.setPolygonMode(polygon);
        a.setMaterial(material);
        for (int i = 0; i < n; i++) {
            a.setTexture(i, textures[i]);
        }
        finishObject3D(a);
        return a;
    }

    private Object3D readBackground(SceneInput in) throws IOException {
        readObject3DPart(in);
        int color = in.rgba();
        Image2D image = (Image2D) reference(in, Image2D.class);
        int modeX = in.u8();
        int modeY = in.u8();
        int cropX = in.i32();
        int cropY = in.i32();
        int cropWidth = in.i32();
        int cropHeight = in.i32();
        boolean depthClear = in.bool();
        boolean colorClear = in.bool();
        Background b = new Background();
        b.setColor(color);
        b.setImage(image);
        b.setImageMode(modeX, modeY);
        b.setCrop(cropX, cropY, cropWidth, cropHeight);  // after the image, which resets the crop
        b.setDepthClearEnable(depthClear);
        b.setColorClearEnable(colorClear);
        finishObject3D(b);
        return b;
    }

    private Object3D readCamera(SceneInput in) throws IOException {
        readNodePart(in);
        int projection = in.u8();
        Camera c = new Camera();
        if (projection == Camera.GENERIC) {
            Transform t = new Transform();
            t.set(in.floats(16));
            c.setGeneric(t);
        } else {
            float[] p = in.floats(4);
            if (projection == Camera.PARALLEL) {
                c.setParallel(p[0], p[1], p[2], p[3]);
            } else if (projection == Camera.PERSPECTIVE) {
                c.setPerspective(p[0], p[1], p[2], p[3]);
            } else {
                throw new IOException("Unknown projection");
            }
        }
        finishNode(c);
        return c;
    }

    private Object3D readCompositingMode(SceneInput in) throws IOException {
        readObject3DPart(in);
        CompositingMode c = new CompositingMode();
        c.setDepthTestEnable(in.bool());
        c.setDepthWriteEnable(in.bool());
        c.setColorWriteEnable(in.bool());
        c.setAlphaWriteEnable(in.bool());
        c.setBlending(in.u8());
        c.setAlphaThreshold(in.u8() / 255.0f);
        float factor = in.f32();
        c.setDepthOffset(factor, in.f32());
        finishObject3D(c);
        return c;
    }

    private Object3D readFog(SceneInput in) throws IOException {
        readObject3DPart(in);
        Fog f = new Fog();
        f.setColor(in.rgb());
        int mode = in.u8();
        f.setMode(mode);
        if (mode == Fog.EXPONENTIAL) {
            f.setDensity(in.f32());
        } else {
            float near = in.f32();
            f.setLinear(near, in.f32());
        }
        finishObject3D(f);
        return f;
    }

    private Object3D readPolygonMode(SceneInput in) throws IOException {
        readObject3DPart(in);
        PolygonMode p = new PolygonMode();
        p.setCulling(in.u8());
        p.setShading(in.u8());
        p.setWinding(in.u8());
        p.setTwoSidedLightingEnable(in.bool());
        p.setLocalCameraLightingEnable(in.bool());
        p.setPerspectiveCorrectionEnable(in.bool());
        finishObject3D(p);
        return p;
    }

    // The children of a Group or World (the Node part read already).
    private Group readChildren(SceneInput in, Group g) throws IOException {
        int n = in.count(4);
        int deepest = 0;
        for (int i = 0; i < n; i++) {
            Node child = (Node) required(in, Node.class);
            deepest = Math.max(deepest, depth(child));
            g.addChild(child);
        }
        setDepth(g, deepest + 1);
        finishNode(g);
        return g;
    }

    private void setDepth(Node n, int depth) throws IOException {
        if (depth > MAX_DEPTH) {
            throw new IOException("Nodes nested too deep");
        }
        depths.put(n, new Integer(depth));
    }

    // The depth of the tree below a node: what was recorded for the nodes of this file; a node of
    // another file (an external reference) is measured, without recursion, as far as the limit.
    private int depth(Node node) {
        Integer known = (Integer) depths.get(node);
        if (known != null) {
            return known.intValue();
        }
        int deepest = 0;
        Vector pending = new Vector();
        pending.addElement(node);
        pending.addElement(new Integer(1));
        while (!pending.isEmpty() && deepest <= MAX_DEPTH) {
            int level = ((Integer) pending.lastElement()).intValue();
            pending.removeElementAt(pending.size() - 1);
            Node n = (Node) pending.lastElement();
            pending.removeElementAt(pending.size() - 1);
            deepest = Math.max(deepest, level);
            if (n instanceof Group) {
                Group g = (Group) n;
                for (int i = 0; i < g.getChildCount(); i++) {
                    pending.addElement(g.getChild(i));
                    pending.addElement(new Integer(level + 1));
                }
            } else if (n instanceof SkinnedMesh) {
                pending.addElement(((SkinnedMesh) n).getSkeleton());
                pending.addElement(new Integer(level + 1));
            }
        }
        return deepest;
    }

    private Object3D readWorld(SceneInput in) throws IOException {
        readNodePart(in);
        World w = (World) readChildren(in, new World());
        Camera camera = (Camera) reference(in, Camera.class);
        Background background = (Background) reference(in, Background.class);
        if (camera != null) {
            w.setActiveCamera(camera);
        }
        w.setBackground(background);
        return w;
    }

    private Object3D readImage(SceneInput in) throws IOException {
        readObject3DPart(in);
        int format = in.u8();
        boolean mutable = in.bool();
        int width = in.u32AsInt();
        int height = in.u32AsInt();
        Image2D image;
        if (mutable) {
            image = Image2D.createEmpty();
            // A few bytes may declare an image larger than memory: the file is refused, not the VM.
            try {
                image.initialize(format, width, height);
            } catch (OutOfMemoryError e) {
                throw new IOException("Image too large");
            }
        } else {
            byte[] palette = in.byteArray();
            byte[] pixels = in.byteArray();
            int bytes = Image2D.sourceBytes(format);
            long texels = (long) width * height;
            image = Image2D.createEmpty();
            if (palette.length == 0) {
                if (pixels.length != texels * bytes) {
                    throw new IOException("Pixel data of the wrong size");
                }
                image.initialize(format, width, height, pixels);
            } else {
                if (pixels.length != texels || palette.length % bytes != 0 || palette.length > 256 * bytes) {
                    throw new IOException("Palette or indices of the wrong size");
                }
                image.initialize(format, width, height, pixels, palette);
            }
        }
        finishObject3D(image);
        return image;
    }

    private Object3D readTriangleStripArray(SceneInput in) throws IOException {
        readObject3DPart(in);
        int encoding = in.u8();
        int first = -1;
        int[] indices = null;
        switch (encoding) {
            case 0:
                first = in.u32AsInt();
                break;
            case 1:
                first = in.u8();
                break;
            case 2:
                first = in.u16();
                break;
            case 128:
                indices = in.unsigned(in.count(4), 4);
                break;
            case 129:
                indices = in.unsigned(in.count(1), 1);
                break;
            case 130:
                indices = in.unsigned(in.count(2), 2);
                break;
            default:
                throw new IOException("Unknown index encoding");
        }
        int[] lengths = in.unsigned(in.count(4), 4);
        long sum = 0;
        for (int i = 0; i < lengths.length; i++) {
            sum += lengths[i];
        }
        if (indices != null && indices.length != sum) {
            throw new IOException("Index count does not match the strips");
        }
        TriangleStripArray t = indices != null ? new TriangleStripArray(indices, lengths)
                : new TriangleStripArray(first, lengths);
        finishObject3D(t);
        return t;
    }

    private Object3D readLight(SceneInput in) throws IOException {
        readNodePart(in);
        float constant = in.f32();
        float linear = in.f32();
        float quadratic = in.f32();
        Light l = new Light();
        l.setAttenuation(constant, linear, quadratic);
        l.setColor(in.rgb());
        l.setMode(in.u8());
        l.setIntensity(in.f32());
        l.setSpotAngle(in.f32());
        l.setSpotExponent(in.f32());
        finishNode(l);
        return l;
    }

    private Object3D readMaterial(SceneInput in) throws IOException {
        readObject3DPart(in);
        Material m = new Material();
        m.setColor(Material.AMBIENT, in.rgb());
        m.setColor(Material.DIFFUSE, in.rgba());
        m.setColor(Material.EMISSIVE, in.rgb());
        m.setColor(Material.SPECULAR, in.rgb());
        m.setShininess(in.f32());
        m.setVertexColorTrackingEnable(in.bool());
        finishObject3D(m);
        return m;
    }

    private Object3D readMesh(int type, SceneInput in) throws IOException {
        readNodePart(in);
        VertexBuffer vertices = (VertexBuffer) reference(in, VertexBuffer.class);
        int n = in.count(8);
        IndexBuffer[] submeshes = new IndexBuffer[n];
        Appearance[] appearances = new Appearance[n];
        for (int i = 0; i < n; i++) {
            submeshes[i] = (IndexBuffer) reference(in, IndexBuffer.class);
            appearances[i] = (Appearance) reference(in, Appearance.class);
        }
        Mesh mesh;
        if (type == MORPHING_MESH) {
            int targetCount = in.count(8);
            VertexBuffer[] targets = new VertexBuffer[targetCount];
            float[] weights = new float[targetCount];
            for (int i = 0; i < targetCount; i++) {
                targets[i] = (VertexBuffer) reference(in, VertexBuffer.class);
                weights[i] = in.f32();
            }
            MorphingMesh m = MorphingMesh.createEmpty();
            m.initialize(vertices, targets, submeshes, appearances);
            m.setWeights(weights);
            mesh = m;
        } else if (type == SKINNED_MESH) {
            Group skeleton = (Group) reference(in, Group.class);
            int bindings = in.count(16);
            Node[] bones = new Node[bindings];
            int[] params = new int[3 * bindings];
            for (int i = 0; i < bindings; i++) {
                bones[i] = (Node) reference(in, Node.class);
                params[3 * i] = in.u32AsInt();
                params[3 * i + 1] = in.u32AsInt();
                params[3 * i + 2] = in.i32();
            }
            SkinnedMesh m = SkinnedMesh.createEmpty();
            m.initialize(vertices, submeshes, appearances, skeleton);
            setDepth(m, depth(skeleton) + 1);
            // The rest poses are taken now, from the bones' transforms as the file set them.
            m.addTransforms(bones, params, bindings);
            mesh = m;
        } else {
            mesh = Mesh.createEmpty();
            mesh.initialize(vertices, submeshes, appearances);
        }
        finishNode(mesh);
        return mesh;
    }

    private Object3D readTexture(SceneInput in) throws IOException {
        readTransformablePart(in);
        Image2D image = (Image2D) reference(in, Image2D.class);
        int blendColor = in.rgb();
        int blending = in.u8();
        int wrapS = in.u8();
        int wrapT = in.u8();
        int levelFilter = in.u8();
        int imageFilter = in.u8();
        Texture2D t = Texture2D.createEmpty();
        t.initialize(image);
        t.setBlendColor(blendColor);
        t.setBlending(blending);
        t.setWrapping(wrapS, wrapT);
        t.setFiltering(levelFilter, imageFilter);
        finishTransformable(t);
        return t;
    }

    private Object3D readSprite(SceneInput in) throws IOException {
        readNodePart(in);
        Image2D image = (Image2D) reference(in, Image2D.class);
        Appearance appearance = (Appearance) reference(in, Appearance.class);
        boolean scaled = in.bool();
        int cropX = in.i32();
        int cropY = in.i32();
        int cropWidth = in.i32();
        int cropHeight = in.i32();
        Sprite3D s = Sprite3D.createEmpty();
        s.initialze(scaled, image, appearance);
        s.setCrop(cropX, cropY, cropWidth, cropHeight);
        finishNode(s);
        return s;
    }

    private Object3D readKeyframeSequence(SceneInput in) throws IOException {
        readObject3DPart(in);
        int interpolation = in.u8();
        int repeatMode = in.u8();
        int encoding = in.u8();
        int duration = in.u32AsInt();
        int first = in.u32AsInt();
        int last = in.u32AsInt();
        int components = in.u32AsInt();
        int keyframes = in.u32AsInt();
        // Bytes per value, and the bias and scale of the quantized encodings.
        int size = encoding == 0 ? 4 : encoding == 1 ? 1 : encoding == 2 ? 2 : 0;
        if (size == 0) {
            throw new IOException("Unknown keyframe encoding");
        }
        in.need((encoding == 0 ? 0L : 8L * components) + (long) keyframes * (4 + (long) components * size));
        KeyframeSequence k = new KeyframeSequence();
        k.initialize(keyframes, components, interpolation);
        float[] bias = null;
        float[] range = null;
        if (encoding != 0) {
            bias = in.floats(components);
            range = in.floats(components);
        }
        float steps = encoding == 1 ? 255.0f : 65535.0f;
        float[] value = new float[components];
        if (encoding == 0) {
            int[] times = new int[keyframes];
            float[] values = new float[keyframes * components];
            in.keyframes(keyframes, components, times, values);
            for (int i = 0; i < keyframes; i++) {
                System.arraycopy(values, i * components, value, 0, components);
                k.setKeyframe(i, times[i], value);
            }
        } else {
            for (int i = 0; i < keyframes; i++) {
                int time = in.u32AsInt();
                int[] q = in.unsigned(components, size);
                for (int c = 0; c < components; c++) {
                    value[c] = bias[c] + q[c] / steps * range[c];
                }
                k.setKeyframe(i, time, value);
            }
        }
        k.setValidRange(first, last);
        // A sequence that has no duration yet keeps the one it was made with.
        if (duration != 0) {
            k.setDuration(duration);
        }
        k.setRepeatMode(repeatMode);
        finishObject3D(k);
        return k;
    }

    private Object3D readVertexArray(SceneInput in) throws IOException {
        readObject3DPart(in);
        int size = in.u8();
        int components = in.u8();
        int encoding = in.u8();
        int vertices = in.u16();
        if ((size != 1 && size != 2) || encoding > 1) {
            throw new IOException("Unknown vertex array layout");
        }
        int n = vertices * components;
        in.need((long) n * size);
        VertexArray a = new VertexArray(vertices, components, size);
        // Delta encoding: each vertex's components are differences to the previous vertex's,
        // summed in the component's width.
        if (size == 1) {
            byte[] v = in.bytes(n);
            for (int i = encoding == 1 ? components : n; i < n; i++) {
                v[i] += v[i - components];
            }
            a.set(0, vertices, v);
        } else {
            short[] v = in.shorts(n);
            for (int i = encoding == 1 ? components : n; i < n; i++) {
                v[i] += v[i - components];
            }
            a.set(0, vertices, v);
        }
        finishObject3D(a);
        return a;
    }

    private Object3D readVertexBuffer(SceneInput in) throws IOException {
        readObject3DPart(in);
        VertexBuffer b = new VertexBuffer();
        b.setDefaultColor(in.rgba());
        VertexArray positions = (VertexArray) reference(in, VertexArray.class);
        float[] bias = in.floats(3);
        float scale = in.f32();
        if (positions != null) {
            b.setPositions(positions, scale, bias);
        }
        VertexArray normals = (VertexArray) reference(in, VertexArray.class);
        if (normals != null) {
            b.setNormals(normals);
        }
        VertexArray colors = (VertexArray) reference(in, VertexArray.class);
        if (colors != null) {
            b.setColors(colors);
        }
        int n = in.count(20);
        for (int i = 0; i < n; i++) {
            VertexArray texCoords = (VertexArray) reference(in, VertexArray.class);
            bias = in.floats(3);
            scale = in.f32();
            if (texCoords != null) {
                b.setTexCoords(i, texCoords, scale, bias);
            }
        }
        finishObject3D(b);
        return b;
    }

    // ---- Sections ------------------------------------------------------------------------------

    private static long uint(byte[] b, int at) {
        return ((b[at] & 0xFF) | (b[at + 1] & 0xFF) << 8 | (b[at + 2] & 0xFF) << 16 | (b[at + 3] & 0xFF) << 24) & 0xFFFFFFFFL;
    }

    // Inflates a zlib section into exactly `expected` bytes. The output starts at the size that
    // scene data of this compressed length usually inflates to and grows with what the data really
    // yields (never beyond the declared length), so a section that declares more than its data
    // holds allocates little more than that data.
    private static byte[] inflate(byte[] data, int start, int end, long expected) throws IOException {
        if (expected > Integer.MAX_VALUE - 8) {
            throw new IOException("Section too large");
        }
        int want = (int) expected;
        byte[] out = new byte[(int) Math.min(want, (long) (end - start) * USUAL_INFLATION + 16 * INFLATE_CHUNK)];
        byte[] input = new byte[INFLATE_CHUNK];
        int produced = 0;
        int next = start;
        int stream = Loader.inflateCreate(INFLATE_CHUNK);
        try {
            while (true) {
                if (produced == out.length && out.length < want) {
                    byte[] grown = new byte[(int) Math.min((long) out.length * 2 + INFLATE_CHUNK, want)];
                    System.arraycopy(out, 0, grown, 0, produced);
                    out = grown;
                }
                int status;
                if (produced == want) {
                    // All declared bytes are there: the stream must end now, without more output.
                    status = Loader.inflateReadByte(stream);
                    if (status >= 0) {
                        throw new IOException("Section longer than declared");
                    }
                } else {
                    int n = Loader.inflateRead(stream, out, produced, out.length - produced);
                    produced += n;
                    if (n > 0) {
                        continue;
                    }
                    status = Loader.inflateStatus(stream);
                }
                if (status == -8) {
                    if (produced != want) {
                        throw new IOException("Section shorter than declared");
                    }
                    return out;
                }
                if (status != -2) {
                    throw new IOException("Corrupt compressed section");
                }
                if (next == end) {
                    throw new IOException("Truncated compressed section");
                }
                int n = Math.min(INFLATE_CHUNK, end - next);
                System.arraycopy(data, next, input, 0, n);
                Loader.inflateSetInput(stream, input, n);
                next += n;
            }
        } finally {
            Loader.inflateClose(stream);
        }
    }
}
