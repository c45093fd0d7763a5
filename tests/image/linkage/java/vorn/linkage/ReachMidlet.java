package vorn.linkage;

import javax.microedition.midlet.MIDlet;

// Reaches for what a suite may not link: a private field of a library class (compiled against a
// copy of the class that makes it public) and one of the runtime's internal classes. Each throws
// where it runs, and nothing of them is reached. A class that leaves paint unimplemented throws
// AbstractMethodError when paint is called.
public class ReachMidlet extends MIDlet {
    protected void startApp() {
        try {
            Object d = javax.microedition.lcdui.Display.display;
            System.out.println("reach: read the private field: ".concat(String.valueOf(d)));
        } catch (IllegalAccessError e) {
            System.out.println("reach: private field ".concat(e.toString()));
        }
        try {
            com.vorn.file.NativeFile f = new com.vorn.file.NativeFile("/certs/Root/x.der");
            System.out.println("reach: made an internal class's object ".concat(f.getPath()));
        } catch (NoClassDefFoundError e) {
            System.out.println("reach: internal class ".concat(e.toString()));
        }
        try {
            new NoPaint().draw();
            System.out.println("reach: painted without paint");
        } catch (AbstractMethodError e) {
            System.out.println("reach: unimplemented ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
