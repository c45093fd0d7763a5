package vorn.neighbour;

import java.io.InputStream;
import java.io.OutputStream;
import java.util.Enumeration;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;

// Another suite's MIDlet: it keeps a file of its own in its private root (written on its first
// run) and prints what that root holds, and what it gets for the prober's file there.
public class NeighbourMidlet extends MIDlet {
    protected void startApp() {
        try {
            FileConnection own = (FileConnection) Connector.open("file:///Root/neighbour.txt");
            if (!own.exists()) {
                own.create();
                OutputStream out = own.openOutputStream();
                out.write("the neighbour's own".getBytes());
                out.close();
            }
            own.close();
            FileConnection root = (FileConnection) Connector.open(System.getProperty("fileconn.dir.private"));
            StringBuffer names = new StringBuffer();
            for (Enumeration e = root.list("*", true); e.hasMoreElements();) {
                names.append(' ').append((String) e.nextElement());
            }
            root.close();
            print("root holds".concat(names.toString()));
            FileConnection theirs = (FileConnection) Connector.open("file:///Root/mine.txt");
            try {
                InputStream in = theirs.openInputStream();
                in.close();
                print("mine.txt read");
            } catch (Exception e) {
                print("mine.txt: ".concat(e.getClass().getName()));
            }
            theirs.close();
        } catch (Exception e) {
            print("failed: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private static void print(String s) {
        System.out.println("neighbour: ".concat(s));
    }
}
