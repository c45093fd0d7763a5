package javax.microedition.m3g;

import java.io.IOException;
import java.util.Hashtable;

// The loader over files the tests write (SceneFileWriter): every class with its fields read back
// through the API, shared objects and the root-level objects, compressed and uncompressed alike;
// the table of malformed files, each refused with IOException and nothing else; and the names
// external references resolve to. Each test returns 0, or the number of the first check that
// failed.
public class M3gLoaderTests {
    private static final int[] NONE = new int[0];
    private static final byte[][] NO_VALUES = new byte[0][];

    private static int failed;

    private static void check(int code, boolean ok) {
        if (!ok && failed == 0) {
            failed = code;
        }
    }

    private static boolean near(float a, float b) {
        return Math.abs(a - b) <= 1e-5f * Math.max(1.0f, Math.abs(b));
    }

    private static boolean same(float[] a, float[] b) {
        if (a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (!near(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }

    private static SceneFileWriter.Fields f() {
        return SceneFileWriter.fields();
    }

    private static SceneFileWriter.Fields object(int userID) {
        return f().object3D(userID, NONE, NONE, NO_VALUES);
    }

    // The object with the user ID among the roots and what they refer to.
    private static Object3D find(Object3D[] roots, int userID) {
        for (int i = 0; i < roots.length; i++) {
            Object3D o = roots[i].find(userID);
            if (o != null) {
                return o;
            }
        }
        return null;
    }

    // Delta encoding of vertex components: each vertex as the difference to the previous one.
    private static byte[] deltas(byte[] v, int components) {
        byte[] d = new byte[v.length];
        for (int i = 0; i < v.length; i++) {
            d[i] = (byte) (i < components ? v[i] : v[i] - v[i - components]);
        }
        return d;
    }

    private static SceneFileWriter.Fields shortDeltas(SceneFileWriter.Fields out, short[] v, int components) {
        for (int i = 0; i < v.length; i++) {
            out.u16(i < components ? v[i] : v[i] - v[i - components]);
        }
        return out;
    }

    private static SceneFileWriter.Fields shorts(SceneFileWriter.Fields out, short[] v) {
        for (int i = 0; i < v.length; i++) {
            out.u16(v[i]);
        }
        return out;
    }

    // ---- Every class and its fields ------------------------------------------------------------

    static final byte[] RGB_PIXELS = {(byte) 0xFF, 0, 0, 0, (byte) 0xFF, 0, 0, 0, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF};
    static final byte[] RGBA_PALETTE = {(byte) 0xFF, 0, 0, (byte) 0x80, 0, (byte) 0xFF, 0, 0x40, 0, 0, (byte) 0xFF, (byte) 0xFF, 1, 2, 3, 4};
    static final byte[] INDICES = {3, 2, 1, 0};
    static final byte[] NORMALS = {0, 0, 127, 0, 127, 0, 127, 0, 0, -127, 0, 0};
    static final short[] POSITIONS = {-32768, 0, 1, 32767, 0, 1, -1, 1, 0, 1, 1, 0};
    static final short[] TEXCOORDS = {0, 0, 1, 0, 0, 1, 1, 1};
    static final byte[] COLORS = {-1, 0, 0, -1, 0, -1, 0, -1, 0, 0, -1, -1, -1, -1, -1, -128};
    static final float[] GENERIC = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -2, 0, 0, -1, 0};
    static final float[] AFFINE = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1};

    // A file with one or more objects of every class, each field away from its default; the user
    // IDs name them (101 on).
    static byte[] everyClass(boolean compressed) throws IOException {
        SceneFileWriter w = new SceneFileWriter(compressed);
        int controller = w.add(SceneFileWriter.ANIMATION_CONTROLLER,
                object(101).f32(2.0f).f32(0.5f).i32(100).i32(5000).f32(30.0f).i32(40));
        int sequence = w.add(SceneFileWriter.KEYFRAME_SEQUENCE, object(102).u8(KeyframeSequence.LINEAR)
                .u8(KeyframeSequence.LOOP).u8(0).i32(1000).i32(0).i32(2).i32(3).i32(3)
                .i32(0).floats(new float[] {1, 2, 3}).i32(400).floats(new float[] {4, 5, 6}).i32(800)
                .floats(new float[] {7, 8, 9}));
        // Quantized keyframes: bias, scale, then 8- and 16-bit steps.
        w.add(SceneFileWriter.KEYFRAME_SEQUENCE, object(103).u8(KeyframeSequence.STEP).u8(KeyframeSequence.CONSTANT)
                .u8(1).i32(500).i32(1).i32(0).i32(2).i32(2).floats(new float[] {1, -2}).floats(new float[] {255, 510})
                .i32(0).u8(51).u8(255).i32(250).u8(0).u8(128));
        w.add(SceneFileWriter.KEYFRAME_SEQUENCE, object(104).u8(KeyframeSequence.SPLINE).u8(KeyframeSequence.LOOP)
                .u8(2).i32(300).i32(0).i32(1).i32(1).i32(2).floats(new float[] {-1}).floats(new float[] {2})
                .i32(0).u16(0).i32(100).u16(65535));
        int track = w.add(SceneFileWriter.ANIMATION_TRACK,
                object(105).i32(sequence).i32(controller).i32(AnimationTrack.TRANSLATION));
        int image = w.add(SceneFileWriter.IMAGE_2D,
                object(106).u8(Image2D.RGB).bool(false).i32(2).i32(2).bytes(new byte[0]).bytes(RGB_PIXELS));
        w.add(SceneFileWriter.IMAGE_2D,
                object(107).u8(Image2D.RGBA).bool(false).i32(2).i32(2).bytes(RGBA_PALETTE).bytes(INDICES));
        w.add(SceneFileWriter.IMAGE_2D, object(108).u8(Image2D.ALPHA).bool(true).i32(4).i32(4));
        int texture = w.add(SceneFileWriter.TEXTURE_2D, object(109)
                .components(new float[] {1, 2, 3}, new float[] {2, 2, 2}, 90, new float[] {0, 0, 1}).bool(false)
                .i32(image).rgb(0x123456).u8(Texture2D.FUNC_ADD).u8(Texture2D.WRAP_CLAMP).u8(Texture2D.WRAP_REPEAT)
                .u8(Texture2D.FILTER_LINEAR).u8(Texture2D.FILTER_NEAREST));
        int compositing = w.add(SceneFileWriter.COMPOSITING_MODE, object(110).bool(false).bool(false).bool(true)
                .bool(true).u8(CompositingMode.ALPHA_ADD).u8(128).f32(1.5f).f32(-2.0f));
        int polygon = w.add(SceneFileWriter.POLYGON_MODE, object(111).u8(PolygonMode.CULL_FRONT)
                .u8(PolygonMode.SHADE_FLAT).u8(PolygonMode.WINDING_CW).bool(true).bool(true).bool(false));
        int material = w.add(SceneFileWriter.MATERIAL, object(112).rgb(0x102030).rgba(0x80405060).rgb(0x708090)
                .rgb(0xA0B0C0).f32(64).bool(true));
        int fog = w.add(SceneFileWriter.FOG, object(113).rgb(0x00FF80).u8(Fog.LINEAR).f32(2).f32(40));
        w.add(SceneFileWriter.FOG, object(114).rgb(0x010203).u8(Fog.EXPONENTIAL).f32(0.25f));
        int appearance = w.add(SceneFileWriter.APPEARANCE, object(115).u8(-3).i32(compositing).i32(fog)
                .i32(polygon).i32(material).refs(new int[] {texture, 0}));
        int background = w.add(SceneFileWriter.BACKGROUND, object(116).rgba(0x80FF0000).i32(image)
                .u8(Background.REPEAT).u8(Background.BORDER).i32(1).i32(0).i32(2).i32(1).bool(false).bool(true));
        int normals = w.add(SceneFileWriter.VERTEX_ARRAY,
                object(117).u8(1).u8(3).u8(1).u16(4).raw(deltas(NORMALS, 3)));
        int texCoords = w.add(SceneFileWriter.VERTEX_ARRAY, shorts(object(118).u8(2).u8(2).u8(0).u16(4), TEXCOORDS));
        int positions = w.add(SceneFileWriter.VERTEX_ARRAY,
                shortDeltas(object(119).u8(2).u8(3).u8(1).u16(4), POSITIONS, 3));
        int colors = w.add(SceneFileWriter.VERTEX_ARRAY, object(120).u8(1).u8(4).u8(0).u16(4).raw(COLORS));
        int vertices = w.add(SceneFileWriter.VERTEX_BUFFER, object(121).rgba(0x40302010).i32(positions)
                .floats(new float[] {1, 2, 3}).f32(0.5f).i32(normals).i32(colors).i32(1).i32(texCoords)
                .floats(new float[] {0.5f, 0.25f, 0}).f32(2));
        int target = w.add(SceneFileWriter.VERTEX_BUFFER, object(129).rgba(0xFFFFFFFF).i32(positions)
                .floats(new float[] {0, 0, 0}).f32(1).i32(0).i32(0).i32(0));
        int strips16 = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY,
                object(122).u8(130).i32(4).u16(0).u16(1).u16(2).u16(3).refs(new int[] {4}));
        int implicit8 = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(123).u8(1).u8(0).refs(new int[] {3}));
        w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(124).u8(0).i32(1).refs(new int[] {3}));
        int strips8 = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY,
                object(125).u8(129).i32(3).u8(2).u8(1).u8(0).refs(new int[] {3}));
        int strips32 = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY,
                object(126).u8(128).i32(3).i32(3).i32(2).i32(1).refs(new int[] {3}));
        w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(127).u8(2).u16(1).refs(new int[] {3}));
        // A second section (each compressed when the file is) for the nodes.
        w.section();
        int mesh = w.add(SceneFileWriter.MESH, object(130)
                .components(new float[] {0, 0, -5}, new float[] {1, 2, 1}, 45, new float[] {0, 1, 0}).bool(false)
                .bool(false).bool(false).u8(128).i32(15).bool(false)
                .i32(vertices).i32(2).i32(strips16).i32(appearance).i32(implicit8).i32(0));
        int morphing = w.add(SceneFileWriter.MORPHING_MESH, object(131).noTransform().defaultNode()
                .i32(vertices).i32(1).i32(strips8).i32(appearance)
                .i32(2).i32(target).f32(0.25f).i32(vertices).f32(-0.5f));
        int bone = w.add(SceneFileWriter.GROUP, object(133)
                .components(new float[] {1, 0, 0}, new float[] {1, 1, 1}, 0, new float[] {0, 0, 0}).bool(false)
                .defaultNode().refs(NONE));
        int skeleton = w.add(SceneFileWriter.GROUP, object(132).noTransform().defaultNode().refs(new int[] {bone}));
        int skinned = w.add(SceneFileWriter.SKINNED_MESH, object(134).noTransform().defaultNode()
                .i32(vertices).i32(1).i32(strips32).i32(appearance)
                .i32(skeleton).i32(2).i32(bone).i32(0).i32(2).i32(3).i32(skeleton).i32(2).i32(2).i32(1));
        int sprite = w.add(SceneFileWriter.SPRITE_3D, object(135).noTransform().defaultNode()
                .i32(image).i32(appearance).bool(false).i32(0).i32(1).i32(-2).i32(1));
        int perspective = w.add(SceneFileWriter.CAMERA, object(136).noTransform().defaultNode()
                .u8(Camera.PERSPECTIVE).floats(new float[] {60, 1.5f, 0.1f, 100}));
        int parallel = w.add(SceneFileWriter.CAMERA, object(137).noTransform().defaultNode()
                .u8(Camera.PARALLEL).floats(new float[] {10, 2, 1, 9}));
        int generic = w.add(SceneFileWriter.CAMERA, object(138).noTransform().defaultNode()
                .u8(Camera.GENERIC).floats(GENERIC));
        int light = w.add(SceneFileWriter.LIGHT, object(139).noTransform().defaultNode()
                .f32(1).f32(0.5f).f32(0.25f).rgb(0x112233).u8(Light.SPOT).f32(2).f32(30).f32(5));
        // A camera only an alignment refers to: no part of the group, so a root-level object.
        int aligned = w.add(SceneFileWriter.CAMERA, object(142).noTransform().defaultNode()
                .u8(Camera.PARALLEL).floats(new float[] {4, 1, 1, 9}));
        byte[][] values = {{'a', 'b', 'c'}, {}};
        int group = w.add(SceneFileWriter.GROUP, f().object3D(140, new int[] {track}, new int[] {7, 9}, values)
                .bool(false).bool(true).floats(AFFINE)
                .bool(true).bool(true).u8(255).i32(-1).bool(true).u8(Node.ORIGIN).u8(Node.Y_AXIS).i32(perspective)
                .i32(aligned)
                .refs(new int[] {mesh, morphing, skinned}));
        w.add(SceneFileWriter.WORLD, object(141).noTransform().defaultNode()
                .refs(new int[] {group, sprite, perspective, parallel, generic, light}).i32(perspective).i32(background));
        return w.file();
    }

    public static int fieldsUncompressed() throws IOException {
        return fields(false);
    }

    public static int fieldsCompressed() throws IOException {
        return fields(true);
    }

    private static int fields(boolean compressed) throws IOException {
        failed = 0;
        Object3D[] roots = Loader.load(everyClass(compressed), 0);
        // What nothing refers to, in file order.
        int[] rootIDs = {103, 104, 107, 108, 114, 124, 127, 142, 141};
        check(1, roots.length == rootIDs.length);
        for (int i = 0; i < rootIDs.length && i < roots.length; i++) {
            check(2, roots[i].getUserID() == rootIDs[i]);
        }

        AnimationController controller = (AnimationController) find(roots, 101);
        check(10, controller.getSpeed() == 2.0f && controller.getWeight() == 0.5f);
        check(11, controller.getActiveIntervalStart() == 100 && controller.getActiveIntervalEnd() == 5000);
        check(12, controller.getRefWorldTime() == 40 && controller.getPosition(40) == 30.0f);

        KeyframeSequence sequence = (KeyframeSequence) find(roots, 102);
        check(20, sequence.getInterpolationType() == KeyframeSequence.LINEAR
                && sequence.getRepeatMode() == KeyframeSequence.LOOP && sequence.getDuration() == 1000);
        check(21, sequence.getValidRangeFirst() == 0 && sequence.getValidRangeLast() == 2
                && sequence.getKeyframeCount() == 3 && sequence.getComponentCount() == 3);
        float[] v = new float[3];
        check(22, sequence.getKeyframe(1, v) == 400 && same(v, new float[] {4, 5, 6}));
        KeyframeSequence bytes = (KeyframeSequence) find(roots, 103);
        float[] v2 = new float[2];
        check(23, bytes.getInterpolationType() == KeyframeSequence.STEP && bytes.getValidRangeFirst() == 1
                && bytes.getValidRangeLast() == 0 && bytes.getRepeatMode() == KeyframeSequence.CONSTANT);
        check(24, bytes.getKeyframe(0, v2) == 0 && v2[0] == 1 + 51 / 255.0f * 255 && v2[1] == -2 + 255 / 255.0f * 510);
        check(25, bytes.getKeyframe(1, v2) == 250 && v2[0] == 1 && v2[1] == -2 + 128 / 255.0f * 510);
        KeyframeSequence words = (KeyframeSequence) find(roots, 104);
        float[] v1 = new float[1];
        check(26, words.getKeyframe(1, v1) == 100 && v1[0] == -1 + 65535 / 65535.0f * 2 && words.getDuration() == 300);

        AnimationTrack track = (AnimationTrack) find(roots, 105);
        check(30, track.getKeyframeSequence() == sequence && track.getController() == controller
                && track.getTargetProperty() == AnimationTrack.TRANSLATION);

        Image2D image = (Image2D) find(roots, 106);
        check(40, image.getFormat() == Image2D.RGB && image.getWidth() == 2 && image.getHeight() == 2 && !image.isMutable());
        check(41, sameStorage(image, new Image2D(Image2D.RGB, 2, 2, RGB_PIXELS)));
        Image2D paletted = (Image2D) find(roots, 107);
        check(42, paletted.getFormat() == Image2D.RGBA
                && sameStorage(paletted, new Image2D(Image2D.RGBA, 2, 2, INDICES, RGBA_PALETTE)));
        Image2D mutable = (Image2D) find(roots, 108);
        check(43, mutable.isMutable() && mutable.getFormat() == Image2D.ALPHA && mutable.getWidth() == 4
                && sameStorage(mutable, new Image2D(Image2D.ALPHA, 4, 4)));

        Texture2D texture = (Texture2D) find(roots, 109);
        check(50, texture.getImage() == image && texture.getBlendColor() == 0x123456
                && texture.getBlending() == Texture2D.FUNC_ADD);
        check(51, texture.getWrappingS() == Texture2D.WRAP_CLAMP && texture.getWrappingT() == Texture2D.WRAP_REPEAT
                && texture.getLevelFilter() == Texture2D.FILTER_LINEAR
                && texture.getImageFilter() == Texture2D.FILTER_NEAREST);
        float[] t = new float[3];
        texture.getTranslation(t);
        check(52, same(t, new float[] {1, 2, 3}));
        texture.getScale(t);
        check(53, same(t, new float[] {2, 2, 2}));
        float[] angleAxis = new float[4];
        texture.getOrientation(angleAxis);
        check(54, same(angleAxis, new float[] {90, 0, 0, 1}));

        CompositingMode compositing = (CompositingMode) find(roots, 110);
        CompositingMode c = new CompositingMode();
        c.setAlphaThreshold(128 / 255.0f);
        check(60, !compositing.isDepthTestEnabled() && !compositing.isDepthWriteEnabled()
                && compositing.isColorWriteEnabled() && compositing.isAlphaWriteEnabled());
        check(61, compositing.getBlending() == CompositingMode.ALPHA_ADD
                && compositing.getAlphaThreshold() == c.getAlphaThreshold());
        check(62, compositing.getDepthOffsetFactor() == 1.5f && compositing.getDepthOffsetUnits() == -2.0f);

        PolygonMode polygon = (PolygonMode) find(roots, 111);
        check(70, polygon.getCulling() == PolygonMode.CULL_FRONT && polygon.getShading() == PolygonMode.SHADE_FLAT
                && polygon.getWinding() == PolygonMode.WINDING_CW);
        check(71, polygon.isTwoSidedLightingEnabled() && polygon.isLocalCameraLightingEnabled()
                && !polygon.isPerspectiveCorrectionEnabled());

        Material material = (Material) find(roots, 112);
        check(80, material.getColor(Material.AMBIENT) == 0x102030 && material.getColor(Material.DIFFUSE) == 0x80405060
                && material.getColor(Material.EMISSIVE) == 0x708090 && material.getColor(Material.SPECULAR) == 0xA0B0C0);
        check(81, material.getShininess() == 64 && material.isVertexColorTrackingEnabled());

        Fog linear = (Fog) find(roots, 113);
        check(90, linear.getMode() == Fog.LINEAR && linear.getColor() == 0x00FF80 && linear.getNearDistance() == 2
                && linear.getFarDistance() == 40);
        Fog exponential = (Fog) find(roots, 114);
        check(91, exponential.getMode() == Fog.EXPONENTIAL && exponential.getDensity() == 0.25f
                && exponential.getColor() == 0x010203);

        Appearance appearance = (Appearance) find(roots, 115);
        check(100, appearance.getLayer() == -3 && appearance.getCompositingMode() == compositing
                && appearance.getFog() == linear && appearance.getPolygonMode() == polygon
                && appearance.getMaterial() == material);
        check(101, appearance.getTexture(0) == texture && appearance.getTexture(1) == null);

        Background background = (Background) find(roots, 116);
        check(110, background.getColor() == 0x80FF0000 && background.getImage() == image
                && background.getImageModeX() == Background.REPEAT && background.getImageModeY() == Background.BORDER);
        check(111, background.getCropX() == 1 && background.getCropY() == 0 && background.getCropWidth() == 2
                && background.getCropHeight() == 1);
        check(112, !background.isDepthClearEnabled() && background.isColorClearEnabled());

        VertexBuffer vertices = (VertexBuffer) find(roots, 121);
        float[] scaleBias = new float[4];
        VertexArray positions = vertices.getPositions(scaleBias);
        check(120, same(scaleBias, new float[] {0.5f, 1, 2, 3}) && vertices.getVertexCount() == 4
                && vertices.getDefaultColor() == 0x40302010);
        short[] s = new short[12];
        positions.get(0, 4, s);
        check(121, positions.getComponentType() == 2 && positions.getComponentCount() == 3 && sameShorts(s, POSITIONS));
        VertexArray normals = vertices.getNormals();
        byte[] b = new byte[12];
        normals.get(0, 4, b);
        check(122, normals.getComponentType() == 1 && sameBytes(b, NORMALS));
        VertexArray colors = vertices.getColors();
        byte[] b16 = new byte[16];
        colors.get(0, 4, b16);
        check(123, colors.getComponentCount() == 4 && sameBytes(b16, COLORS));
        scaleBias = new float[4];
        VertexArray texCoords = vertices.getTexCoords(0, scaleBias);
        short[] s8 = new short[8];
        texCoords.get(0, 4, s8);
        check(124, same(scaleBias, new float[] {2, 0.5f, 0.25f, 0}) && sameShorts(s8, TEXCOORDS));
        check(125, vertices.getTexCoords(1, scaleBias) == null);

        check(130, sameStrips((TriangleStripArray) find(roots, 122), new TriangleStripArray(new int[] {0, 1, 2, 3}, new int[] {4})));
        check(131, sameStrips((TriangleStripArray) find(roots, 123), new TriangleStripArray(0, new int[] {3})));
        check(132, sameStrips((TriangleStripArray) find(roots, 124), new TriangleStripArray(1, new int[] {3})));
        check(133, sameStrips((TriangleStripArray) find(roots, 125), new TriangleStripArray(new int[] {2, 1, 0}, new int[] {3})));
        check(134, sameStrips((TriangleStripArray) find(roots, 126), new TriangleStripArray(new int[] {3, 2, 1}, new int[] {3})));
        check(135, sameStrips((TriangleStripArray) find(roots, 127), new TriangleStripArray(1, new int[] {3})));

        Mesh mesh = (Mesh) find(roots, 130);
        check(140, mesh.getVertexBuffer() == vertices && mesh.getSubmeshCount() == 2
                && mesh.getIndexBuffer(0) == find(roots, 122) && mesh.getAppearance(0) == appearance
                && mesh.getIndexBuffer(1) == find(roots, 123) && mesh.getAppearance(1) == null);
        check(141, !mesh.isRenderingEnabled() && !mesh.isPickingEnabled() && mesh.getScope() == 15);
        Node half = new Group();
        half.setAlphaFactor(128 / 255.0f);
        check(142, mesh.getAlphaFactor() == half.getAlphaFactor());
        mesh.getScale(t);
        check(143, same(t, new float[] {1, 2, 1}));
        mesh.getOrientation(angleAxis);
        check(144, same(angleAxis, new float[] {45, 0, 1, 0}));

        MorphingMesh morphing = (MorphingMesh) find(roots, 131);
        float[] weights = new float[2];
        morphing.getWeights(weights);
        check(150, morphing.getMorphTargetCount() == 2 && morphing.getMorphTarget(0) == find(roots, 129)
                && morphing.getMorphTarget(1) == vertices && same(weights, new float[] {0.25f, -0.5f}));
        check(151, morphing.getVertexBuffer() == vertices && morphing.getIndexBuffer(0) == find(roots, 125));

        SkinnedMesh skinned = (SkinnedMesh) find(roots, 134);
        Group skeleton = (Group) find(roots, 132);
        Group bone = (Group) find(roots, 133);
        check(160, skinned.getSkeleton() == skeleton && skeleton.getParent() == skinned && bone.getParent() == skeleton);
        int[] boneIndices = new int[2];
        float[] boneWeights = new float[2];
        check(161, skinned.getBoneVertices(bone, boneIndices, boneWeights) == 2 && boneIndices[0] == 0
                && boneIndices[1] == 1 && boneWeights[0] == 1.0f);
        check(162, skinned.getBoneVertices(skeleton, null, null) == 2);

        Sprite3D sprite = (Sprite3D) find(roots, 135);
        check(170, sprite.getImage() == image && sprite.getAppearance() == appearance && !sprite.isScaled());
        check(171, sprite.getCropX() == 0 && sprite.getCropY() == 1 && sprite.getCropWidth() == -2
                && sprite.getCropHeight() == 1);

        float[] p = new float[4];
        Camera perspective = (Camera) find(roots, 136);
        check(180, perspective.getProjection(p) == Camera.PERSPECTIVE && same(p, new float[] {60, 1.5f, 0.1f, 100}));
        check(181, ((Camera) find(roots, 137)).getProjection(p) == Camera.PARALLEL && same(p, new float[] {10, 2, 1, 9}));
        Transform projection = new Transform();
        float[] m = new float[16];
        check(182, ((Camera) find(roots, 138)).getProjection(projection) == Camera.GENERIC);
        projection.get(m);
        check(183, same(m, GENERIC));

        Light light = (Light) find(roots, 139);
        check(190, light.getMode() == Light.SPOT && light.getColor() == 0x112233 && light.getIntensity() == 2);
        check(191, light.getConstantAttenuation() == 1 && light.getLinearAttenuation() == 0.5f
                && light.getQuadraticAttenuation() == 0.25f && light.getSpotAngle() == 30 && light.getSpotExponent() == 5);

        Group group = (Group) find(roots, 140);
        check(200, group.getAnimationTrackCount() == 1 && group.getAnimationTrack(0) == track);
        check(201, group.getAlignmentTarget(Node.Z_AXIS) == Node.ORIGIN && group.getAlignmentReference(Node.Z_AXIS) == perspective
                && group.getAlignmentTarget(Node.Y_AXIS) == Node.Y_AXIS
                && group.getAlignmentReference(Node.Y_AXIS) == roots[7] && roots[7].getUserID() == 142);
        Hashtable parameters = (Hashtable) group.getUserObject();
        check(202, parameters != null && parameters.size() == 2 && sameBytes((byte[]) parameters.get(new Integer(7)), new byte[] {'a', 'b', 'c'})
                && ((byte[]) parameters.get(new Integer(9))).length == 0);
        check(203, mesh.getUserObject() == null);
        Transform general = new Transform();
        group.getTransform(general);
        general.get(m);
        check(204, same(m, AFFINE));
        check(205, group.getChildCount() == 3 && group.getChild(0) == mesh && group.getChild(1) == morphing
                && group.getChild(2) == skinned && mesh.getParent() == group);

        World world = (World) roots[roots.length - 1];
        check(210, world.getUserID() == 141 && world.getActiveCamera() == perspective && world.getBackground() == background);
        check(211, world.getChildCount() == 6 && world.getChild(0) == group && world.getChild(5) == light);
        // A shared object is one object: the image of the texture, the background and the sprite.
        check(212, background.getImage() == texture.getImage() && sprite.getImage() == image);
        return failed;
    }

    // ---- Malformed files ------------------------------------------------------------------------

    private static SceneFileWriter.Fields material() {
        return object(1).rgb(0).rgba(0xFFFFFFFF).rgb(0).rgb(0).f32(0).bool(false);
    }

    private static SceneFileWriter.Fields appearance(int compositing, int material) {
        return object(2).u8(0).i32(compositing).i32(0).i32(0).i32(material).refs(NONE);
    }

    // A valid file: a material, and an appearance that uses it.
    private static SceneFileWriter base(boolean compressed) {
        SceneFileWriter w = new SceneFileWriter(compressed);
        w.add(SceneFileWriter.APPEARANCE, appearance(0, w.add(SceneFileWriter.MATERIAL, material())));
        return w;
    }

    private static SceneFileWriter.Fields group(int[] children) {
        return object(0).noTransform().defaultNode().refs(children);
    }

    private static SceneFileWriter.Fields image(int format, int width, int height, byte[] palette, byte[] pixels) {
        return object(0).u8(format).bool(false).i32(width).i32(height).bytes(palette).bytes(pixels);
    }

    private static SceneFileWriter.Fields keyframes(int interpolation, int repeat, int encoding, int components, int count) {
        return object(0).u8(interpolation).u8(repeat).u8(encoding).i32(1000).i32(0).i32(count - 1).i32(components)
                .i32(count);
    }

    // A one-keyframe sequence of n components and a track of it on the property.
    private static int track(SceneFileWriter w, int property, int components) {
        int k = w.add(SceneFileWriter.KEYFRAME_SEQUENCE,
                keyframes(KeyframeSequence.LINEAR, KeyframeSequence.CONSTANT, 0, components, 1).i32(0)
                        .floats(new float[components]));
        return w.add(SceneFileWriter.ANIMATION_TRACK, object(0).i32(k).i32(0).i32(property));
    }

    private static SceneFileWriter.Fields vertexBuffer(int positions) {
        return object(0).rgba(0xFFFFFFFF).i32(positions).floats(new float[3]).f32(1).i32(0).i32(0).i32(0);
    }

    // A vertex buffer of three positions and an implicit strip over them; returns the buffer,
    // the strip follows it.
    private static int triangle(SceneFileWriter w) {
        int positions = w.add(SceneFileWriter.VERTEX_ARRAY, object(0).u8(1).u8(3).u8(0).u16(3).raw(new byte[9]));
        int vertices = w.add(SceneFileWriter.VERTEX_BUFFER, vertexBuffer(positions));
        w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(0).i32(0).refs(new int[] {3}));
        return vertices;
    }

    private static SceneFileWriter.Fields mesh(int vertices, int strips) {
        return object(0).noTransform().defaultNode().i32(vertices).i32(1).i32(strips).i32(0);
    }

    private static byte[] copy(byte[] b, int length) {
        byte[] c = new byte[length];
        System.arraycopy(b, 0, c, 0, Math.min(length, b.length));
        return c;
    }

    // The header section's fields: after the identifier, the section head (9 bytes) and the header
    // object's type and length (5), the version (2), the external-references flag and the size.
    private static final int EXTERNAL_FLAG = 12 + 9 + 5 + 2;
    private static final int FILE_SIZE = EXTERNAL_FLAG + 1;
    // The bytes of a section without objects: its head and its checksum.
    private static final int SECTION_OVERHEAD = 13;

    // Malformed file k (1, 2, ...), or null after the last. Each must be refused with IOException.
    static byte[] malformed(int k) throws IOException {
        SceneFileWriter w = base(false);
        byte[] file = w.file();
        int scene = SceneFileWriter.sectionStart(file, 1);
        switch (k) {
            case 1:  // a wrong identifier
                file[3] ^= 0x20;
                return file;
            case 2:  // the identifier alone
                return copy(file, 12);
            case 3:  // cut inside the header section
                return copy(file, 30);
            case 4:  // cut inside the scene section
                return copy(file, file.length - 6);
            case 5:  // a changed byte in the objects, the checksum kept
                file[file.length - 5] ^= 1;
                return file;
            case 6:  // likewise in the header section
                file[EXTERNAL_FLAG + 10] ^= 1;
                return file;
            case 7:  // an unknown compression scheme
                file[scene] = 2;
                SceneFileWriter.resum(file, 1);
                return file;
            case 8:  // an uncompressed section whose uncompressed length is one off
                SceneFileWriter.putInt(file, scene + 5, SceneFileWriter.length(file, scene + 5) + 1);
                SceneFileWriter.resum(file, 1);
                return file;
            case 9:  // a section length past the end of the file
                SceneFileWriter.putInt(file, scene + 1, 0x7FFFFFFF);
                return file;
            case 10:  // a section length shorter than a section's own fields
                SceneFileWriter.putInt(file, scene + 1, 12);
                return file;
            case 11:  // a header that declares a file larger by as much as a section takes
                SceneFileWriter.putInt(file, FILE_SIZE, file.length + SECTION_OVERHEAD);
                SceneFileWriter.resum(file, 0);
                return file;
            case 12:  // one that declares a file shorter than its own section
                SceneFileWriter.putInt(file, FILE_SIZE, 20);
                SceneFileWriter.resum(file, 0);
                return file;
            case 13:  // one that declares a file ending inside a section
                SceneFileWriter.putInt(file, FILE_SIZE, file.length - 1);
                SceneFileWriter.resum(file, 0);
                return file;
            case 14:  // an unsupported version
                w.version(2, 0);
                return w.file();
            case 15:  // the external-references flag without their section
                file[EXTERNAL_FLAG] = 1;
                SceneFileWriter.resum(file, 0);
                return file;
            case 16:  // a header object among the scene objects
                w.add(0, f().u8(1).u8(0).bool(false).i32(0).i32(0).string(""));
                return w.file();
            case 17:  // an external reference among the scene objects
                w.add(SceneFileWriter.EXTERNAL_REFERENCE, f().string("/a.m3g"));
                return w.file();
            case 18: {  // a scene object where the header belongs
                byte[] s = SceneFileWriter.section(SceneFileWriter.objects(SceneFileWriter.MATERIAL, material()), false);
                byte[] out = new byte[12 + s.length];
                System.arraycopy(file, 0, out, 0, 12);
                System.arraycopy(s, 0, out, 12, s.length);
                return out;
            }
            case 19:  // two header objects
                return SceneFileWriter.file(2, new byte[][] {SceneFileWriter.section(
                        SceneFileWriter.objects(SceneFileWriter.MATERIAL, material()), false)});
            case 20:  // an unknown object type
                w.add(23, object(0));
                return w.file();
            case 21:  // an object length past the end of its section
                w.addRaw(SceneFileWriter.MATERIAL, 1000, material().toByteArray());
                return w.file();
            case 22:  // an object longer than its fields
                w.add(SceneFileWriter.MATERIAL, material().u8(0));
                return w.file();
            case 23: {  // one shorter than its fields
                byte[] m = material().toByteArray();
                w.addRaw(SceneFileWriter.MATERIAL, m.length - 1, copy(m, m.length - 1));
                return w.file();
            }
            case 24:  // an empty object
                w.addRaw(SceneFileWriter.MATERIAL, 0, new byte[0]);
                return w.file();
            case 25:  // a reference to the object itself (not yet read)
                w.add(SceneFileWriter.APPEARANCE, appearance(0, 4));
                return w.file();
            case 26:  // a reference past every object
                w.add(SceneFileWriter.APPEARANCE, appearance(0, 1000));
                return w.file();
            case 27:  // a reference to the header
                w.add(SceneFileWriter.APPEARANCE, appearance(0, 1));
                return w.file();
            case 28:  // a reference to an object of the wrong class
                w.add(SceneFileWriter.APPEARANCE, appearance(2, 0));
                return w.file();
            case 29:  // a boolean that is 2
                w.add(SceneFileWriter.MATERIAL, object(1).rgb(0).rgba(0xFFFFFFFF).rgb(0).rgb(0).f32(0).u8(2));
                return w.file();
            case 30:  // enumerations out of range: fog mode
                w.add(SceneFileWriter.FOG, object(0).rgb(0).u8(82).f32(1).f32(2));
                return w.file();
            case 31:  // projection
                w.add(SceneFileWriter.CAMERA, object(0).noTransform().defaultNode().u8(51).floats(new float[] {60, 1, 1, 2}));
                return w.file();
            case 32:  // culling
                w.add(SceneFileWriter.POLYGON_MODE, object(0).u8(163).u8(PolygonMode.SHADE_SMOOTH)
                        .u8(PolygonMode.WINDING_CCW).bool(false).bool(false).bool(true));
                return w.file();
            case 33:  // light mode
                w.add(SceneFileWriter.LIGHT, object(0).noTransform().defaultNode().f32(1).f32(0).f32(0).rgb(0).u8(132)
                        .f32(1).f32(45).f32(0));
                return w.file();
            case 34: {  // texture blending
                int i = w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 2, 2, new byte[0], RGB_PIXELS));
                w.add(SceneFileWriter.TEXTURE_2D, object(0).noTransform().i32(i).rgb(0).u8(229).u8(Texture2D.WRAP_CLAMP)
                        .u8(Texture2D.WRAP_CLAMP).u8(Texture2D.FILTER_BASE_LEVEL).u8(Texture2D.FILTER_NEAREST));
                return w.file();
            }
            case 35:  // compositing blending
                w.add(SceneFileWriter.COMPOSITING_MODE, object(0).bool(true).bool(true).bool(true).bool(true).u8(69)
                        .u8(0).f32(0).f32(0));
                return w.file();
            case 36:  // background image mode
                w.add(SceneFileWriter.BACKGROUND, object(0).rgba(0).i32(0).u8(34).u8(Background.BORDER)
                        .i32(0).i32(0).i32(0).i32(0).bool(true).bool(true));
                return w.file();
            case 37:  // a vertex array of 3-byte components
                w.add(SceneFileWriter.VERTEX_ARRAY, object(0).u8(3).u8(3).u8(0).u16(1).raw(new byte[9]));
                return w.file();
            case 38:  // of an unknown encoding
                w.add(SceneFileWriter.VERTEX_ARRAY, object(0).u8(1).u8(3).u8(2).u16(1).raw(new byte[3]));
                return w.file();
            case 39:  // of no vertices
                w.add(SceneFileWriter.VERTEX_ARRAY, object(0).u8(1).u8(3).u8(0).u16(0));
                return w.file();
            case 40:  // an unknown index encoding
                w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(3).i32(0).refs(new int[] {3}));
                return w.file();
            case 41:  // explicit indices that do not fill the strips
                w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(129).i32(3).u8(0).u8(1).u8(2).refs(new int[] {4}));
                return w.file();
            case 42:  // a first index past the int range
                w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(0).i32(0x80000000).refs(new int[] {3}));
                return w.file();
            case 43:  // an unknown keyframe encoding
                w.add(SceneFileWriter.KEYFRAME_SEQUENCE, keyframes(KeyframeSequence.LINEAR, KeyframeSequence.CONSTANT, 3, 1, 1)
                        .i32(0).f32(0));
                return w.file();
            case 44:  // interpolation
                w.add(SceneFileWriter.KEYFRAME_SEQUENCE, keyframes(181, KeyframeSequence.CONSTANT, 0, 1, 1).i32(0).f32(0));
                return w.file();
            case 45:  // repeat mode
                w.add(SceneFileWriter.KEYFRAME_SEQUENCE, keyframes(KeyframeSequence.LINEAR, 194, 0, 1, 1).i32(0).f32(0));
                return w.file();
            case 46:  // a valid range past the keyframes
                w.add(SceneFileWriter.KEYFRAME_SEQUENCE, object(0).u8(KeyframeSequence.LINEAR).u8(KeyframeSequence.LOOP).u8(0)
                        .i32(1000).i32(0).i32(1).i32(1).i32(1).i32(0).f32(0));
                return w.file();
            case 47:  // a negative background crop
                w.add(SceneFileWriter.BACKGROUND, object(0).rgba(0).i32(0).u8(Background.BORDER).u8(Background.BORDER)
                        .i32(0).i32(0).i32(-1).i32(0).bool(true).bool(true));
                return w.file();
            case 48:  // two user parameters of one ID
                w.add(SceneFileWriter.MATERIAL, f().object3D(0, NONE, new int[] {5, 5}, new byte[][] {{1}, {2}})
                        .rgb(0).rgba(0xFFFFFFFF).rgb(0).rgb(0).f32(0).bool(false));
                return w.file();
            case 49: {  // a node with two parents
                int child = w.add(SceneFileWriter.GROUP, group(NONE));
                w.add(SceneFileWriter.GROUP, group(new int[] {child}));
                w.add(SceneFileWriter.GROUP, group(new int[] {child}));
                return w.file();
            }
            case 50:  // a World as a child
                w.add(SceneFileWriter.GROUP, group(new int[] {w.add(SceneFileWriter.WORLD, group(NONE).i32(0).i32(0))}));
                return w.file();
            case 51:  // pixels one byte short
                w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 2, 2, new byte[0], copy(RGB_PIXELS, 11)));
                return w.file();
            case 52:  // a palette that is no whole number of entries
                w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 2, 2, new byte[5], INDICES));
                return w.file();
            case 53:  // more indices than pixels
                w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 2, 2, new byte[6], new byte[5]));
                return w.file();
            case 54:  // an image format out of range
                w.add(SceneFileWriter.IMAGE_2D, image(101, 1, 1, new byte[0], new byte[1]));
                return w.file();
            case 55:  // counts that no file can back: children
                w.add(SceneFileWriter.GROUP, object(0).noTransform().defaultNode().i32(-1));
                return w.file();
            case 56:  // a byte array's length
                w.add(SceneFileWriter.MATERIAL, object(0).i32(1).i32(5).i32(0x7FFFFFFF));
                return w.file();
            case 57:  // user parameters
                w.add(SceneFileWriter.MATERIAL, f().i32(0).refs(NONE).i32(-1));
                return w.file();
            case 58:  // keyframes x components past the int range
                w.add(SceneFileWriter.KEYFRAME_SEQUENCE, keyframes(KeyframeSequence.LINEAR, KeyframeSequence.CONSTANT, 0, 0x10000,
                        0x10001).i32(0).f32(0));
                return w.file();
            case 59:  // texture coordinate arrays
                w.add(SceneFileWriter.VERTEX_BUFFER, object(0).rgba(0).i32(0).floats(new float[3]).f32(1).i32(0).i32(0)
                        .i32(0x10000000));
                return w.file();
            case 60:  // a relative external reference in data without a name
                w = base(false);
                SceneFileWriter r = new SceneFileWriter(false);
                r.external("tex.png");
                r.add(SceneFileWriter.MATERIAL, material());
                return r.file();
            case 61: {  // an external reference that is no UTF-8
                SceneFileWriter x = new SceneFileWriter(false);
                x.externalRaw(f().u8(0x2F).u8(0xC3).u8(0x28).u8(0));
                x.add(SceneFileWriter.MATERIAL, material());
                return x.file();
            }
            case 62: {  // one in overlong UTF-8 ("/" as two bytes)
                SceneFileWriter x = new SceneFileWriter(false);
                x.externalRaw(f().u8(0xC0).u8(0xAF).u8(0x61).u8(0));
                return x.file();
            }
            case 63: {  // one without its terminator
                SceneFileWriter x = new SceneFileWriter(false);
                x.externalRaw(f().u8(0x2F).u8(0x61));
                return x.file();
            }
            case 64: {  // the external-references flag with an empty section of them
                SceneFileWriter x = new SceneFileWriter(false);
                x.external("/a.m3g");
                byte[] e = x.file();
                int at = SceneFileWriter.sectionStart(e, 1);
                byte[] empty = SceneFileWriter.section(new byte[0], false);
                byte[] out = new byte[at + empty.length];
                System.arraycopy(e, 0, out, 0, at);
                System.arraycopy(empty, 0, out, at, empty.length);
                SceneFileWriter.putInt(out, FILE_SIZE, out.length);
                SceneFileWriter.resum(out, 0);
                return out;
            }
            case 65:  // a track on a property its object has not (morph weights of a group)
                w.add(SceneFileWriter.GROUP, f().object3D(0, new int[] {track(w, AnimationTrack.MORPH_WEIGHTS, 1)}, NONE,
                        NO_VALUES).noTransform().defaultNode().refs(NONE));
                return w.file();
            case 66:  // a property out of range
                track(w, 277, 1);
                return w.file();
            case 67:  // a sequence of the wrong width for the property
                track(w, AnimationTrack.TRANSLATION, 1);
                return w.file();
            case 68: {  // one track twice in an object's list
                int t = track(w, AnimationTrack.ALPHA, 1);
                w.add(SceneFileWriter.GROUP, f().object3D(0, new int[] {t, t}, NONE, NO_VALUES).noTransform()
                        .defaultNode().refs(NONE));
                return w.file();
            }
            case 69:  // a track without a sequence
                w.add(SceneFileWriter.ANIMATION_TRACK, object(0).i32(0).i32(0).i32(AnimationTrack.ALPHA));
                return w.file();
            case 70: {  // a texture whose image is no power of two
                int i = w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 3, 1, new byte[0], new byte[9]));
                w.add(SceneFileWriter.TEXTURE_2D, object(0).noTransform().i32(i).rgb(0).u8(Texture2D.FUNC_REPLACE)
                        .u8(Texture2D.WRAP_CLAMP).u8(Texture2D.WRAP_CLAMP).u8(Texture2D.FILTER_BASE_LEVEL)
                        .u8(Texture2D.FILTER_NEAREST));
                return w.file();
            }
            case 71: {  // a mesh without submeshes
                int v = triangle(w);
                w.add(SceneFileWriter.MESH, object(0).noTransform().defaultNode().i32(v).i32(0));
                return w.file();
            }
            case 72: {  // a mesh without vertices
                int v = triangle(w);
                w.add(SceneFileWriter.MESH, mesh(0, v + 1));
                return w.file();
            }
            case 73: {  // a skinned mesh without skeleton
                int v = triangle(w);
                w.add(SceneFileWriter.SKINNED_MESH, mesh(v, v + 1).i32(0).i32(0));
                return w.file();
            }
            case 74: {  // a skeleton that has a parent already
                int v = triangle(w);
                int skeleton = w.add(SceneFileWriter.GROUP, group(NONE));
                w.add(SceneFileWriter.GROUP, group(new int[] {skeleton}));
                w.add(SceneFileWriter.SKINNED_MESH, mesh(v, v + 1).i32(skeleton).i32(0));
                return w.file();
            }
            case 75: {  // a bone outside the skeleton
                int v = triangle(w);
                int skeleton = w.add(SceneFileWriter.GROUP, group(NONE));
                int stranger = w.add(SceneFileWriter.GROUP, group(NONE));
                w.add(SceneFileWriter.SKINNED_MESH, mesh(v, v + 1).i32(skeleton).i32(1).i32(stranger).i32(0).i32(1).i32(1));
                return w.file();
            }
            case 76: {  // a binding of weight 0
                int v = triangle(w);
                int skeleton = w.add(SceneFileWriter.GROUP, group(NONE));
                w.add(SceneFileWriter.SKINNED_MESH, mesh(v, v + 1).i32(skeleton).i32(1).i32(skeleton).i32(0).i32(1).i32(0));
                return w.file();
            }
            case 77: {  // a morphing mesh without targets
                int v = triangle(w);
                w.add(SceneFileWriter.MORPHING_MESH, mesh(v, v + 1).i32(0));
                return w.file();
            }
            case 78:  // a sprite without image
                w.add(SceneFileWriter.SPRITE_3D, object(0).noTransform().defaultNode().i32(0).i32(0).bool(true)
                        .i32(0).i32(0).i32(1).i32(1));
                return w.file();
            case 79: {  // a sprite crop wider than any sprite may be
                int i = w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 2, 2, new byte[0], RGB_PIXELS));
                w.add(SceneFileWriter.SPRITE_3D, object(0).noTransform().defaultNode().i32(i).i32(0).bool(true)
                        .i32(0).i32(0).i32(100000).i32(1));
                return w.file();
            }
            case 80: {  // a world whose active camera is a light
                int l = w.add(SceneFileWriter.LIGHT, object(0).noTransform().defaultNode().f32(1).f32(0).f32(0).rgb(0)
                        .u8(Light.OMNI).f32(1).f32(45).f32(0));
                w.add(SceneFileWriter.WORLD, group(NONE).i32(l).i32(0));
                return w.file();
            }
            case 81:  // three texture units
                w.add(SceneFileWriter.APPEARANCE, object(0).u8(0).i32(0).i32(0).i32(0).i32(0).refs(new int[] {0, 0, 0}));
                return w.file();
            case 82:  // an alignment target out of range
                w.add(SceneFileWriter.GROUP, object(0).noTransform().bool(true).bool(true).u8(255).i32(-1).bool(true)
                        .u8(150).u8(Node.NONE).i32(0).i32(0).refs(NONE));
                return w.file();
            case 83:  // a node transformation whose bottom row is not (0 0 0 1)
                w.add(SceneFileWriter.GROUP, object(0).bool(false).bool(true).floats(GENERIC).defaultNode().refs(NONE));
                return w.file();
            case 84:  // an orientation of a non-zero angle about no axis
                w.add(SceneFileWriter.GROUP, object(0).components(new float[3], new float[] {1, 1, 1}, 30, new float[3])
                        .bool(false).defaultNode().refs(NONE));
                return w.file();
            case 85:  // a header section without the header
                return SceneFileWriter.file(0, new byte[][] {SceneFileWriter.section(
                        SceneFileWriter.objects(SceneFileWriter.MATERIAL, material()), false)});
            case 86:  // groups nested one deeper than a scene may nest
                return nested(SceneReader.MAX_DEPTH + 1, false);
            case 87:  // a skinned mesh whose skeleton is nested as deep as a scene may nest
                return nested(SceneReader.MAX_DEPTH, true);
            case 88:  // cut after its header section: the scene section is missing
                return copy(file, scene);
            case 89:  // a mutable image larger than memory can hold, in a few bytes
                w.add(SceneFileWriter.IMAGE_2D, object(0).u8(Image2D.RGBA).bool(true).i32(32767).i32(32767));
                return w.file();
            default:
                return compressedCase(k - 89);
        }
    }

    // Groups nested n deep (the innermost a leaf), optionally as the skeleton of a skinned mesh.
    private static byte[] nested(int n, boolean skinned) throws IOException {
        SceneFileWriter w = new SceneFileWriter(false);
        int inner = w.add(SceneFileWriter.GROUP, group(NONE));
        for (int i = 1; i < n; i++) {
            inner = w.add(SceneFileWriter.GROUP, group(new int[] {inner}));
        }
        if (skinned) {
            int v = triangle(w);
            w.add(SceneFileWriter.SKINNED_MESH, mesh(v, v + 1).i32(inner).i32(0));
        }
        return w.file();
    }

    // The compressed sections of the table.
    private static byte[] compressedCase(int k) throws IOException {
        byte[] objects = SceneFileWriter.objects(SceneFileWriter.MATERIAL, material());
        byte[] z = SceneFileWriter.zlib(objects);
        switch (k) {
            case 1: {  // a changed byte inside the deflate data (the section's checksum made right)
                z[4] ^= 0x55;
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length, z)});
            }
            case 2:  // a stream that holds more than the declared length
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length - 1, z)});
            case 3:  // less
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length + 1, z)});
            case 4:  // a stream cut short
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length, copy(z, z.length - 6))});
            case 5:  // a declared length past any array
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, -1, z)});
            case 6: {  // a wrong Adler-32 at the end of the zlib stream
                z[z.length - 1] ^= 1;
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length, z)});
            }
            case 7:  // no zlib stream at all
                return SceneFileWriter.file(1, new byte[][] {SceneFileWriter.section(1, objects.length, objects)});
            case 8: {  // a compressed file cut inside its section
                byte[] file = base(true).file();
                return copy(file, file.length - 3);
            }
            default:
                return null;
        }
    }

    // Every malformed file is refused with IOException (a valid one is not); the result is the
    // first case that was not, plus 1000 when something else was thrown.
    // A file whose header declares a few bytes more than the file holds, fewer than any section
    // takes (as published files do, 27,420 for 27,417), its sections whole and checksummed: it
    // loads to the end of its data, uncompressed and compressed, read from an array as it is or
    // inside a larger array with bytes after it.
    public static int headerTotalOffByLessThanASection() throws IOException {
        int[] over = {1, 3, SECTION_OVERHEAD - 1};
        for (int c = 0; c < 2; c++) {
            for (int i = 0; i < over.length; i++) {
                byte[] file = base(c == 1).file();
                SceneFileWriter.putInt(file, FILE_SIZE, file.length + over[i]);
                SceneFileWriter.resum(file, 0);
                int failure = 1 + 10 * c + 2 * i;
                if (!isBaseScene(Loader.load(file, 0))) {
                    return failure;
                }
                // The header's total reaches past the file into the bytes after it: those are the
                // file's then, and a section cannot begin there.
                byte[] inside = new byte[5 + file.length + over[i]];
                System.arraycopy(file, 0, inside, 5, file.length);
                try {
                    Loader.load(inside, 5);
                    return failure + 1;
                } catch (IOException e) {
                }
            }
        }
        return 0;
    }

    // What base() holds: one root, an Appearance with a Material.
    private static boolean isBaseScene(Object3D[] roots) {
        return roots.length == 1 && roots[0] instanceof Appearance && ((Appearance) roots[0]).getMaterial() != null;
    }

    public static int malformedFiles() throws IOException {
        Loader.load(base(false).file(), 0);
        Loader.load(base(true).file(), 0);
        // The arguments are checked before any data is looked at.
        try {
            Loader.load((byte[]) null, 0);
            return 900;
        } catch (NullPointerException e) {
        }
        try {
            Loader.load((String) null);
            return 901;
        } catch (NullPointerException e) {
        }
        byte[] file = base(false).file();
        // A file inside a larger array: from its offset up to the size its header declares.
        byte[] inside = new byte[7 + file.length + 3];
        System.arraycopy(file, 0, inside, 7, file.length);
        inside[inside.length - 1] = (byte) 0xAB;
        if (Loader.load(inside, 7).length != 1) {
            return 905;
        }
        // Scenes nest as deep as the limit.
        if (Loader.load(nested(SceneReader.MAX_DEPTH, false), 0).length != 1) {
            return 906;
        }
        int[] offsets = {-1, file.length, Integer.MIN_VALUE};
        for (int i = 0; i < offsets.length; i++) {
            try {
                Loader.load(file, offsets[i]);
                return 902 + i;
            } catch (IndexOutOfBoundsException e) {
            }
        }
        for (int k = 1;; k++) {
            byte[] bad = malformed(k);
            if (bad == null) {
                return 0;
            }
            try {
                Loader.load(bad, 0);
                return k;
            } catch (IOException e) {
                // refused, as it must be
            } catch (Throwable t) {
                return 1000 + k;
            }
        }
    }

    // ---- A world loaded and the same world built --------------------------------------------------

    // A textured, lit quad that morphs (its top edge rises) inside a group that moves down; a bar
    // of vertex colours skinned to two bones, the upper one turning; a camera, a directional light
    // and a background; one controller for the four tracks.
    static final short[] QUAD = {-2, -1, 0, 0, -1, 0, -2, 1, 0, 0, 1, 0};
    static final short[] RAISED = {-2, -1, 0, 0, -1, 0, -2, 2, 0, 0, 2, 0};
    static final byte[] QUAD_NORMALS = {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127};
    static final short[] BAR = {1, -1, 0, 2, -1, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0, 2, 1, 0};
    static final byte[] BAR_COLORS = {-1, 0, 0, -1, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, -1, 0, 0, -1};
    static final byte[] CHECKER = new byte[4 * 4 * 3];
    static final float[] TURNED = {0, 0, 0.38268343f, 0.92387953f};  // 45 degrees about z

    static {
        for (int i = 0; i < 16; i++) {
            byte v = (byte) (((i >> 2) + i) % 2 == 0 ? 0xF0 : 0x30);
            CHECKER[3 * i] = v;
            CHECKER[3 * i + 1] = (byte) (0xFF - v);
            CHECKER[3 * i + 2] = (byte) 0x80;
        }
    }

    private static VertexArray shortArray(short[] values, int components) {
        VertexArray a = new VertexArray(values.length / components, components, 2);
        a.set(0, values.length / components, values);
        return a;
    }

    private static VertexArray byteArray(byte[] values, int components) {
        VertexArray a = new VertexArray(values.length / components, components, 1);
        a.set(0, values.length / components, values);
        return a;
    }

    private static KeyframeSequence curve(int interpolation, float[] first, float[] last) {
        KeyframeSequence k = new KeyframeSequence(2, first.length, interpolation);
        k.setKeyframe(0, 0, first);
        k.setKeyframe(1, 1000, last);
        k.setDuration(1000);
        return k;
    }

    static World builtWorld() {
        AnimationController controller = new AnimationController();
        AnimationTrack weights = new AnimationTrack(curve(KeyframeSequence.LINEAR, new float[] {0}, new float[] {1}),
                AnimationTrack.MORPH_WEIGHTS);
        AnimationTrack move = new AnimationTrack(curve(KeyframeSequence.LINEAR, new float[3], new float[] {0, -0.5f, 0}),
                AnimationTrack.TRANSLATION);
        AnimationTrack turn = new AnimationTrack(curve(KeyframeSequence.SLERP, new float[] {0, 0, 0, 1}, TURNED),
                AnimationTrack.ORIENTATION);
        weights.setController(controller);
        move.setController(controller);
        turn.setController(controller);

        Camera camera = new Camera();
        camera.setPerspective(60, 4 / 3.0f, 1, 50);
        camera.setTranslation(0, 0, 10);
        Light light = new Light();
        light.setMode(Light.DIRECTIONAL);
        Background background = new Background();
        background.setColor(0xFF202040);

        VertexBuffer quad = new VertexBuffer();
        quad.setPositions(shortArray(QUAD, 3), 1, null);
        quad.setNormals(byteArray(QUAD_NORMALS, 3));
        quad.setTexCoords(0, shortArray(TEXCOORDS, 2), 1, null);
        VertexBuffer raised = new VertexBuffer();
        raised.setPositions(shortArray(RAISED, 3), 1, null);
        Material material = new Material();
        material.setColor(Material.DIFFUSE, 0xFFFFFFFF);
        Appearance textured = new Appearance();
        textured.setMaterial(material);
        textured.setTexture(0, new Texture2D(new Image2D(Image2D.RGB, 4, 4, CHECKER)));
        MorphingMesh morphing = new MorphingMesh(quad, new VertexBuffer[] {raised}, new TriangleStripArray(0, new int[] {4}),
                textured);
        morphing.addAnimationTrack(weights);
        Group moving = new Group();
        moving.addAnimationTrack(move);
        moving.addChild(morphing);

        VertexBuffer bar = new VertexBuffer();
        bar.setPositions(shortArray(BAR, 3), 1, null);
        bar.setColors(byteArray(BAR_COLORS, 3));
        Group upper = new Group();
        upper.setTranslation(1.5f, 0, 0);
        upper.addAnimationTrack(turn);
        Group lower = new Group();
        lower.addChild(upper);
        Group skeleton = new Group();
        skeleton.addChild(lower);
        SkinnedMesh skinned = new SkinnedMesh(bar, new TriangleStripArray(0, new int[] {6}), new Appearance(), skeleton);
        skinned.addTransform(lower, 1, 0, 4);
        skinned.addTransform(upper, 3, 2, 4);

        World world = new World();
        world.addChild(camera);
        world.addChild(light);
        world.addChild(moving);
        world.addChild(skinned);
        world.setActiveCamera(camera);
        world.setBackground(background);
        return world;
    }

    private static int sequence(SceneFileWriter w, int interpolation, float[] first, float[] last) {
        return w.add(SceneFileWriter.KEYFRAME_SEQUENCE, object(0).u8(interpolation).u8(KeyframeSequence.CONSTANT).u8(0)
                .i32(1000).i32(0).i32(1).i32(first.length).i32(2).i32(0).floats(first).i32(1000).floats(last));
    }

    private static SceneFileWriter.Fields animated(int track) {
        return f().object3D(0, new int[] {track}, NONE, NO_VALUES);
    }

    private static SceneFileWriter.Fields translated(SceneFileWriter.Fields out, float x, float y, float z) {
        return out.components(new float[] {x, y, z}, new float[] {1, 1, 1}, 0, new float[3]).bool(false);
    }

    private static int shortArray(SceneFileWriter w, short[] values, int components) {
        return w.add(SceneFileWriter.VERTEX_ARRAY,
                shorts(object(0).u8(2).u8(components).u8(0).u16(values.length / components), values));
    }

    private static int byteArray(SceneFileWriter w, byte[] values, int components) {
        return w.add(SceneFileWriter.VERTEX_ARRAY,
                object(0).u8(1).u8(components).u8(0).u16(values.length / components).raw(values));
    }

    // The same world as a file.
    static byte[] worldFile(boolean compressed) throws IOException {
        return worldFile(compressed, null);
    }

    // With a texture URI, the texture's image is that external reference, not an object of the
    // file.
    static byte[] worldFile(boolean compressed, String textureUri) throws IOException {
        SceneFileWriter w = new SceneFileWriter(compressed);
        int external = textureUri == null ? 0 : w.external(textureUri);
        int controller = w.add(SceneFileWriter.ANIMATION_CONTROLLER, object(0).f32(1).f32(1).i32(0).i32(0).f32(0).i32(0));
        int weights = w.add(SceneFileWriter.ANIMATION_TRACK, object(0)
                .i32(sequence(w, KeyframeSequence.LINEAR, new float[] {0}, new float[] {1})).i32(controller)
                .i32(AnimationTrack.MORPH_WEIGHTS));
        int move = w.add(SceneFileWriter.ANIMATION_TRACK, object(0)
                .i32(sequence(w, KeyframeSequence.LINEAR, new float[3], new float[] {0, -0.5f, 0})).i32(controller)
                .i32(AnimationTrack.TRANSLATION));
        int turn = w.add(SceneFileWriter.ANIMATION_TRACK, object(0)
                .i32(sequence(w, KeyframeSequence.SLERP, new float[] {0, 0, 0, 1}, TURNED)).i32(controller)
                .i32(AnimationTrack.ORIENTATION));

        int camera = w.add(SceneFileWriter.CAMERA, translated(object(0), 0, 0, 10).defaultNode()
                .u8(Camera.PERSPECTIVE).f32(60).f32(4 / 3.0f).f32(1).f32(50));
        int light = w.add(SceneFileWriter.LIGHT, object(0).noTransform().defaultNode().f32(1).f32(0).f32(0).rgb(0xFFFFFF)
                .u8(Light.DIRECTIONAL).f32(1).f32(45).f32(0));
        int background = w.add(SceneFileWriter.BACKGROUND, object(0).rgba(0xFF202040).i32(0).u8(Background.BORDER)
                .u8(Background.BORDER).i32(0).i32(0).i32(0).i32(0).bool(true).bool(true));

        int quad = w.add(SceneFileWriter.VERTEX_BUFFER, object(0).rgba(0xFFFFFFFF).i32(shortArray(w, QUAD, 3))
                .floats(new float[3]).f32(1).i32(byteArray(w, QUAD_NORMALS, 3)).i32(0).i32(1).i32(shortArray(w, TEXCOORDS, 2))
                .floats(new float[3]).f32(1));
        int raised = w.add(SceneFileWriter.VERTEX_BUFFER, vertexBuffer(shortArray(w, RAISED, 3)));
        int material = w.add(SceneFileWriter.MATERIAL, object(0).rgb(0x333333).rgba(0xFFFFFFFF).rgb(0).rgb(0).f32(0)
                .bool(false));
        int image = external != 0 ? external : w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 4, 4, new byte[0], CHECKER));
        int texture = w.add(SceneFileWriter.TEXTURE_2D, object(0).noTransform().i32(image).rgb(0).u8(Texture2D.FUNC_MODULATE)
                .u8(Texture2D.WRAP_REPEAT).u8(Texture2D.WRAP_REPEAT).u8(Texture2D.FILTER_BASE_LEVEL)
                .u8(Texture2D.FILTER_NEAREST));
        int textured = w.add(SceneFileWriter.APPEARANCE, object(0).u8(0).i32(0).i32(0).i32(0).i32(material)
                .refs(new int[] {texture}));
        int quadStrip = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(0).i32(0).refs(new int[] {4}));
        int morphing = w.add(SceneFileWriter.MORPHING_MESH, animated(weights).noTransform().defaultNode()
                .i32(quad).i32(1).i32(quadStrip).i32(textured).i32(1).i32(raised).f32(0));
        int moving = w.add(SceneFileWriter.GROUP, animated(move).noTransform().defaultNode().refs(new int[] {morphing}));

        w.section();
        int bar = w.add(SceneFileWriter.VERTEX_BUFFER, object(0).rgba(0xFFFFFFFF).i32(shortArray(w, BAR, 3))
                .floats(new float[3]).f32(1).i32(0).i32(byteArray(w, BAR_COLORS, 3)).i32(0));
        int upper = w.add(SceneFileWriter.GROUP, translated(animated(turn), 1.5f, 0, 0).defaultNode().refs(NONE));
        int lower = w.add(SceneFileWriter.GROUP, object(0).noTransform().defaultNode().refs(new int[] {upper}));
        int skeleton = w.add(SceneFileWriter.GROUP, object(0).noTransform().defaultNode().refs(new int[] {lower}));
        int barStrip = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, object(0).u8(0).i32(0).refs(new int[] {6}));
        int plain = w.add(SceneFileWriter.APPEARANCE, object(0).u8(0).i32(0).i32(0).i32(0).i32(0).refs(NONE));
        int skinned = w.add(SceneFileWriter.SKINNED_MESH, object(0).noTransform().defaultNode().i32(bar).i32(1).i32(barStrip)
                .i32(plain).i32(skeleton).i32(2).i32(lower).i32(0).i32(4).i32(1).i32(upper).i32(2).i32(4).i32(3));
        w.add(SceneFileWriter.WORLD, object(0).noTransform().defaultNode().refs(new int[] {camera, light, moving, skinned})
                .i32(camera).i32(background));
        return w.file();
    }

    private static int[] render(World world, int time) {
        javax.microedition.lcdui.Image image = javax.microedition.lcdui.Image.createImage(80, 60);
        Graphics3D g3d = Graphics3D.getInstance();
        world.animate(time);
        g3d.bindTarget(image.getGraphics());
        try {
            g3d.render(world);
        } finally {
            g3d.releaseTarget();
        }
        int[] pixels = new int[80 * 60];
        image.getRGB(pixels, 0, 80, 0, 0, 80, 60);
        return pixels;
    }

    private static int colours(int[] pixels) {
        Hashtable seen = new Hashtable();
        for (int i = 0; i < pixels.length; i++) {
            seen.put(new Integer(pixels[i]), seen);
        }
        return seen.size();
    }

    // The loaded world (compressed and not) draws every pixel as the built one does, at three
    // times of its animation; the frames show the scene and differ as it animates.
    public static int loadedWorldRendersAsBuilt() throws IOException {
        try {
            World built = builtWorld();
            World plain = (World) Loader.load(worldFile(false), 0)[0];
            World packed = (World) Loader.load(worldFile(true), 0)[0];
            int[] times = {0, 400, 1000};
            int[] first = null;
            for (int t = 0; t < times.length; t++) {
                int[] expected = render(built, times[t]);
                int[] a = render(plain, times[t]);
                int[] b = render(packed, times[t]);
                for (int i = 0; i < expected.length; i++) {
                    if (a[i] != expected[i]) {
                        return 10 + t;
                    }
                    if (b[i] != expected[i]) {
                        return 20 + t;
                    }
                }
                if (colours(expected) < 8) {
                    return 30 + t;
                }
                if (first == null) {
                    first = expected;
                } else if (sameInts(first, expected)) {
                    return 40 + t;
                }
            }
            return 0;
        } finally {
            if (Graphics3D.s_instance != null) {
                Graphics3D.s_instance.finalize();
                Graphics3D.s_instance = null;
            }
            Graphics3D.tmpTrans = null;
        }
    }

    private static boolean sameInts(int[] a, int[] b) {
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

    // ---- The tools' files -----------------------------------------------------------------------

    // The resources of the scene demo suite (tests/m3g/scene_suite): resource k's name and bytes,
    // or null after the last. The scene is the World whose pixels the tests compare, its texture's
    // image a PNG beside it; the other files refer to each other in a loop, to a resource the
    // suite lacks, and to the PNG by a name with a ".." part.
    public static Object[] suiteFile(int k) throws IOException {
        String folder = "vorn/scene/";
        // Each file that refers elsewhere: its name, then the reference it holds.
        String[] referring = {
            "loopA.m3g", "loopB.m3g",
            "loopB.m3g", "loopA.m3g",
            "broken.m3g", "images/none.png",
            "up.m3g", "../scene/images/checker.png",
        };
        if (k == 0) {
            return new Object[] {folder.concat("scene.m3g"), worldFile(true, "images/checker.png")};
        }
        if (k == 1) {
            return new Object[] {folder.concat("images/checker.png"), SceneFileWriter.png(4, 4, CHECKER)};
        }
        int at = 2 * (k - 2);
        if (at >= referring.length) {
            return null;
        }
        SceneFileWriter w = new SceneFileWriter(false);
        w.external(referring[at + 1]);
        w.add(SceneFileWriter.MATERIAL, material());
        return new Object[] {folder.concat(referring[at]), w.file()};
    }

    // Seed k of the loader's fuzz target (null after the last): its flags byte (3: the target
    // makes each section's checksum and the file size right after mutating), then a file.
    public static byte[] seed(int k) throws IOException {
        byte[] file;
        switch (k) {
            case 0:
                file = everyClass(false);
                break;
            case 1:
                file = everyClass(true);
                break;
            case 2:
                file = worldFile(false);
                break;
            case 3:
                file = worldFile(true);
                break;
            case 4:
                file = base(false).file();
                break;
            case 5: {
                SceneFileWriter w = new SceneFileWriter(false);
                w.external("/scene.m3g");
                w.add(SceneFileWriter.MATERIAL, material());
                file = w.file();
                break;
            }
            default:
                return null;
        }
        byte[] seed = new byte[file.length + 1];
        seed[0] = 3;
        System.arraycopy(file, 0, seed, 1, file.length);
        return seed;
    }

    // ---- Names and images -----------------------------------------------------------------------

    // (reference, name of the file holding it, the name it resolves to; null: refused).
    private static final String[][] NAMES = {
        {"http://host/a.png", "/scene/s.m3g", "http://host/a.png"},
        {"t.png", "/scene/s.m3g", "/scene/t.png"},
        {"/t.png", "/scene/s.m3g", "/t.png"},
        {"../t.png", "/a/b/s.m3g", "/a/t.png"},
        {"./t.png", "/s.m3g", "/t.png"},
        {"../../../t.png", "/a/s.m3g", "/t.png"},
        {"d/./e/../t.png", "/s.m3g", "/d/t.png"},
        {"t.png", "http://host/d/s.m3g", "http://host/d/t.png"},
        {"/t.png", "http://host/d/s.m3g", "http://host/t.png"},
        {"t.png", "http://host", "http://host/t.png"},
        {"../t.png", "file:///card/a/s.m3g", "file:///card/t.png"},
        {"t.png", "socket://127.0.0.1:5000", "socket://127.0.0.1:5000/t.png"},
        {"/t.png", null, "/t.png"},
        {"file:///t.png", null, "file:///t.png"},
        {"t.png", null, null},
        {"../t.png", null, null},
    };

    public static int referenceNames() {
        for (int i = 0; i < NAMES.length; i++) {
            String[] row = NAMES[i];
            try {
                String name = Loader.resolve(row[0], row[1]);
                if (row[2] == null || !name.equals(row[2])) {
                    return i + 1;
                }
            } catch (IOException e) {
                if (row[2] != null) {
                    return i + 1;
                }
            }
        }
        return 0;
    }

    // Loads data[offset..] as an image: format << 20 | width << 10 | height, or -1 when refused
    // with IOException (-2 when the result is anything but one immutable Image2D).
    public static int loadImage(byte[] data, int offset) {
        try {
            Object3D[] o = Loader.load(data, offset);
            if (o.length != 1 || !(o[0] instanceof Image2D) || ((Image2D) o[0]).isMutable()) {
                return -2;
            }
            Image2D image = (Image2D) o[0];
            return image.getFormat() << 20 | image.getWidth() << 10 | image.getHeight();
        } catch (IOException e) {
            return -1;
        }
    }

    // Sections larger than the inflater's pieces and than the loader's first output block: an
    // image of 192 KB, as a compressed and as an uncompressed section, stored as built.
    public static int largeSections() throws IOException {
        byte[] pixels = new byte[256 * 256 * 3];
        for (int i = 0; i < pixels.length; i++) {
            pixels[i] = (byte) (i * i >> 7);
        }
        Image2D built = new Image2D(Image2D.RGB, 256, 256, pixels);
        for (int c = 0; c < 2; c++) {
            SceneFileWriter w = new SceneFileWriter(c == 1);
            w.add(SceneFileWriter.IMAGE_2D, image(Image2D.RGB, 256, 256, new byte[0], pixels));
            Image2D loaded = (Image2D) Loader.load(w.file(), 0)[0];
            byte[] x = new byte[256 * 256 * 2];
            byte[] y = new byte[x.length];
            if (M3gTestSupport.storedPixels(loaded, x) != x.length || M3gTestSupport.storedPixels(built, y) != x.length
                    || !sameBytes(x, y)) {
                return 1 + c;
            }
        }
        return 0;
    }

    private static boolean sameStorage(Image2D a, Image2D b) {
        byte[] x = new byte[256 * 4 + 64];
        byte[] y = new byte[x.length];
        int n = M3gTestSupport.storedPixels(a, x);
        return n == M3gTestSupport.storedPixels(b, y) && sameBytes(x, y);
    }

    private static boolean sameStrips(TriangleStripArray a, TriangleStripArray b) {
        if (a.getIndexCount() != b.getIndexCount()) {
            return false;
        }
        int[] x = new int[a.getIndexCount()];
        int[] y = new int[x.length];
        a.getIndices(x);
        b.getIndices(y);
        for (int i = 0; i < x.length; i++) {
            if (x[i] != y[i]) {
                return false;
            }
        }
        return true;
    }

    private static boolean sameBytes(byte[] a, byte[] b) {
        if (a == null || a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

    private static boolean sameShorts(short[] a, short[] b) {
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return a.length == b.length;
    }
}
