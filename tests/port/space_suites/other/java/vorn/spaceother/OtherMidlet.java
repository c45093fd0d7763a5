package vorn.spaceother;

import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;

// Another suite, run after the first took its room: it writes a file of 1000 bytes (anew) in its
// private root and one in the root named by "vorn.space.root" (a fileconn.dir key; none: the
// private root only), and prints what became of each.
public class OtherMidlet extends MIDlet {
    protected void startApp() {
        write("private");
        String key = System.getProperty("vorn.space.root");
        if (key != null) {
            write(key);
        }
        notifyDestroyed();
    }

    private static void write(String key) {
        try {
            FileConnection c = (FileConnection) Connector.open(System.getProperty("fileconn.dir.".concat(key))
                                                               .concat("other.bin"));
            if (c.exists()) {
                c.delete();
            }
            c.create();
            OutputStream out = c.openOutputStream();
            out.write(new byte[1000]);
            out.close();
            c.close();
            System.out.println("other: " + key + " written");
        } catch (Exception e) {
            System.out.println("other: " + key + " refused: " + e.getClass().getName());
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
