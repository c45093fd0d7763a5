package javax.microedition.m3g;

import java.util.Hashtable;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// Graphics3D run through the engine: properties, binding LCDUI Graphics and Image2D targets,
// viewport and depth range, the light table and the renders' checks. Each test returns 0, or the
// number of the first check that failed; the context is finalized at the end so that no engine
// object outlives the test.
public class M3gGraphicsTests {
    private static Graphics3D context() {
        return Graphics3D.getInstance();
    }

    private static void dispose() {
        if (Graphics3D.s_instance != null) {
            Graphics3D.s_instance.finalize();
            Graphics3D.s_instance = null;
        }
        Graphics3D.tmpTrans = null;
    }

    // The pixel as getRGB gives it back from RGB565: pure red 0xF80000, green 0x00FC00, blue 0x0000F8.
    private static int pixel(Image image, int x, int y) {
        int[] one = new int[1];
        image.getRGB(one, 0, 1, x, y, 1, 1);
        return one[0] & 0xFFFFFF;
    }

    public static int properties() {
        try {
            Hashtable p = Graphics3D.getProperties();
            if (!"0.0.0.0".equals(p.get("version"))) return 1;
            if (((Integer) p.get("maxLights")).intValue() != 8) return 2;
            if (((Integer) p.get("numTextureUnits")).intValue() != 2) return 3;
            if (((Integer) p.get("maxViewportWidth")).intValue() < 512) return 4;
            if (((Boolean) p.get("supportPerspectiveCorrection")).booleanValue() != true) return 5;
            if (p.size() != 15) return 6;
            return 0;
        } finally {
            dispose();
        }
    }

    // A Graphics of an odd-width image (rows padded), translated and clipped: the viewport getters,
    // the hints, no copy back without drawing, and a clear that changes only the clip rectangle.
    public static int graphicsTarget() {
        try {
            Image image = Image.createImage(21, 13);
            Graphics g = image.getGraphics();
            g.setColor(0xF80000);
            g.fillRect(0, 0, 21, 13);
            g.translate(2, 1);
            g.setClip(1, 1, 10, 8);  // absolute (3, 2) to (13, 10)
            Graphics3D g3d = context();
            g3d.bindTarget(g, true, Graphics3D.OVERWRITE);
            if (g3d.getHints() != Graphics3D.OVERWRITE || !g3d.isDepthBufferEnabled()) return 1;
            if (g3d.getViewportX() != 1 || g3d.getViewportY() != 1 || g3d.getViewportWidth() != 10) return 2;
            g3d.releaseTarget();
            if (pixel(image, 5, 5) != 0xF80000) return 3;  // nothing drawn, nothing copied back
            g3d.bindTarget(g, false, 0);
            if (g3d.getHints() != 0 || g3d.isDepthBufferEnabled()) return 4;
            g3d.setViewport(5, 5, 50, 50);
            if (g3d.getViewportX() != 5 || g3d.getViewportY() != 5) return 5;
            Background blue = new Background();
            blue.setColor(0x0000F8);
            g3d.clear(blue);
            g3d.releaseTarget();
            // Cleared: the viewport within the clip, (7, 6) to (13, 10).
            if (pixel(image, 8, 7) != 0x0000F8 || pixel(image, 12, 9) != 0x0000F8) return 6;
            // Loaded before the clear and copied back: the rest of the clip, and all outside it.
            if (pixel(image, 4, 3) != 0xF80000 || pixel(image, 14, 7) != 0xF80000 || pixel(image, 20, 12) != 0xF80000)
                return 7;
            return 0;
        } finally {
            dispose();
        }
    }

    // With OVERWRITE the target is not loaded: a clear that keeps the colour shows what the colour
    // buffer held (here a green image of the same size drawn just before); without it the target's
    // own pixels.
    public static int overwrite() {
        try {
            Graphics3D g3d = context();
            Image green = Image.createImage(9, 9);
            Image red = Image.createImage(9, 9);
            Graphics gg = green.getGraphics();
            gg.setColor(0x00FF00);
            gg.fillRect(0, 0, 9, 9);
            Graphics rg = red.getGraphics();
            rg.setColor(0xFF0000);
            rg.fillRect(0, 0, 9, 9);
            Background depthOnly = new Background();
            depthOnly.setColorClearEnable(false);
            g3d.bindTarget(gg, true, 0);
            g3d.clear(depthOnly);
            g3d.releaseTarget();
            g3d.bindTarget(rg, true, Graphics3D.OVERWRITE);
            g3d.clear(depthOnly);
            g3d.releaseTarget();
            if (pixel(red, 4, 4) != 0x00FC00) return 1;
            rg.fillRect(0, 0, 9, 9);
            g3d.bindTarget(rg, true, 0);
            g3d.clear(depthOnly);
            g3d.releaseTarget();
            if (pixel(red, 4, 4) != 0xF80000) return 2;
            return 0;
        } finally {
            dispose();
        }
    }

    // A viewport smaller than the bound image leaves pixels a clear does not cover: setViewport's
    // answer has the image loaded first, so they keep their colour while the viewport is cleared.
    // A viewport over the whole image needs no load, and one off the image clears nothing.
    public static int viewportLoad() {
        final int w = 16, h = 12;
        int[][] cases = {
            {3, 2, 8, 6},     // inside
            {-4, -4, 10, 9},  // hanging over the top left corner
            {9, 5, 20, 20},   // hanging over the bottom right corner
            {0, 0, w, h},     // the whole image
            {20, 20, 4, 4},   // off the image
        };
        int[] pixels = new int[w * h];
        try {
            Background red = new Background();
            red.setColor(0xFFFF0000);
            for (int c = 0; c < cases.length; c++) {
                int[] v = cases[c];
                Image image = Image.createImage(w, h);
                Graphics g = image.getGraphics();
                g.setColor(0x00FF00);
                g.fillRect(0, 0, w, h);
                Graphics3D g3d = context();
                g3d.bindTarget(g, false, 0);
                g3d.setViewport(v[0], v[1], v[2], v[3]);
                g3d.clear(red);
                g3d.releaseTarget();
                image.getRGB(pixels, 0, w, 0, 0, w, h);
                for (int y = 0; y < h; y++) {
                    for (int x = 0; x < w; x++) {
                        boolean inside = x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3];
                        int p = pixels[y * w + x] & 0xFFFFFF;
                        if (p != (inside ? 0xF80000 : 0x00FC00)) return 10 * c + (inside ? 1 : 2);
                    }
                }
            }
            return 0;
        } finally {
            dispose();
        }
    }

    // A small quad rendered as a node into an image keeps the image's pixels around it (the
    // target is loaded), and draws its own colour.
    public static int nodeIntoImage() {
        try {
            Image image = Image.createImage(17, 17);
            Graphics g = image.getGraphics();
            g.setColor(0x00FF00);
            g.fillRect(0, 0, 17, 17);
            VertexArray p = new VertexArray(4, 3, 1);
            p.set(0, 4, new byte[] {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0});
            VertexBuffer vb = new VertexBuffer();
            vb.setPositions(p, 1.0f, null);
            vb.setDefaultColor(0xFF0000FF);
            Mesh mesh = new Mesh(vb, new TriangleStripArray(0, new int[] {4}), new Appearance());
            Camera camera = new Camera();
            camera.setParallel(8.0f, 1.0f, -1.0f, 1.0f);
            Graphics3D g3d = context();
            g3d.bindTarget(g, false, 0);
            g3d.setCamera(camera, null);
            g3d.render(mesh, null);
            g3d.releaseTarget();
            if (pixel(image, 8, 8) != 0x0000F8) return 1;
            if (pixel(image, 0, 0) != 0x00FC00 || pixel(image, 16, 16) != 0x00FC00) return 2;
            // Rendering a Graphics3D-less camera is refused.
            g3d.bindTarget(g);
            g3d.setCamera(null, null);
            try {
                g3d.render(mesh, null);
                return 3;
            } catch (IllegalStateException e) {
            }
            g3d.releaseTarget();
            return 0;
        } finally {
            dispose();
        }
    }

    public static int checks() {
        try {
            Graphics3D g3d = context();
            try {
                g3d.bindTarget(null);
                return 1;
            } catch (NullPointerException e) {
            }
            Image2D rgb = new Image2D(Image2D.RGB, 8, 8);
            try {
                g3d.bindTarget(rgb, true, 1);
                return 2;
            } catch (IllegalArgumentException e) {
            }
            try {
                g3d.bindTarget("a string");
                return 3;
            } catch (IllegalArgumentException e) {
            }
            try {
                g3d.bindTarget(new Image2D(Image2D.RGB, 2, 2, new byte[12]));
                return 4;
            } catch (IllegalArgumentException e) {
            }
            g3d.bindTarget(rgb);
            try {
                g3d.bindTarget(rgb);
                return 5;
            } catch (IllegalStateException e) {
            }
            try {
                g3d.setDepthRange(-0.1f, 1.0f);
                return 6;
            } catch (IllegalArgumentException e) {
            }
            g3d.setDepthRange(0.5f, 0.25f);
            if (g3d.getDepthRangeNear() != 0.5f || g3d.getDepthRangeFar() != 0.25f) return 7;
            try {
                g3d.setViewport(0, 0, 0, 10);
                return 8;
            } catch (IllegalArgumentException e) {
            }
            World world = new World();
            try {
                g3d.render(world);
                return 9;
            } catch (IllegalStateException e) {
            }
            Camera camera = new Camera();
            camera.setPerspective(60.0f, 1.0f, 1.0f, 10.0f);
            world.addChild(camera);
            world.setActiveCamera(camera);
            g3d.render(world);
            if (g3d.getCamera(null) != camera) return 10;
            g3d.releaseTarget();
            if (g3d.getTarget() != null) return 11;
            return 0;
        } finally {
            dispose();
        }
    }

    public static int lights() {
        try {
            Graphics3D g3d = context();
            Light[] lights = new Light[9];
            for (int i = 0; i < 9; i++) {
                lights[i] = new Light();
                if (g3d.addLight(lights[i], null) != i) return 1;
            }
            if (g3d.getLightCount() != 9) return 2;
            if (g3d.getLight(8, null) != null || g3d.getLight(7, null) != lights[7]) return 3;
            g3d.setLight(8, lights[0], null);  // past the table: nothing happens
            try {
                g3d.setLight(9, lights[0], null);
                return 4;
            } catch (IndexOutOfBoundsException e) {
            }
            Transform t = new Transform();
            t.postTranslate(1.0f, 2.0f, 3.0f);
            g3d.setLight(2, lights[5], t);
            Transform back = new Transform();
            if (g3d.getLight(2, back) != lights[5]) return 5;
            float[] m = new float[16];
            back.get(m);
            if (m[3] != 1.0f || m[7] != 2.0f || m[11] != 3.0f) return 6;
            g3d.resetLights();
            if (g3d.getLightCount() != 0) return 7;
            return 0;
        } finally {
            dispose();
        }
    }
}
