package vorn.apiuser;

import java.io.ByteArrayInputStream;
import java.io.InputStreamReader;
import java.io.Reader;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.m3g.Group;
import javax.microedition.m3g.Mesh;
import javax.microedition.m3g.Object3D;
import javax.microedition.m3g.Transform;
import javax.microedition.m3g.World;
import javax.microedition.midlet.MIDlet;

// What MIDlets of other phones do with the classes whose library implementations reach into the
// runtime (a Canvas, a GameCanvas, an Image, M3G objects, a reader of a named encoding), compiled
// against vorn-api.jar alone; each use prints a line. A last line uses every language feature that
// compiles against it (with -source 7 as well as 8): nested, local and anonymous classes, generics
// of the suite's own classes, varargs, for over an array, strings in switch, multi-catch,
// unboxing, string concatenation and class literals.
public class ApiUser extends MIDlet {
    static final class Board extends Canvas {
        int painted;

        protected void paint(Graphics g) {
            painted++;
        }
    }

    static final class Game extends GameCanvas {
        Game() {
            super(false);
        }

        int draw() {
            Graphics g = getGraphics();
            g.setColor(0x00ff00);
            g.fillRect(0, 0, 4, 4);
            return getKeyStates();
        }
    }

    static final class Box<T> {
        private final T value;

        Box(T value) {
            this.value = value;
        }

        T get() {
            return value;
        }
    }

    static int sum(int... values) {
        int total = 0;
        for (int v : values) {
            total += v;
        }
        return total;
    }

    static int kind(String name) {
        switch (name) {
            case "canvas":
                return 1;
            case "game":
                return 2;
            default:
                return 0;
        }
    }

    static String language() {
        Box<String> box = new Box<>("boxed");
        final int base = 40;
        class Local {
            int plus(int n) {
                return base + n;
            }
        }
        final int[] ran = new int[1];
        Runnable r = new Runnable() {
            public void run() {
                ran[0] = base + 1;
            }
        };
        r.run();
        int caught;
        try {
            Object o = "text";
            caught = ((Integer) o).intValue();
        } catch (ClassCastException | ArithmeticException e) {
            caught = -1;
        }
        Integer seven = new Integer(7);
        int unboxed = seven;
        return "api: language " + box.get() + " " + sum(1, 2, 3) + " " + kind("game") + " " + new Local().plus(2)
                + " " + ran[0] + " " + caught + " " + unboxed + " " + String.class.getName();
    }

    protected void startApp() {
        Board board = new Board();
        System.out.println("api: canvas " + board.getWidth() + "x" + board.getHeight());
        Game game = new Game();
        System.out.println("api: game canvas keys " + game.draw());
        Image image = Image.createImage(3, 2);
        int[] rgb = new int[6];
        image.getRGB(rgb, 0, 3, 0, 0, 3, 2);
        System.out.println("api: image " + image.getWidth() + "x" + image.getHeight() + " " + Integer.toHexString(rgb[0]));
        World world = new World();
        Group group = new Group();
        group.setUserID(5);
        world.addChild(group);
        Object3D found = world.find(5);
        Transform t = new Transform();
        t.postTranslate(1, 2, 3);
        float[] m = new float[16];
        t.get(m);
        System.out.println("api: m3g found " + (found == group) + " children " + world.getChildCount()
                + " translate " + (int) m[3] + "," + (int) m[7] + "," + (int) m[11] + " mesh " + (found instanceof Mesh));
        try {
            Reader r = new InputStreamReader(new ByteArrayInputStream(new byte[] {(byte) 0xc3, (byte) 0xa9, 'a'}), "UTF-8");
            int c1 = r.read();
            int c2 = r.read();
            System.out.println("api: reader " + Integer.toHexString(c1) + " " + (char) c2 + " " + r.read());
        } catch (java.io.IOException e) {
            System.out.println("api: reader " + e);
        }
        System.out.println(language());
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
