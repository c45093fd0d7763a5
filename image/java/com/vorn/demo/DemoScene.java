package com.vorn.demo;

import javax.microedition.lcdui.Graphics;
import javax.microedition.m3g.Appearance;
import javax.microedition.m3g.Background;
import javax.microedition.m3g.Camera;
import javax.microedition.m3g.CompositingMode;
import javax.microedition.m3g.Graphics3D;
import javax.microedition.m3g.Image2D;
import javax.microedition.m3g.Light;
import javax.microedition.m3g.Material;
import javax.microedition.m3g.Mesh;
import javax.microedition.m3g.PolygonMode;
import javax.microedition.m3g.Sprite3D;
import javax.microedition.m3g.Texture2D;
import javax.microedition.m3g.TriangleStripArray;
import javax.microedition.m3g.VertexArray;
import javax.microedition.m3g.VertexBuffer;
import javax.microedition.m3g.World;

// The demo's 3D scene: a lit, textured cube turning in front of a background, with a translucent
// sprite circling it, drawn through Graphics3D into a rectangle of the canvas.
final class DemoScene {
    private final World world = new World();
    private final Mesh cube;
    private final Sprite3D sprite;

    DemoScene() {
        Camera camera = new Camera();
        camera.setPerspective(50.0f, 1.0f, 0.5f, 20.0f);
        camera.setTranslation(0.0f, 0.0f, 5.0f);
        world.addChild(camera);
        world.setActiveCamera(camera);

        Light sun = new Light();
        sun.setMode(Light.DIRECTIONAL);
        sun.setOrientation(-30.0f, 1.0f, 1.0f, 0.0f);
        world.addChild(sun);
        Light ambient = new Light();
        ambient.setMode(Light.AMBIENT);
        ambient.setIntensity(0.35f);
        world.addChild(ambient);

        Background background = new Background();
        background.setColor(0x203060);
        world.setBackground(background);

        cube = new Mesh(cubeVertices(), cubeFaces(), cubeAppearance());
        world.addChild(cube);

        Appearance spriteLook = new Appearance();
        CompositingMode blend = new CompositingMode();
        blend.setBlending(CompositingMode.ALPHA);
        spriteLook.setCompositingMode(blend);
        sprite = new Sprite3D(true, disc(), spriteLook);
        sprite.setScale(0.8f, 0.8f, 0.8f);
        world.addChild(sprite);
    }

    // Draws frame `frame` into the rectangle (x, y, w, h) of the Graphics.
    void draw(Graphics g, int frame, int x, int y, int w, int h) {
        cube.setOrientation(frame * 9.0f, 1.0f, 1.0f, 0.3f);
        double a = frame * 0.25;
        sprite.setTranslation((float) (1.9 * Math.cos(a)), 0.9f, (float) (1.9 * Math.sin(a)));
        Graphics3D g3d = Graphics3D.getInstance();
        g3d.bindTarget(g, true, 0);
        try {
            g3d.setViewport(x, y, w, h);
            g3d.render(world);
        } finally {
            g3d.releaseTarget();
        }
    }

    private static VertexBuffer cubeVertices() {
        // Four corners a face, each face with its normal and the texture's corners.
        short[] p = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1, // front
            1, -1, -1, -1, -1, -1, 1, 1, -1, -1, 1, -1, // back
            1, -1, 1, 1, -1, -1, 1, 1, 1, 1, 1, -1, // right
            -1, -1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1, // left
            -1, 1, 1, 1, 1, 1, -1, 1, -1, 1, 1, -1, // top
            -1, -1, -1, 1, -1, -1, -1, -1, 1, 1, -1, 1}; // bottom
        byte[] n = new byte[72];
        int[][] normals = {{0, 0, 127}, {0, 0, -127}, {127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, -127, 0}};
        short[] t = new short[48];
        for (int face = 0; face < 6; face++) {
            for (int v = 0; v < 4; v++) {
                int i = face * 4 + v;
                n[3 * i] = (byte) normals[face][0];
                n[3 * i + 1] = (byte) normals[face][1];
                n[3 * i + 2] = (byte) normals[face][2];
                t[2 * i] = (short) (v & 1);
                t[2 * i + 1] = (short) (1 - (v >> 1));
            }
        }
        VertexArray positions = new VertexArray(24, 3, 2);
        positions.set(0, 24, p);
        VertexArray normalArray = new VertexArray(24, 3, 1);
        normalArray.set(0, 24, n);
        VertexArray texCoords = new VertexArray(24, 2, 2);
        texCoords.set(0, 24, t);
        VertexBuffer vb = new VertexBuffer();
        vb.setPositions(positions, 1.0f, null);
        vb.setNormals(normalArray);
        vb.setTexCoords(0, texCoords, 1.0f, null);
        return vb;
    }

    private static TriangleStripArray cubeFaces() {
        return new TriangleStripArray(0, new int[] {4, 4, 4, 4, 4, 4});
    }

    private static Appearance cubeAppearance() {
        byte[] texels = new byte[8 * 8 * 3];
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                boolean light = ((x ^ y) & 1) == 0;
                int i = 3 * (y * 8 + x);
                texels[i] = (byte) (light ? 0xF0 : 0xE0);
                texels[i + 1] = (byte) (light ? 0xC0 : 0x40);
                texels[i + 2] = (byte) (light ? 0x30 : 0x20);
            }
        }
        Texture2D texture = new Texture2D(new Image2D(Image2D.RGB, 8, 8, texels));
        texture.setFiltering(Texture2D.FILTER_NEAREST, Texture2D.FILTER_NEAREST);
        texture.setBlending(Texture2D.FUNC_MODULATE);
        Material material = new Material();
        material.setColor(Material.DIFFUSE, 0xFFFFFFFF);
        material.setColor(Material.AMBIENT, 0xFFFFFFFF);
        Appearance appearance = new Appearance();
        appearance.setMaterial(material);
        appearance.setTexture(0, texture);
        appearance.setPolygonMode(new PolygonMode());
        return appearance;
    }

    // A soft white disc with a transparent surround.
    private static Image2D disc() {
        byte[] texels = new byte[16 * 16 * 4];
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                int dx = 2 * x - 15;
                int dy = 2 * y - 15;
                int d = dx * dx + dy * dy;
                int i = 4 * (y * 16 + x);
                texels[i] = (byte) 0xFF;
                texels[i + 1] = (byte) 0xF0;
                texels[i + 2] = (byte) 0x80;
                texels[i + 3] = (byte) (d < 120 ? 0xE0 : d < 225 ? 0x80 : 0);
            }
        }
        return new Image2D(Image2D.RGBA, 16, 16, texels);
    }
}
