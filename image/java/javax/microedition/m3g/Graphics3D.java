package javax.microedition.m3g;

import com.vorn.kernel.Finalizable;
import java.util.Hashtable;
import javax.microedition.lcdui.Graphics;

// The single 3D rendering context: binds a Graphics or an Image2D, keeps the viewport, depth
// range, camera and lights of node and immediate rendering, and draws. The engine keeps the
// target's pixels in its colour buffer; they are loaded from a Graphics only before an operation
// that leaves part of the target as it was, and copied back when the target is released. The one
// instance lives until the VM stops, whose finalizer frees the engine's context.
public class Graphics3D implements Finalizable {
    public static final int ANTIALIAS = 2;
    public static final int DITHER = 4;
    public static final int TRUE_COLOR = 8;
    public static final int OVERWRITE = 16;
    static final int DEPTH_BUFFER = 0x100;

    static Graphics3D s_instance;
    static Transform tmpTrans;
    static int handle;

    static boolean SUPPORT_ANTIALIASING;
    static boolean SUPPORT_TRUE_COLOR;
    static boolean SUPPORT_DITHERING;
    static boolean SUPPORT_MIPMAPPING;
    static boolean SUPPORT_PERSPECTIVE_CORRECTION;
    static boolean SUPPORT_LOCAL_CAMERA_LIGHTING;
    static int SUPPORT_MAX_LIGHTS;
    static int SUPPORT_MAX_VIEWPORT_DIMENSION;
    static int SUPPORT_MAX_VIEWPORT_WIDTH;
    static int SUPPORT_MAX_VIEWPORT_HEIGHT;
    static int SUPPORT_MAX_TEXTURE_DIMENSION;
    static int SUPPORT_MAX_SPRITE_CROP_DIMENSION;
    static int SUPPORT_NUM_TEXTURE_UNITS;
    static int SUPPORT_MAX_TRANSFORMS_PER_VERTEX;

    private Object currentTarget;
    private Camera camera;
    private Light[] lights;
    private Transform[] lightTrans;
    private int num_lights;
    private int nl;
    // The colour buffer holds everything of the target that must survive the next operation.
    private boolean bCleared;

    public static Graphics3D getInstance() {
        if (s_instance == null) {
            s_instance = new Graphics3D();
        }
        return s_instance;
    }

    private Graphics3D() {
        handle = create();
        if (handle == 0) {
            throw new OutOfMemoryError();
        }
        loadCapabilities();
        lights = new Light[SUPPORT_MAX_LIGHTS];
        lightTrans = new Transform[SUPPORT_MAX_LIGHTS];
    }

    private static void loadCapabilities() {
        if (SUPPORT_NUM_TEXTURE_UNITS != 0) {
            return;
        }
        int[] v = new int[14];
        getProperties(v);
        SUPPORT_ANTIALIASING = v[0] != 0;
        SUPPORT_TRUE_COLOR = v[1] != 0;
        SUPPORT_DITHERING = v[2] != 0;
        SUPPORT_MIPMAPPING = v[3] != 0;
        SUPPORT_PERSPECTIVE_CORRECTION = v[4] != 0;
        SUPPORT_LOCAL_CAMERA_LIGHTING = v[5] != 0;
        SUPPORT_MAX_LIGHTS = v[6];
        SUPPORT_MAX_VIEWPORT_DIMENSION = v[7];
        SUPPORT_MAX_TEXTURE_DIMENSION = v[8];
        SUPPORT_MAX_SPRITE_CROP_DIMENSION = v[9];
        SUPPORT_NUM_TEXTURE_UNITS = v[10];
        SUPPORT_MAX_TRANSFORMS_PER_VERTEX = v[11];
        SUPPORT_MAX_VIEWPORT_WIDTH = v[12];
        SUPPORT_MAX_VIEWPORT_HEIGHT = v[13];
    }

    public static Hashtable getProperties() {
        loadCapabilities();
        Hashtable t = new Hashtable(16);
        t.put("supportAntialiasing", new Boolean(SUPPORT_ANTIALIASING));
        t.put("supportTrueColor", new Boolean(SUPPORT_TRUE_COLOR));
        t.put("supportDithering", new Boolean(SUPPORT_DITHERING));
        t.put("supportMipmapping", new Boolean(SUPPORT_MIPMAPPING));
        t.put("supportPerspectiveCorrection", new Boolean(SUPPORT_PERSPECTIVE_CORRECTION));
        t.put("supportLocalCameraLighting", new Boolean(SUPPORT_LOCAL_CAMERA_LIGHTING));
        t.put("maxLights", new Integer(SUPPORT_MAX_LIGHTS));
        t.put("maxViewportDimension", new Integer(SUPPORT_MAX_VIEWPORT_DIMENSION));
        t.put("maxViewportWidth", new Integer(SUPPORT_MAX_VIEWPORT_WIDTH));
        t.put("maxViewportHeight", new Integer(SUPPORT_MAX_VIEWPORT_HEIGHT));
        t.put("maxTextureDimension", new Integer(SUPPORT_MAX_TEXTURE_DIMENSION));
        t.put("maxSpriteCropDimension", new Integer(SUPPORT_MAX_SPRITE_CROP_DIMENSION));
        t.put("numTextureUnits", new Integer(SUPPORT_NUM_TEXTURE_UNITS));
        t.put("maxTransformsPerVertex", new Integer(SUPPORT_MAX_TRANSFORMS_PER_VERTEX));
        int[] version = new int[4];
        getVersion(version);
        t.put("version", new StringBuffer().append(version[0]).append('.').append(version[1]).append('.')
                .append(version[2]).append('.').append(version[3]).toString());
        return t;
    }

    public void bindTarget(Object target) {
        bindTarget(target, true, 0);
    }

    public void bindTarget(Object target, boolean depthBuffer, int hints) {
        if (currentTarget != null) {
            throw new IllegalStateException();
        }
        if (target == null) {
            throw new NullPointerException();
        }
        if ((hints & ~(ANTIALIAS | DITHER | TRUE_COLOR | OVERWRITE)) != 0) {
            throw new IllegalArgumentException();
        }
        int flags = depthBuffer ? hints | DEPTH_BUFFER : hints;
        if (target instanceof Graphics) {
            Graphics g = (Graphics) target;
            int tx = g.getTranslateX();
            int ty = g.getTranslateY();
            bindTargetGraphics(g, flags, tx, ty, tx + g.getClipX(), ty + g.getClipY(), g.getClipWidth(),
                    g.getClipHeight());
        } else if (target instanceof Image2D) {
            bindTargetImage2D(((Image2D) target).handle, flags);
        } else {
            throw new IllegalArgumentException();
        }
        currentTarget = target;
        bCleared = (hints & OVERWRITE) != 0;
    }

    public void releaseTarget() {
        if (currentTarget instanceof Graphics) {
            releaseTargetGraphics((Graphics) currentTarget);
        } else if (currentTarget instanceof Image2D) {
            releaseTargetImage2D();
        }
        currentTarget = null;
    }

    public Object getTarget() {
        return currentTarget;
    }

    // Loads the target's pixels into the colour buffer once before an operation that keeps some of
    // them.
    private void loadTarget() {
        if (!bCleared && currentTarget != null) {
            loadTargetPixels(currentTarget instanceof Graphics ? (Graphics) currentTarget : null);
            bCleared = true;
        }
    }

    public void setCamera(Camera camera, Transform transform) {
        setCamera(Node.handleOf(camera), transform == null ? 0 : transform.handle);
        this.camera = camera;
    }

    public Camera getCamera(Transform transform) {
        if (transform != null && camera != null) {
            camera.getTransform(transform);
        }
        return camera;
    }

    public int addLight(Light light, Transform transform) {
        if (light == null) {
            throw new NullPointerException();
        }
        if (num_lights >= SUPPORT_MAX_LIGHTS) {
            return nl++;
        }
        int index = addLight(light.handle, transform == null ? 0 : transform.handle);
        store(index, light, transform);
        num_lights++;
        nl++;
        return index;
    }

    public void setLight(int index, Light light, Transform transform) {
        if (index < 0 || index >= nl) {
            throw new IndexOutOfBoundsException();
        }
        if (index >= num_lights) {
            return;
        }
        setLight(index, Node.handleOf(light), transform == null ? 0 : transform.handle);
        store(index, light, transform);
    }

    private void store(int index, Light light, Transform transform) {
        lights[index] = light;
        if (transform == null) {
            lightTrans[index] = null;
        } else {
            if (lightTrans[index] == null) {
                lightTrans[index] = new Transform();
            }
            lightTrans[index].set(transform);
        }
    }

    public void resetLights() {
        resetLights0();
        for (int i = 0; i < SUPPORT_MAX_LIGHTS; i++) {
            lights[i] = null;
            lightTrans[i] = null;
        }
        num_lights = 0;
        nl = 0;
    }

    public int getLightCount() {
        return nl;
    }

    public Light getLight(int index, Transform transform) {
        if (index < 0 || index >= nl) {
            throw new IndexOutOfBoundsException();
        }
        if (index >= SUPPORT_MAX_LIGHTS) {
            return null;
        }
        if (transform != null) {
            if (lightTrans[index] == null) {
                transform.setIdentity();
            } else {
                transform.set(lightTrans[index]);
            }
        }
        return lights[index];
    }

    public void clear(Background background) {
        if (background != null && !background.isColorClearEnabled()) {
            loadTarget();
        }
        clear(Node.handleOf(background));
        bCleared = true;
    }

    public void setViewport(int x, int y, int width, int height) {
        if (setViewport0(x, y, width, height) != 0) {
            loadTarget();
        }
    }

    public void render(World world) {
        if (world == null) {
            throw new NullPointerException();
        }
        if (currentTarget == null) {
            throw new IllegalStateException();
        }
        if (getLightsChanged() != 0) {
            resetLights();
            collectLights(world, world);
        }
        Background background = world.getBackground();
        if (background != null && !background.isColorClearEnabled()) {
            loadTarget();
        }
        renderWorld(world.handle);
        Camera active = world.getActiveCamera();
        if (tmpTrans == null) {
            tmpTrans = new Transform();
        }
        if (active.getTransformTo(world, tmpTrans)) {
            setCamera(active, tmpTrans);
        } else {
            setCamera(active, null);
        }
        bCleared = true;
    }

    // The World's lights, depth first in child-list order, with their World transforms.
    private void collectLights(Node node, World world) {
        if (!node.isRenderingEnabled()) {
            return;
        }
        if (node instanceof Group) {
            Group group = (Group) node;
            int n = group.getChildCount();
            for (int i = 0; i < n; i++) {
                collectLights(group.getChild(i), world);
            }
        } else if (node instanceof Light) {
            Transform t = new Transform();
            if (!node.getTransformTo(world, t)) {
                t = null;
            }
            addLight((Light) node, t);
        }
    }

    public void render(Node node, Transform transform) {
        if (node == null) {
            throw new NullPointerException();
        }
        if (currentTarget == null || camera == null) {
            throw new IllegalStateException();
        }
        if (!(node instanceof Mesh) && !(node instanceof Sprite3D) && !(node instanceof Group)) {
            throw new IllegalArgumentException();
        }
        loadTarget();
        renderNode(node.handle, transform == null ? 0 : transform.handle);
    }

    public void render(VertexBuffer vertices, IndexBuffer triangles, Appearance appearance, Transform transform) {
        render(vertices, triangles, appearance, transform, -1);
    }

    public void render(VertexBuffer vertices, IndexBuffer triangles, Appearance appearance, Transform transform,
            int scope) {
        if (currentTarget == null || camera == null) {
            throw new IllegalStateException();
        }
        if (vertices == null || triangles == null || appearance == null) {
            throw new NullPointerException();
        }
        loadTarget();
        renderImmediate(vertices.handle, ((TriangleStripArray) triangles).getHandle(), appearance.handle,
                transform == null ? 0 : transform.handle, scope);
    }

    public native int getViewportX();

    public native int getViewportY();

    public native int getViewportWidth();

    public native int getViewportHeight();

    public native float getDepthRangeNear();

    public native float getDepthRangeFar();

    public native int getHints();

    public native boolean isDepthBufferEnabled();

    public native void setDepthRange(float near, float far);

    public native void finalize();

    private static native int create();

    private static native void getProperties(int[] values);

    private static native void getVersion(int[] values);

    private static native int bindTargetGraphics(Graphics g, int flags, int translateX, int translateY, int clipX,
            int clipY, int clipWidth, int clipHeight);

    private static native int bindTargetImage2D(int image, int flags);

    private static native void releaseTargetGraphics(Graphics g);

    private static native void releaseTargetImage2D();

    private static native void loadTargetPixels(Graphics g);

    private static native void setCamera(int camera, int transform);

    private static native int addLight(int light, int transform);

    private static native void setLight(int index, int light, int transform);

    private static native void resetLights0();

    private static native void clear(int background);

    private static native int setViewport0(int x, int y, int width, int height);

    private static native int getLightsChanged();

    private static native void renderWorld(int world);

    private static native void renderNode(int node, int transform);

    private static native void renderImmediate(int vertexBuffer, int indexBuffer, int appearance, int transform,
            int scope);
}
