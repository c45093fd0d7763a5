package vorn.scene;

import java.io.IOException;
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.m3g.Camera;
import javax.microedition.m3g.Graphics3D;
import javax.microedition.m3g.Loader;
import javax.microedition.m3g.Object3D;
import javax.microedition.m3g.World;
import javax.microedition.midlet.MIDlet;

// An M3G scene loaded from a resource of its suite, as most 3D MIDlets get theirs: a textured quad
// that morphs and sinks, and a bar of vertex colours skinned to two bones, the upper one turning,
// animated by the file's own keyframe tracks over one second and drawn full-screen, one frame every
// 100 ms ("vorn.demo.frames" frames, 30 by default). It prints what it loaded; '#' ends it.
public class SceneDemo extends MIDlet {
    static final String SCENE = "/vorn/scene/scene.m3g";

    private SceneCanvas canvas;

    protected void startApp() {
        if (canvas == null) {
            World world = null;
            try {
                Object3D[] roots = Loader.load(SCENE);
                System.out.println(new StringBuffer("scenedemo: loaded ").append(roots.length).append(" root object")
                        .append(roots.length == 1 ? "" : "s").toString());
                if (roots.length > 0 && roots[0] instanceof World) {
                    world = (World) roots[0];
                    System.out.println(new StringBuffer("scenedemo: a World of ").append(world.getChildCount())
                            .append(" nodes").toString());
                }
            } catch (IOException e) {
                System.out.println("scenedemo: ".concat(e.toString()));
            }
            canvas = new SceneCanvas(this, world, frames());
            Display.getDisplay(this).setCurrent(canvas);
        }
        canvas.start();
    }

    protected void pauseApp() {
        canvas.stop();
    }

    protected void destroyApp(boolean unconditional) {
        if (canvas != null) {
            canvas.stop();
        }
        System.out.println("scenedemo: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    private static int frames() {
        try {
            int n = Integer.parseInt(System.getProperty("vorn.demo.frames"));
            return n > 0 ? n : 30;
        } catch (RuntimeException e) {  // no such property, or not a number
            return 30;
        }
    }
}

final class SceneCanvas extends Canvas implements Runnable {
    private final SceneDemo midlet;
    private final World world;  // null when the scene did not load
    private final int frames;
    private int frame;
    private Thread animator;

    SceneCanvas(SceneDemo midlet, World world, int frames) {
        this.midlet = midlet;
        this.world = world;
        this.frames = frames;
        setFullScreenMode(true);
        sizeChanged(getWidth(), getHeight());
    }

    synchronized void start() {
        if (animator == null) {
            animator = new Thread(this);
            animator.start();
        }
    }

    synchronized void stop() {
        animator = null;
    }

    public void run() {
        Thread me = Thread.currentThread();
        while (animator == me) {
            repaint();
            try {
                Thread.sleep(100);
            } catch (InterruptedException e) {
                return;
            }
            if (++frame >= frames) {
                System.out.println(new StringBuffer("scenedemo: ").append(frames).append(" frames drawn").toString());
                midlet.finished();
                return;
            }
        }
    }

    // The scene's camera keeps its field of view and depth range, with the screen's aspect ratio.
    protected void sizeChanged(int w, int h) {
        Camera camera = world == null ? null : world.getActiveCamera();
        float[] p = new float[4];
        if (camera != null && camera.getProjection(p) == Camera.PERSPECTIVE && w > 0 && h > 0) {
            camera.setPerspective(p[0], (float) w / h, p[2], p[3]);
        }
    }

    protected void paint(Graphics g) {
        if (world == null) {
            g.setColor(0x000000);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(0xFFFFFF);
            g.drawString("No scene", 4, 4, Graphics.TOP | Graphics.LEFT);
            return;
        }
        // The tracks run over one second: frame 0 shows the start, frame 10 and later the end.
        world.animate(Math.min(frame, 10) * 100);
        Graphics3D g3d = Graphics3D.getInstance();
        g3d.bindTarget(g, true, 0);
        try {
            g3d.render(world);
        } finally {
            g3d.releaseTarget();
        }
    }

    protected void keyPressed(int keyCode) {
        if (keyCode == KEY_POUND) {
            midlet.finished();
        }
    }
}
