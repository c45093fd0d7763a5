package vorn.engine;

import javax.microedition.midlet.MIDlet;

// The differential program as a MIDlet: one line "shapes <section> <number>" a section, then it ends.
public class ShapesMidlet extends MIDlet {
    protected void startApp() {
        for (int i = 0;; i++) {
            long v = Shapes.section(i);
            if (v == -1) break;
            System.out.println("shapes " + i + " " + v);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
