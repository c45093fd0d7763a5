package javax.microedition.m3g;

// The scene-graph and animation classes run through the engine; each test returns 0, or the
// number of the first check that failed.
public class M3gSceneTests {
    private static boolean near(double a, double b, double tolerance) {
        double d = a - b;
        return d <= tolerance && -d <= tolerance;
    }

    // The children, their order and the checks of addChild, removeChild and getChild.
    public static int groups() {
        Group g = new Group();
        Group a = new Group();
        Group b = new Group();
        g.addChild(a);
        g.addChild(b);
        if (g.getChildCount() != 2 || g.getChild(0) != a || g.getChild(1) != b || a.getParent() != g) return 1;
        g.addChild(a);  // already a child: nothing changes
        if (g.getChildCount() != 2) return 2;
        try {
            g.getChild(2);
            return 3;
        } catch (IndexOutOfBoundsException e) {
        }
        try {
            g.addChild(null);
            return 4;
        } catch (NullPointerException e) {
        }
        Node[] refused = {g, new World(), a};
        Group[] into = {g, a, new Group()};
        for (int i = 0; i < refused.length; i++) {
            try {
                into[i].addChild(refused[i]);
                return 5 + i;
            } catch (IllegalArgumentException e) {
            }
        }
        try {
            b.addChild(g);  // g lies above b
            return 8;
        } catch (IllegalArgumentException e) {
        }
        g.removeChild(null);
        g.removeChild(new Group());
        g.removeChild(a);
        if (g.getChildCount() != 1 || g.getChild(0) != b || a.getParent() != null) return 9;
        b.addChild(a);  // a root again, so it may join another group

        // Alpha: a child at 0.5 under a group at 0.5 (read back through the Java getters).
        g.setAlphaFactor(0.5f);
        if (g.getAlphaFactor() != 0.5f) return 10;
        try {
            g.setAlphaFactor(1.5f);
            return 11;
        } catch (IllegalArgumentException e) {
        }
        if (g.getAlphaFactor() != 0.5f) return 12;

        // Alignment checks of the Java half.
        try {
            a.setAlignment(a, Node.ORIGIN, null, Node.NONE);
            return 13;
        } catch (IllegalArgumentException e) {
        }
        try {
            a.getAlignmentReference(Node.X_AXIS);
            return 14;
        } catch (IllegalArgumentException e) {
        }
        try {
            a.align(new Group());  // another tree
            return 15;
        } catch (IllegalArgumentException e) {
        }
        a.setAlignment(b, Node.Z_AXIS, null, Node.NONE);
        if (a.getAlignmentReference(Node.Z_AXIS) != b || a.getAlignmentTarget(Node.Z_AXIS) != Node.Z_AXIS) return 16;
        a.align(null);

        Transform t = new Transform();
        if (a.getTransformTo(new Group(), t)) return 17;
        if (!a.getTransformTo(a, t)) return 18;
        return 0;
    }

    public static int camerasAndLights() {
        Camera c = new Camera();
        float[] p = {7, 7, 7, 7};
        if (c.getProjection(p) != Camera.GENERIC || p[0] != 7) return 1;
        c.setPerspective(90, 1, 1, 3000);
        Transform t = new Transform();
        if (c.getProjection(t) != Camera.PERSPECTIVE) return 2;
        float[] m = new float[16];
        t.get(m);
        if (m[14] != -0.5f) return 3;  // row 3, column 2
        try {
            c.setPerspective(180, 1, 1, 2);
            return 4;
        } catch (IllegalArgumentException e) {
        }
        c.setPerspective(60, 1.5f, 1, 1);
        try {
            c.getProjection(t);
            return 5;
        } catch (ArithmeticException e) {
        }
        try {
            c.getProjection(new float[3]);
            return 6;
        } catch (IllegalArgumentException e) {
        }

        Light l = new Light();
        l.setColor(0x80FF8000);
        if (l.getColor() != 0x00FF8000 || l.getMode() != Light.DIRECTIONAL) return 7;
        l.setIntensity(-2);
        if (l.getIntensity() != -2) return 8;
        try {
            l.setAttenuation(0, 0, 0);
            return 9;
        } catch (IllegalArgumentException e) {
        }
        l.setAttenuation(0, 0, 1);
        if (l.getQuadraticAttenuation() != 1) return 10;
        l.setMode(Light.SPOT);
        l.setSpotAngle(30);
        Light copy = (Light) l.duplicate();
        if (copy.getMode() != Light.SPOT || copy.getSpotAngle() != 30 || copy.getIntensity() != -2) return 11;
        return 0;
    }

    public static int sprites() {
        Image2D image = new Image2D(Image2D.RGB, 64, 32);
        try {
            new Sprite3D(true, null, null);
            return 1;
        } catch (NullPointerException e) {
        }
        Appearance appearance = new Appearance();
        Sprite3D s = new Sprite3D(true, image, appearance);
        if (s.getCropWidth() != 64 || s.getCropHeight() != 32 || !s.isScaled() || s.getImage() != image) return 2;
        s.setCrop(0, 0, -64, 32);
        if (s.getCropWidth() != -64) return 3;
        try {
            s.setCrop(0, 0, Integer.MIN_VALUE, 1);
            return 4;
        } catch (IllegalArgumentException e) {
        }
        s.setImage(new Image2D(Image2D.RGB, 16, 8));
        if (s.getCropWidth() != 16 || s.getCropX() != 0) return 5;
        s.setAppearance(null);
        if (s.getAppearance() != null) return 6;
        if (Object3D.pickables.get(new Integer(s.handle)) == null) return 7;
        return 0;
    }

    public static int keyframes() {
        KeyframeSequence k = new KeyframeSequence(2, 1, KeyframeSequence.LINEAR);
        if (k.getDuration() != 0 || k.getRepeatMode() != KeyframeSequence.CONSTANT) return 1;
        try {
            k.setDuration(0);
            return 2;
        } catch (IllegalArgumentException e) {
        }
        try {
            k.setRepeatMode(5);
            return 3;
        } catch (IllegalArgumentException e) {
        }
        try {
            k.setKeyframe(0, 0, null);
            return 4;
        } catch (NullPointerException e) {
        }
        try {
            new KeyframeSequence(1, 3, KeyframeSequence.SLERP);
            return 5;
        } catch (IllegalArgumentException e) {
        }
        try {
            new AnimationTrack(null, AnimationTrack.ALPHA);
            return 6;
        } catch (NullPointerException e) {
        }
        int[] refusedProperties = {AnimationTrack.TRANSLATION, AnimationTrack.ORIENTATION, 255, 277};
        for (int i = 0; i < refusedProperties.length; i++) {
            try {
                new AnimationTrack(k, refusedProperties[i]);
                return 7 + i;
            } catch (IllegalArgumentException e) {
            }
        }
        k.setKeyframe(0, 0, new float[] {0});
        k.setKeyframe(1, 1000, new float[] {10});
        k.setDuration(1000);
        k.setRepeatMode(KeyframeSequence.LOOP);
        KeyframeSequence copy = (KeyframeSequence) k.duplicate();
        float[] v = new float[1];
        if (copy.getDuration() != 1000 || copy.getRepeatMode() != KeyframeSequence.LOOP || copy.getKeyframe(1, v) != 1000
                || v[0] != 10) return 11;

        // A controller's position stays continuous across a speed change.
        AnimationController c = new AnimationController();
        c.setPosition(100, 1000);
        if (c.getPosition(1500) != 600) return 12;
        c.setSpeed(2, 1500);
        if (c.getPosition(1500) != 600 || c.getPosition(2000) != 1600) return 13;
        try {
            c.setWeight(-0.1f);
            return 14;
        } catch (IllegalArgumentException e) {
        }

        // Decreasing times make the next animation raise IllegalStateException.
        Group g = new Group();
        AnimationTrack track = new AnimationTrack(k, AnimationTrack.ALPHA);
        track.setController(new AnimationController());
        g.addAnimationTrack(track);
        g.animate(250);
        k.setKeyframe(1, 0, new float[] {10});
        k.setKeyframe(0, 500, new float[] {0});
        try {
            g.animate(250);
            return 15;
        } catch (IllegalStateException e) {
        }
        return 0;
    }

    // ---- A whole scene animated and duplicated -------------------------------------------------------

    static final double DEG = Math.PI / 180;

    // The world position of the sprite (1, 0, 0 in group b, which turns about y under group a) at
    // a world time, in double precision: a's LINEAR translation and b's SLERP angle, both starting
    // at world time 1000.
    static double[] expectedSprite(int time) {
        double s = time - 1000;
        double x = 0, y = 0;
        if (s > 0) x = s >= 1000 ? 10 : s / 100;
        if (s > 1000) y = s >= 2000 ? 20 : (s - 1000) / 50;
        double angle = 120 * Math.min(1, Math.max(0, s / 1000)) * DEG;
        return new double[] {x + Math.cos(angle), y, -Math.sin(angle), angle};
    }

    public static int animatedWorld() {
        World world = new World();
        Camera camera = new Camera();
        camera.setPerspective(60, 1, 1, 100);
        Light light = new Light();
        Group a = new Group();
        Group b = new Group();
        Sprite3D sprite = new Sprite3D(true, new Image2D(Image2D.RGB, 8, 8), new Appearance());
        sprite.setTranslation(1, 0, 0);
        world.addChild(camera);
        world.addChild(light);
        world.addChild(a);
        a.addChild(b);
        b.addChild(sprite);
        world.setActiveCamera(camera);
        camera.setAlignment(sprite, Node.ORIGIN, null, Node.NONE);

        KeyframeSequence move = new KeyframeSequence(3, 3, KeyframeSequence.LINEAR);
        move.setKeyframe(0, 0, new float[] {0, 0, 0});
        move.setKeyframe(1, 1000, new float[] {10, 0, 0});
        move.setKeyframe(2, 2000, new float[] {10, 20, 0});
        move.setDuration(2000);
        KeyframeSequence turn = new KeyframeSequence(2, 4, KeyframeSequence.SLERP);
        turn.setKeyframe(0, 0, new float[] {0, 0, 0, 1});
        turn.setKeyframe(1, 1000, new float[] {0, (float) Math.sin(60 * DEG), 0, (float) Math.cos(60 * DEG)});
        turn.setDuration(1000);
        KeyframeSequence dim = new KeyframeSequence(2, 1, KeyframeSequence.LINEAR);
        dim.setKeyframe(0, 0, new float[] {1});
        dim.setKeyframe(1, 2000, new float[] {3});
        dim.setDuration(2000);

        AnimationController controller = new AnimationController();
        controller.setPosition(0, 1000);
        AnimationTrack moveTrack = new AnimationTrack(move, AnimationTrack.TRANSLATION);
        AnimationTrack turnTrack = new AnimationTrack(turn, AnimationTrack.ORIENTATION);
        AnimationTrack dimTrack = new AnimationTrack(dim, AnimationTrack.INTENSITY);
        moveTrack.setController(controller);
        turnTrack.setController(controller);
        dimTrack.setController(controller);
        a.addAnimationTrack(moveTrack);
        b.addAnimationTrack(turnTrack);
        light.addAnimationTrack(dimTrack);

        int[] times = {500, 1000, 1250, 1500, 2000, 2600, 3000, 4000};
        int[] validities = {500, 1, 1, 1, 1, 1, Integer.MAX_VALUE, Integer.MAX_VALUE};
        Transform t = new Transform();
        float[] xyz = new float[3];
        float[] angleAxis = new float[4];
        for (int i = 0; i < times.length; i++) {
            int validity = world.animate(times[i]);
            if (validity != validities[i]) return 100 + i;
            double[] expected = expectedSprite(times[i]);
            if (!sprite.getTransformTo(world, t)) return 200 + i;
            float[] origin = {0, 0, 0, 1};
            t.transform(origin);
            for (int k = 0; k < 3; k++) {
                if (!near(origin[k], expected[k], 1e-4)) return 300 + 10 * i + k;
            }
            b.getOrientation(angleAxis);
            if (!near(angleAxis[0] * DEG, expected[3], 1e-4)) return 400 + i;
            double s = Math.min(1, Math.max(0, (times[i] - 1000) / 2000.0));
            if (!near(light.getIntensity(), 1 + 2 * s, 1e-5)) return 500 + i;
        }

        // The duplicate is an equal tree: the same classes in the same order, the same transforms,
        // and the camera's alignment reference pointing at the copy of the sprite.
        World copy = (World) world.duplicate();
        if (copy.getChildCount() != 3 || copy.getParent() != null) return 1;
        if (!(copy.getChild(0) instanceof Camera) || !(copy.getChild(1) instanceof Light)) return 2;
        Group copyA = (Group) copy.getChild(2);
        Group copyB = (Group) copyA.getChild(0);
        Sprite3D copySprite = (Sprite3D) copyB.getChild(0);
        if (copyA == a || copySprite == sprite || copySprite.getImage() != sprite.getImage()) return 3;
        Camera copyCamera = (Camera) copy.getChild(0);
        if (copyCamera.getAlignmentReference(Node.Z_AXIS) != copySprite) return 4;
        if (camera.getAlignmentReference(Node.Z_AXIS) != sprite) return 5;
        if (copy.getActiveCamera() != camera) return 6;  // the World's own references are shared
        Transform ct = new Transform();
        float[] m = new float[16];
        float[] cm = new float[16];
        if (!copySprite.getTransformTo(copy, ct) || !sprite.getTransformTo(world, t)) return 7;
        t.get(m);
        ct.get(cm);
        for (int k = 0; k < 16; k++) {
            if (m[k] != cm[k]) return 8;
        }
        if (((Light) copy.getChild(1)).getIntensity() != light.getIntensity()) return 9;
        // The copy shares the tracks: animating it moves its own nodes only.
        copy.animate(1500);
        copyA.getTranslation(xyz);
        if (!near(xyz[0], 5, 1e-5)) return 10;
        a.getTranslation(xyz);
        if (!near(xyz[1], 20, 1e-5)) return 11;
        copyCamera.align(null);
        return 0;
    }
}
