package javax.microedition.m3g;

// Vertex data, meshes, appearances and picking run through the engine; each test returns 0, or
// the number of the first check that failed.
public class M3gMeshTests {
    private static boolean near(double a, double b, double tolerance) {
        double d = a - b;
        return d <= tolerance && -d <= tolerance;
    }

    private static boolean same(int[] a, int[] b) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    // The arrays, their Java checks and the strips' worked values.
    public static int vertexData() {
        VertexArray positions = new VertexArray(4, 3, 2);
        positions.set(0, 4, new short[] {-100, -100, 0, 100, -100, 0, -100, 100, 0, 100, 100, 0});
        short[] back = new short[12];
        positions.get(0, 4, back);
        if (back[3] != 100 || positions.getVertexCount() != 4 || positions.getComponentType() != 2) return 1;
        try {
            positions.set(3, 2, new short[6]);
            return 2;
        } catch (IndexOutOfBoundsException e) {
        }
        try {
            positions.set(0, 1, new byte[3]);
            return 3;
        } catch (IllegalStateException e) {
        }
        try {
            new VertexArray(65536, 3, 1);
            return 4;
        } catch (IllegalArgumentException e) {
        }
        VertexBuffer vb = new VertexBuffer();
        vb.setPositions(positions, 0.01f, new float[] {1, 2, 3});
        float[] scaleBias = new float[4];
        if (vb.getPositions(scaleBias) != positions || scaleBias[0] != 0.01f || scaleBias[3] != 3) return 5;
        try {
            vb.getPositions(new float[3]);
            return 6;
        } catch (IllegalArgumentException e) {
        }
        try {
            vb.setNormals(new VertexArray(5, 3, 1));
            return 7;
        } catch (IllegalArgumentException e) {
        }
        if (vb.getNormals() != null || vb.getVertexCount() != 4) return 8;
        try {
            vb.getTexCoords(2, null);
            return 9;
        } catch (IndexOutOfBoundsException e) {
        }
        vb.setDefaultColor(0x80FF0000);
        if (vb.getDefaultColor() != 0x80FF0000) return 10;

        TriangleStripArray strips = new TriangleStripArray(new int[] {0, 1, 2, 3, 4, 5, 6}, new int[] {4, 3});
        int[] indices = new int[strips.getIndexCount()];
        strips.getIndices(indices);
        if (!same(indices, new int[] {0, 1, 2, 2, 1, 3, 4, 5, 6})) return 11;
        TriangleStripArray implicit = new TriangleStripArray(10, new int[] {3, 4});
        TriangleStripArray shared = new TriangleStripArray(10, new int[] {3, 4});
        if (implicit.getHandle() != shared.getHandle()) return 12;
        indices = new int[9];
        shared.getIndices(indices);
        if (!same(indices, new int[] {10, 11, 12, 13, 14, 15, 15, 14, 16})) return 13;
        try {
            new TriangleStripArray(65530, new int[] {6});
            return 14;
        } catch (IndexOutOfBoundsException e) {
        }
        try {
            new TriangleStripArray(new int[] {0, 1}, new int[0]);
            return 15;
        } catch (IllegalArgumentException e) {
        }
        // Transform.transform reads the stored components.
        float[] out = new float[16];
        new Transform().transform(positions, out, true);
        if (out[4] != 100 || out[7] != 1) return 16;
        return 0;
    }

    public static int appearances() {
        Appearance a = new Appearance();
        if (a.getLayer() != 0 || a.getMaterial() != null) return 1;
        try {
            a.setLayer(64);
            return 2;
        } catch (IndexOutOfBoundsException e) {
        }
        try {
            a.setTexture(2, null);
            return 3;
        } catch (IndexOutOfBoundsException e) {
        }
        Material m = new Material();
        m.setColor(Material.AMBIENT | Material.DIFFUSE, 0x80112233);
        if (m.getColor(Material.AMBIENT) != 0x00112233 || m.getColor(Material.DIFFUSE) != 0x80112233) return 4;
        try {
            m.setColor(0, 0);
            return 5;
        } catch (IllegalArgumentException e) {
        }
        try {
            m.getColor(Material.AMBIENT | Material.DIFFUSE);
            return 6;
        } catch (IllegalArgumentException e) {
        }
        CompositingMode c = new CompositingMode();
        try {
            c.setBlending(69);
            return 7;
        } catch (IllegalArgumentException e) {
        }
        c.setAlphaThreshold(0.5f);
        if (c.getAlphaThreshold() != 0.5f || c.getBlending() != CompositingMode.REPLACE) return 8;
        PolygonMode p = new PolygonMode();
        p.setCulling(PolygonMode.CULL_NONE);
        PolygonMode pc = (PolygonMode) p.duplicate();
        if (pc.getCulling() != PolygonMode.CULL_NONE || pc.getWinding() != PolygonMode.WINDING_CCW) return 9;
        Fog f = new Fog();
        f.setColor(0xFF102030);
        if (f.getColor() != 0x00102030 || f.getMode() != Fog.LINEAR) return 10;
        a.setMaterial(m);
        a.setCompositingMode(c);
        a.setFog(f);
        Appearance copy = (Appearance) a.duplicate();
        if (copy.getMaterial() != m || copy.getFog() != f) return 11;

        Image2D square = new Image2D(Image2D.RGB, 64, 8);
        Texture2D t = new Texture2D(square);
        if (t.getLevelFilter() != 208 || t.getImageFilter() != 210 || t.getWrappingS() != 241 || t.getBlending() != 227)
            return 12;
        t.setBlendColor(0xFF123456);
        if (t.getBlendColor() != 0x00123456) return 13;
        try {
            new Texture2D(new Image2D(Image2D.RGB, 3, 4));
            return 14;
        } catch (IllegalArgumentException e) {
        }
        try {
            t.setFiltering(Texture2D.FILTER_BASE_LEVEL, Texture2D.FILTER_BASE_LEVEL);
            return 15;
        } catch (IllegalArgumentException e) {
        }
        Texture2D tc = (Texture2D) t.duplicate();
        if (tc.getImage() != square || tc.getBlendColor() != 0x00123456) return 16;

        Background b = new Background();
        b.setImage(new Image2D(Image2D.RGB, 64, 32));
        if (b.getCropWidth() != 64 || b.getCropHeight() != 32 || b.getImageModeX() != Background.BORDER) return 17;
        try {
            b.setImage(new Image2D(Image2D.ALPHA, 4, 4));
            return 18;
        } catch (IllegalArgumentException e) {
        }
        try {
            b.setCrop(0, 0, -1, 5);
            return 19;
        } catch (IllegalArgumentException e) {
        }
        return 0;
    }

    // A quad of two triangles in its z = 0 plane from (-1, -1) to (1, 1): short positions through
    // scale 1/100 and a bias, normals, and texture coordinates (0, 0) to (1, 1).
    static VertexBuffer quadBuffer(float z) {
        VertexArray positions = new VertexArray(4, 3, 2);
        positions.set(0, 4, new short[] {-100, -100, 0, 100, -100, 0, -100, 100, 0, 100, 100, 0});
        VertexArray normals = new VertexArray(4, 3, 1);
        normals.set(0, 4, new byte[] {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127});
        VertexArray uv = new VertexArray(4, 2, 1);
        uv.set(0, 4, new byte[] {0, 0, 2, 0, 0, 2, 2, 2});
        VertexBuffer vb = new VertexBuffer();
        vb.setPositions(positions, 0.01f, new float[] {0, 0, z});
        vb.setNormals(normals);
        vb.setTexCoords(0, uv, 0.5f, null);
        return vb;
    }

    static Appearance texturedAppearance() {
        Appearance a = new Appearance();
        a.setTexture(0, new Texture2D(new Image2D(Image2D.RGB, 8, 8)));
        return a;
    }

    // The engine's answer for a ray along -z from (x, y, 10): whether it hit, and the record.
    static boolean pickDown(Group root, float x, float y, RayIntersection ri) {
        return root.pick(-1, x, y, 10.0f, 0.0f, 0.0f, -1.0f, ri);
    }

    public static int meshPicking() {
        World world = new World();
        Group shelf = new Group();
        shelf.setTranslation(0.0f, 0.0f, -2.0f);
        world.addChild(shelf);
        TriangleStripArray strip = new TriangleStripArray(0, new int[] {4});
        Appearance textured = texturedAppearance();
        Mesh mesh = new Mesh(quadBuffer(0.0f), strip, textured);
        mesh.setTranslation(3.0f, 0.0f, 0.0f);
        shelf.addChild(mesh);
        RayIntersection ri = new RayIntersection();

        // The reference: the quad lies at z = -2 around (3, 0); a ray down from (x, y, 10) with
        // direction (0, 0, -1) meets it at t = 12, with s = (x - 3 + 1) / 2 and t = (y + 1) / 2.
        double x = 3.4, y = -0.3;
        if (!pickDown(world, (float) x, (float) y, ri) || ri.getIntersected() != mesh) return 1;
        if (!near(ri.getDistance(), 12.0, 1e-3) || ri.getSubmeshIndex() != 0) return 2;
        if (!near(ri.getTextureS(0), (x - 3 + 1) / 2, 1e-3) || !near(ri.getTextureT(0), (y + 1) / 2, 1e-3)) return 3;
        if (!near(ri.getNormalZ(), 1.0, 1e-3) || !near(ri.getNormalX(), 0.0, 1e-3)) return 4;
        float[] ray = new float[6];
        ri.getRay(ray);
        if (ray[2] != 10.0f || ray[5] != -1.0f) return 5;
        if (pickDown(world, 5.0f, 0.0f, ri) || ri.getIntersected() != null) return 6;
        try {
            world.pick(-1, 0, 0, 0, 0, 0, 0, ri);
            return 7;
        } catch (IllegalArgumentException e) {
        }

        // Through a viewport point of a camera looking down -z from (3, 0, 5).
        Camera camera = new Camera();
        camera.setPerspective(60.0f, 1.0f, 1.0f, 101.0f);
        camera.setTranslation(3.0f, 0.0f, 5.0f);
        world.addChild(camera);
        if (!world.pick(-1, 0.5f, 0.5f, camera, ri) || ri.getIntersected() != mesh) return 8;
        // The camera is 7 from the quad: the ray runs from the near plane (1) to the far one (101).
        if (!near(ri.getDistance(), (7.0 - 1.0) / 100.0, 1e-4)) return 9;
        if (!near(ri.getTextureS(0), 0.5, 1e-3)) return 10;
        try {
            world.pick(-1, 0.5f, 0.5f, new Camera(), ri);
            return 11;
        } catch (IllegalStateException e) {
        }

        // A morphing mesh at (-3, 0): its target lies 4 units higher; the hit follows the weights.
        VertexBuffer target = quadBuffer(400.0f);
        MorphingMesh morph = new MorphingMesh(quadBuffer(0.0f), new VertexBuffer[] {target}, strip, textured);
        morph.setTranslation(-3.0f, 0.0f, 0.0f);
        shelf.addChild(morph);
        if (!pickDown(world, -3.0f, 0.5f, ri) || ri.getIntersected() != morph || !near(ri.getDistance(), 12.0, 1e-3))
            return 12;
        float[] weights = {0.25f};
        morph.setWeights(weights);
        // A target is converted with the base's scale and bias, not its own: its bias of 400 does
        // not move the quad.
        if (!pickDown(world, -3.0f, 0.5f, ri) || !near(ri.getDistance(), 12.0, 1e-3)) return 13;
        VertexArray raised = new VertexArray(4, 3, 2);
        raised.set(0, 4, new short[] {-100, -100, 400, 100, -100, 400, -100, 100, 400, 100, 100, 400});
        target.setPositions(raised, 1.0f, null);
        // Base 0 and target 4 (through the base's 0.01 scale) with weight 0.25: z = 1, so t = 11.
        if (!pickDown(world, -3.0f, 0.5f, ri) || !near(ri.getDistance(), 11.0, 1e-3)) return 14;
        float[] read = new float[1];
        morph.getWeights(read);
        if (read[0] != 0.25f || morph.getMorphTargetCount() != 1 || morph.getMorphTarget(0) != target) return 15;

        // A skinned mesh at (0, 3): one bone moves its vertices, and the hit with them.
        Group skeleton = new Group();
        Group bone = new Group();
        skeleton.addChild(bone);
        SkinnedMesh skin = new SkinnedMesh(quadBuffer(0.0f), strip, textured, skeleton);
        skin.setTranslation(0.0f, 3.0f, 0.0f);
        shelf.addChild(skin);
        skin.addTransform(bone, 1, 0, 4);
        if (!pickDown(world, 0.0f, 3.0f, ri) || ri.getIntersected() != skin || !near(ri.getDistance(), 12.0, 1e-3))
            return 16;
        bone.setTranslation(0.0f, 0.0f, 1.5f);
        if (!pickDown(world, 0.0f, 3.0f, ri) || !near(ri.getDistance(), 10.5, 1e-3)) return 17;
        int[] boneIndices = new int[4];
        float[] boneWeights = new float[4];
        if (skin.getBoneVertices(bone, boneIndices, boneWeights) != 4 || boneWeights[3] != 1.0f) return 18;
        try {
            skeleton.removeChild(bone);
            return 19;
        } catch (IllegalArgumentException e) {
        }
        try {
            skin.addTransform(bone, 1, 65535, 1);
            return 20;
        } catch (IndexOutOfBoundsException e) {
        }
        Transform rest = new Transform();
        skin.getBoneTransform(bone, rest);
        float[] restValues = new float[16];
        rest.get(restValues);
        // At binding time the bone sat at the mesh's origin: the rest matrix is the identity.
        if (restValues[0] != 1.0f || restValues[3] != 0.0f) return 21;

        // A duplicate of the skinned mesh follows the copy of its bone, bound at rest where the copy
        // stands when duplicated (z = 1.5): moved to 4, the quad rises by 2.5.
        SkinnedMesh skinCopy = (SkinnedMesh) skin.duplicate();
        if (skinCopy.getSkeleton() == skeleton || skinCopy.getSkeleton().getChildCount() != 1) return 22;
        Group other = new Group();
        other.addChild(skinCopy);
        ((Node) skinCopy.getSkeleton().getChild(0)).setTranslation(0.0f, 0.0f, 4.0f);
        if (!pickDown(other, 0.0f, 3.0f, ri) || ri.getIntersected() != skinCopy || !near(ri.getDistance(), 7.5, 1e-3))
            return 23;
        // Scope and picking switches.
        mesh.setScope(4);
        if (world.pick(3, 3.4f, -0.3f, 10.0f, 0, 0, -1, ri)) return 24;
        shelf.setPickingEnable(false);
        if (pickDown(world, 0.0f, 3.0f, ri)) return 25;
        return 0;
    }

    // The GL calls that draw each kind of mesh: the arrays of its render buffer and the strip.
    public static int drawing() {
        TriangleStripArray strip = new TriangleStripArray(new int[] {0, 1, 2, 3}, new int[] {4});
        Appearance a = texturedAppearance();
        int[] state = new int[8];
        Mesh mesh = new Mesh(quadBuffer(0.5f), strip, a);
        // Calls: vertex pointer, normals on, colours off, default colour, two texture units, draw.
        if (M3gTestSupport.drawMesh(mesh, 0x10000, state) != 11) return 1;
        // Four list entries; the first vertex (-1, -1, 0.5); texture s of vertex 1 = 1.0; normals.
        if (state[0] != 4 || state[1] != -0x10000 || state[3] != 0x8000 || state[4] != 0x10000 || state[5] != 1)
            return 2;
        VertexBuffer target = quadBuffer(0.5f);
        VertexArray raised = new VertexArray(4, 3, 2);
        raised.set(0, 4, new short[] {-100, -100, 100, 100, -100, 100, -100, 100, 100, 100, 100, 100});
        target.setPositions(raised, 1.0f, null);
        MorphingMesh morph = new MorphingMesh(quadBuffer(0.5f), new VertexBuffer[] {target}, strip, a);
        morph.setWeights(new float[] {0.5f});
        M3gTestSupport.drawMesh(morph, 0x10000, state);
        // z = 0.5 x 0.5 + 0.5 x (1 + 0.5): the target through the base's scale and bias.
        if (state[0] != 4 || state[3] != 0x10000) return 3;
        Group skeleton = new Group();
        Group bone = new Group();
        skeleton.addChild(bone);
        SkinnedMesh skin = new SkinnedMesh(quadBuffer(0.0f), strip, a, skeleton);
        skin.addTransform(bone, 1, 0, 2);
        bone.setTranslation(2.0f, 0.0f, 0.0f);
        M3gTestSupport.drawMesh(skin, 0x10000, state);
        if (state[1] != 0x10000 || state[5] != 1) return 4;
        // A strip that refers past the vertices is refused when drawn.
        Mesh broken = new Mesh(quadBuffer(0.0f), new TriangleStripArray(1, new int[] {4}), a);
        if (M3gTestSupport.drawMesh(broken, 0x10000, state) != -1) return 5;
        return 0;
    }
}
