package javax.microedition.m3g;

import java.io.IOException;

// The loader benchmark's scene (bench_loader.cpp): a World of lit, textured meshes of a few hundred
// vertices each, with an animated orientation per mesh; as a file (written by SceneFileWriter) and
// built by API calls, the reference the loader is timed against.
public class M3gLoaderBench {
    static final int MESHES = 24;
    static final int SIDE = 16;  // vertices per side of each mesh's grid
    static final int KEYFRAMES = 32;

    private static short[] positions(int m) {
        short[] p = new short[SIDE * SIDE * 3];
        for (int i = 0; i < SIDE * SIDE; i++) {
            p[3 * i] = (short) (i % SIDE * 64 + m);
            p[3 * i + 1] = (short) (i / SIDE * 64 - m);
            p[3 * i + 2] = (short) ((i * 37 + m) % 101);
        }
        return p;
    }

    private static short[] texCoords() {
        short[] t = new short[SIDE * SIDE * 2];
        for (int i = 0; i < SIDE * SIDE; i++) {
            t[2 * i] = (short) (i % SIDE * 16);
            t[2 * i + 1] = (short) (i / SIDE * 16);
        }
        return t;
    }

    private static byte[] normals() {
        byte[] n = new byte[SIDE * SIDE * 3];
        for (int i = 0; i < SIDE * SIDE; i++) {
            n[3 * i + 2] = 127;
        }
        return n;
    }

    // One strip per row of quads.
    private static int[] indices() {
        int[] x = new int[(SIDE - 1) * SIDE * 2];
        int k = 0;
        for (int row = 0; row < SIDE - 1; row++) {
            for (int col = 0; col < SIDE; col++) {
                x[k++] = row * SIDE + col;
                x[k++] = (row + 1) * SIDE + col;
            }
        }
        return x;
    }

    private static int[] stripLengths() {
        int[] s = new int[SIDE - 1];
        for (int i = 0; i < s.length; i++) {
            s[i] = 2 * SIDE;
        }
        return s;
    }

    private static float[] key(int i) {
        double a = i * Math.PI / KEYFRAMES;
        return new float[] {0, (float) Math.sin(a), 0, (float) Math.cos(a)};
    }

    private static byte[] pixels() {
        byte[] p = new byte[64 * 64 * 3];
        for (int i = 0; i < p.length; i++) {
            p[i] = (byte) (i * 7);
        }
        return p;
    }

    public static Object3D build() {
        World world = new World();
        Camera camera = new Camera();
        camera.setPerspective(60, 1, 1, 1000);
        world.addChild(camera);
        world.setActiveCamera(camera);
        Appearance look = new Appearance();
        look.setMaterial(new Material());
        look.setTexture(0, new Texture2D(new Image2D(Image2D.RGB, 64, 64, pixels())));
        AnimationController controller = new AnimationController();
        int[] indices = indices();
        for (int m = 0; m < MESHES; m++) {
            VertexArray p = new VertexArray(SIDE * SIDE, 3, 2);
            p.set(0, SIDE * SIDE, positions(m));
            VertexArray n = new VertexArray(SIDE * SIDE, 3, 1);
            n.set(0, SIDE * SIDE, normals());
            VertexArray t = new VertexArray(SIDE * SIDE, 2, 2);
            t.set(0, SIDE * SIDE, texCoords());
            VertexBuffer vb = new VertexBuffer();
            vb.setPositions(p, 0.01f, null);
            vb.setNormals(n);
            vb.setTexCoords(0, t, 1 / 256.0f, null);
            Mesh mesh = new Mesh(vb, new TriangleStripArray(indices, stripLengths()), look);
            KeyframeSequence k = new KeyframeSequence(KEYFRAMES, 4, KeyframeSequence.SLERP);
            for (int i = 0; i < KEYFRAMES; i++) {
                k.setKeyframe(i, i * 100, key(i));
            }
            k.setDuration(KEYFRAMES * 100);
            AnimationTrack track = new AnimationTrack(k, AnimationTrack.ORIENTATION);
            track.setController(controller);
            mesh.addAnimationTrack(track);
            world.addChild(mesh);
        }
        return world;
    }

    private static SceneFileWriter.Fields object() {
        return SceneFileWriter.fields().object3D();
    }

    public static byte[] file(boolean compressed) throws IOException {
        SceneFileWriter w = new SceneFileWriter(compressed);
        int camera = w.add(SceneFileWriter.CAMERA, object().noTransform().defaultNode().u8(Camera.PERSPECTIVE)
                .floats(new float[] {60, 1, 1, 1000}));
        int material = w.add(SceneFileWriter.MATERIAL, object().rgb(0x333333).rgba(0xFFCCCCCC).rgb(0).rgb(0).f32(0)
                .bool(false));
        int image = w.add(SceneFileWriter.IMAGE_2D, object().u8(Image2D.RGB).bool(false).i32(64).i32(64)
                .bytes(new byte[0]).bytes(pixels()));
        int texture = w.add(SceneFileWriter.TEXTURE_2D, object().noTransform().i32(image).rgb(0)
                .u8(Texture2D.FUNC_MODULATE).u8(Texture2D.WRAP_REPEAT).u8(Texture2D.WRAP_REPEAT)
                .u8(Texture2D.FILTER_BASE_LEVEL).u8(Texture2D.FILTER_NEAREST));
        int look = w.add(SceneFileWriter.APPEARANCE, object().u8(0).i32(0).i32(0).i32(0).i32(material)
                .refs(new int[] {texture}));
        int controller = w.add(SceneFileWriter.ANIMATION_CONTROLLER, object().f32(1).f32(1).i32(0).i32(0).f32(0).i32(0));
        int[] children = new int[MESHES + 1];
        children[0] = camera;
        int[] indices = indices();
        for (int m = 0; m < MESHES; m++) {
            SceneFileWriter.Fields p = object().u8(2).u8(3).u8(0).u16(SIDE * SIDE);
            short[] ps = positions(m);
            for (int i = 0; i < ps.length; i++) {
                p.u16(ps[i]);
            }
            int positions = w.add(SceneFileWriter.VERTEX_ARRAY, p);
            int normals = w.add(SceneFileWriter.VERTEX_ARRAY, object().u8(1).u8(3).u8(0).u16(SIDE * SIDE).raw(normals()));
            SceneFileWriter.Fields t = object().u8(2).u8(2).u8(0).u16(SIDE * SIDE);
            short[] ts = texCoords();
            for (int i = 0; i < ts.length; i++) {
                t.u16(ts[i]);
            }
            int texCoords = w.add(SceneFileWriter.VERTEX_ARRAY, t);
            int vb = w.add(SceneFileWriter.VERTEX_BUFFER, object().rgba(0xFFFFFFFF).i32(positions).floats(new float[3])
                    .f32(0.01f).i32(normals).i32(0).i32(1).i32(texCoords).floats(new float[3]).f32(1 / 256.0f));
            SceneFileWriter.Fields s = object().u8(130).i32(indices.length);
            for (int i = 0; i < indices.length; i++) {
                s.u16(indices[i]);
            }
            int strips = w.add(SceneFileWriter.TRIANGLE_STRIP_ARRAY, s.refs(stripLengths()));
            SceneFileWriter.Fields k = object().u8(KeyframeSequence.SLERP).u8(KeyframeSequence.CONSTANT).u8(0)
                    .i32(KEYFRAMES * 100).i32(0).i32(KEYFRAMES - 1).i32(4).i32(KEYFRAMES);
            for (int i = 0; i < KEYFRAMES; i++) {
                k.i32(i * 100).floats(key(i));
            }
            int sequence = w.add(SceneFileWriter.KEYFRAME_SEQUENCE, k);
            int track = w.add(SceneFileWriter.ANIMATION_TRACK, object().i32(sequence).i32(controller)
                    .i32(AnimationTrack.ORIENTATION));
            children[m + 1] = w.add(SceneFileWriter.MESH, SceneFileWriter.fields()
                    .object3D(0, new int[] {track}, new int[0], new byte[0][]).noTransform().defaultNode()
                    .i32(vb).i32(1).i32(strips).i32(look));
        }
        w.add(SceneFileWriter.WORLD, object().noTransform().defaultNode().refs(children).i32(camera).i32(0));
        return w.file();
    }

    public static int load(byte[] data) throws IOException {
        return Loader.load(data, 0).length;
    }
}
