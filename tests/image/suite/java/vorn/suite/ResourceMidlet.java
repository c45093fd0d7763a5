package vorn.suite;

import java.io.IOException;
import java.io.InputStream;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.midlet.MIDlet;

// The test suite's first MIDlet: what a suite's code meets in the image. It prints its
// attributes, its resources' answers, the images it makes from resources and what the classes of
// old compilers compute, then draws /vorn/suite/picture.png at (10, 10) of a full-screen Canvas
// and prints "resources: drawn"; '#' ends it.
public class ResourceMidlet extends MIDlet {
    private static final String[] PROPERTIES = {
        "MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version", "Test-Manifest", "Test-Both", "Test-Jad", "Test-Long",
        "Absent",
    };

    // Resource names with what getResourceAsStream answers: the bytes' count, or -1 for null.
    private static final String[] RESOURCES = {
        "/vorn/suite/hello.txt",           // absolute
        "hello.txt",                       // relative to the class's package
        "data/inner.txt",                  // relative, in a folder
        "/META-INF/MANIFEST.MF",           // the manifest is a resource
        "../suite/hello.txt",              // a ".." part names none
        "/vorn/suite/./hello.txt",         // nor does a "." part
        "/nothing.txt",                    // missing
        "/vorn/suite/data/",               // a folder's entry
        "/vorn/suite/data",                // a folder
        "/vorn/suite/ResourceMidlet.class", // class files are no resources
        "/vorn/other/other.txt",           // the other suite's
        "",                                // no name
    };

    private Image picture;

    public ResourceMidlet() {
    }

    protected void startApp() {
        for (int i = 0; i < PROPERTIES.length; i++) {
            System.out.println("property " + PROPERTIES[i] + "=" + getAppProperty(PROPERTIES[i]));
        }
        System.out.println("text " + read(getClass().getResourceAsStream("/vorn/suite/hello.txt")));
        for (int i = 0; i < RESOURCES.length; i++) {
            InputStream in = getClass().getResourceAsStream(RESOURCES[i]);
            System.out.println("resource \"" + RESOURCES[i] + "\" " + (in == null ? "null" : "" + read(in).length()));
        }
        picture = image("/vorn/suite/picture.png");
        image("vorn/suite/anim.gif");
        image("/vorn/suite/missing.png");
        image("/vorn/suite/corrupt.png");
        Old.report();
        Init.report();
        Display.getDisplay(this).setCurrent(new PictureCanvas(this));
    }

    private static Image image(String name) {
        try {
            Image made = Image.createImage(name);
            System.out.println("image " + name + " " + made.getWidth() + "x" + made.getHeight());
            return made;
        } catch (IOException e) {
            System.out.println("image " + name + " IOException");
            return null;
        }
    }

    // The stream's bytes as Latin-1 text.
    static String read(InputStream in) {
        StringBuffer text = new StringBuffer();
        try {
            for (int b = in.read(); b >= 0; b = in.read()) {
                text.append((char) b);
            }
        } catch (IOException e) {
            text.append("IOException");
        }
        return text.toString();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("resources: destroyed");
    }

    void finished() {
        destroyApp(true);
        notifyDestroyed();
    }

    private static final class PictureCanvas extends Canvas {
        private final ResourceMidlet midlet;
        private boolean told;

        PictureCanvas(ResourceMidlet midlet) {
            this.midlet = midlet;
            setFullScreenMode(true);
        }

        protected void paint(Graphics g) {
            g.setColor(0xffffff);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.drawImage(midlet.picture, 10, 10, Graphics.TOP | Graphics.LEFT);
            if (!told) {
                told = true;
                System.out.println("resources: drawn");
            }
        }

        protected void keyPressed(int keyCode) {
            if (keyCode == KEY_POUND) {
                midlet.finished();
            }
        }
    }
}
