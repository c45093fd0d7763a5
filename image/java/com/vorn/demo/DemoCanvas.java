package com.vorn.demo;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;

// Draws bands of colour, a sweeping arc and a bouncing square, with a turning 3D scene in the top
// half, one frame every 100 ms, and prints every key and pen event it receives; "*" turns
// full-screen mode on and off.
final class DemoCanvas extends Canvas implements Runnable {
    private final DemoMIDlet midlet;
    private final int frames;
    private int frame;
    private Thread animator;
    private DemoScene scene;
    private boolean fullScreen;

    DemoCanvas(DemoMIDlet midlet, int frames) {
        this.midlet = midlet;
        this.frames = frames;
        setTitle("Demo");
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
                System.out.println(new StringBuffer("demo: ").append(frames).append(" frames drawn").toString());
                midlet.finished();
                return;
            }
        }
    }

    protected void paint(Graphics g) {
        int w = getWidth();
        int h = getHeight();
        for (int i = 0; i < 8; i++) {
            g.setColor(32 * i, 255 - 24 * i, 128 + 16 * i);
            g.fillRect(0, i * h / 8, w, h / 8 + 1);
        }
        int size = (w < h ? w : h) / 2;
        g.setColor(0xffffff);
        g.fillArc((w - size) / 2, (h - size) / 2, size, size, 0, 360);
        g.setColor(0xd02020);
        g.fillArc((w - size) / 2, (h - size) / 2, size, size, frame * 12, 90);
        int x = (frame * 7) % (2 * (w - 20));
        if (x > w - 20) {
            x = 2 * (w - 20) - x;
        }
        g.setColor(0x202020);
        g.fillRect(x, h - 30, 20, 20);
        g.drawLine(0, 0, w - 1, h - 1);
        g.drawLine(w - 1, 0, 0, h - 1);
        if (scene == null) {
            scene = new DemoScene();
        }
        int side = (w < h ? w : h) * 3 / 5;
        scene.draw(g, frame, (w - side) / 2, 8, side, side);
    }

    protected void keyPressed(int keyCode) {
        System.out.println(new StringBuffer("demo: key pressed ").append(keyCode).append(" (").append(keyText(keyCode))
                .append(')').toString());
        if (keyCode == KEY_POUND) {
            midlet.finished();
        } else if (keyCode == KEY_STAR) {
            fullScreen = !fullScreen;
            setFullScreenMode(fullScreen);
        }
    }

    protected void keyRepeated(int keyCode) {
        System.out.println(new StringBuffer("demo: key repeated ").append(keyCode).toString());
    }

    protected void keyReleased(int keyCode) {
        System.out.println(new StringBuffer("demo: key released ").append(keyCode).toString());
    }

    protected void pointerPressed(int x, int y) {
        printPointer("pressed", x, y);
    }

    protected void pointerDragged(int x, int y) {
        printPointer("dragged", x, y);
    }

    protected void pointerReleased(int x, int y) {
        printPointer("released", x, y);
    }

    private static void printPointer(String what, int x, int y) {
        System.out.println(new StringBuffer("demo: pointer ").append(what).append(' ').append(x).append(',').append(y)
                .toString());
    }

    protected void sizeChanged(int w, int h) {
        System.out.println(new StringBuffer("demo: size ").append(w).append('x').append(h).toString());
    }

    private String keyText(int keyCode) {
        try {
            return getKeyName(keyCode);
        } catch (IllegalArgumentException e) {
            return "?";
        }
    }
}
