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
        byte[][] values = {{'a', 'b', 'c'}, {}};
        int group = w.add(SceneFileWriter.GROUP, f().object3D(140, new int[] {track}, new int[] {7, 9}, values)
                .bool(false).bool(true).floats(AFFINE)
                .bool(true).bool(true).u8(255).i32(-1).bool(true).u8(Node.ORIGIN).u8(Node.NONE).i32(perspective).i32(0)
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
        int[] rootIDs = {103, 104, 107, 108, 114, 124, 127, 141};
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
                && group.getAlignmentTarget(Node.Y_AXIS) == Node.NONE);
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
