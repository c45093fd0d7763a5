package vorn.scene;

import java.io.IOException;
import javax.microedition.m3g.Image2D;
import javax.microedition.m3g.Loader;
import javax.microedition.m3g.Object3D;
import javax.microedition.midlet.MIDlet;

// Loads resources of its suite by name and prints what each gave: the classes of the root-level
// objects (an image with its size), or the IOException that refused it.
public class LoaderChecks extends MIDlet {
    private static final String[] NAMES = {
        "/vorn/scene/scene.m3g",
        "/vorn/scene/images/checker.png",
        "/vorn/scene/up.m3g",
        "/vorn/scene/loopA.m3g",
        "/vorn/scene/broken.m3g",
        "/vorn/scene/none.m3g",
    };

    protected void startApp() {
        for (int i = 0; i < NAMES.length; i++) {
            StringBuffer line = new StringBuffer("loaderchecks: ").append(NAMES[i]).append(" ->");
            try {
                Object3D[] roots = Loader.load(NAMES[i]);
                for (int k = 0; k < roots.length; k++) {
                    String name = roots[k].getClass().getName();
                    line.append(' ').append(name.substring(name.lastIndexOf('.') + 1));
                    if (roots[k] instanceof Image2D) {
                        Image2D image = (Image2D) roots[k];
                        line.append(' ').append(image.getWidth()).append('x').append(image.getHeight());
                    }
                }
            } catch (IOException e) {
                line.append(' ').append(e.toString());
            }
            System.out.println(line.toString());
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
