package vorn.engine;

import javax.microedition.midlet.MIDlet;

// The differential program as a MIDlet: one line "shapes <section> <number>" a section (the class
// library's last), then "stores failed <count>" (the array stores of its sections that threw),
// then it ends.
public class ShapesMidlet extends MIDlet {
    protected void startApp() {
        for (int i = 0;; i++) {
            long v = Shapes.section(i);
            if (v == -1) break;
            System.out.println("shapes " + i + " " + v);
        }
        System.out.println("shapes " + Shapes.SECTIONS + " " + Shapes.librarySection());
        System.out.println("stores failed " + Shapes.storesFailed);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
