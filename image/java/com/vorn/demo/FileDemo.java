package com.vorn.demo;

import com.vorn.ams.Manager;
import com.vorn.kernel.MainTask;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Enumeration;
import java.util.Vector;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemListener;
import javax.microedition.io.file.FileSystemRegistry;
import javax.microedition.midlet.MIDlet;

// A MIDlet of files (`vorn com.vorn.demo.FileDemo`) that runs by itself and prints what it does:
// it lists the file system roots, makes a folder "vorn demo" on the memory card
// ("fileconn.dir.memorycard"), or in its private folder ("fileconn.dir.private") when no card is
// in, writes a file, writes into it at an offset and past its end, reads it back, renames it,
// lists the folder with filters and hidden files, cuts the file short and deletes everything
// again. Then it prints which methods each mode of a connection allows ("mode <method>: READ ...,
// WRITE ..., READ_WRITE ..., closed ..."). With -Dvorn.filedemo.rootchanges=<n> it then waits until
// it has heard of n roots added or removed (a card taken out and put back) and prints each. When a
// step fails it prints "failed: " and the exception, and the run ends with status 3.
public class FileDemo extends MIDlet implements FileSystemListener {
    static final String FOLDER = "vorn%20demo/";

    private int changesWanted;
    private int changesHeard;
    private String root;  // the URL of the root the demo works in

    public FileDemo() {
    }

    protected void startApp() {
        try {
            FileSystemRegistry.addFileSystemListener(this);
            String wanted = System.getProperty("vorn.filedemo.rootchanges");
            changesWanted = wanted == null ? 0 : Integer.parseInt(wanted);
            files();
            modes();
        } catch (Exception e) {
            print("failed: ".concat(e.toString()));
            fail();
            return;
        }
        if (changesWanted > 0) {
            // Nothing else ends the demo: whoever runs it learns what it waits for.
            print(new StringBuffer("waiting for ").append(changesWanted)
                    .append(" root changes (a storage card put in or taken out: a key script's card insert or card")
                    .append(" remove <name>)").toString());
        } else {
            end();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        FileSystemRegistry.removeFileSystemListener(this);
    }

    public void rootChanged(int state, String rootName) {
        print((state == ROOT_ADDED ? "root added " : "root removed ").concat(rootName));
        if (++changesHeard == changesWanted) {
            end();
        }
    }

    private void end() {
        print("done");
        destroyApp(true);
        notifyDestroyed();
    }

    // The demo's checks did not hold: it ends the run with status 3 (the application manager's
    // "could not be run"), so that whoever started it sees the failure. A MIDlet of a suite cannot
    // end the VM; the demo, a class of the image, ends it the way the manager does.
    private void fail() {
        destroyApp(true);
        MainTask.exitMainTask(Manager.CANNOT_RUN, false);
    }

    // The memory card when the roots list it, else the private folder.
    private static String workRoot(Vector roots) {
        String card = System.getProperty("fileconn.dir.memorycard");
        if (card != null && roots.contains(card.substring("file:///".length()))) {
            print(new StringBuffer("memory card ").append(card).append(" named ")
                    .append(System.getProperty("fileconn.dir.memorycard.name")).toString());
            return card;
        }
        String own = System.getProperty("fileconn.dir.private");
        print(new StringBuffer("no memory card: private folder ").append(own).append(" named ")
                .append(System.getProperty("fileconn.dir.private.name")).toString());
        return own;
    }

    private void files() throws IOException {
        Vector roots = sorted(FileSystemRegistry.listRoots());
        print("roots ".concat(join(roots)));
        root = workRoot(roots);
        String folder = root.concat(FOLDER);
        FileConnection dir = (FileConnection) Connector.open(folder);
        if (dir.exists()) {
            clear(dir);
        }
        dir.mkdir();
        print(new StringBuffer("made ").append(dir.getURL()).append(" (").append(dir.getPath()).append(dir.getName())
                .append(")").toString());

        FileConnection f = (FileConnection) Connector.open(folder.concat("notes.txt"));
        f.create();
        write(f.openOutputStream(), "Hello, world");
        write(f.openOutputStream(7), "card!");
        write(f.openOutputStream(1000), " Bye.");
        print(new StringBuffer(f.getName()).append(" holds \"").append(read(f)).append("\", ").append(f.fileSize())
                .append(" bytes").toString());
        f.rename("letter.txt");
        print("renamed to ".concat(f.getURL()));

        String[] others = {"b.txt", "photo.png"};
        for (int i = 0; i < others.length; i++) {
            FileConnection o = (FileConnection) Connector.open(folder.concat(others[i]));
            o.create();
            if (others[i].endsWith(".png")) {
                o.setHidden(true);
            }
            o.close();
        }
        FileConnection sub = (FileConnection) Connector.open(folder.concat("sub/"));
        sub.mkdir();
        sub.close();
        print("*.txt: ".concat(join(sorted(dir.list("*.txt", false)))));
        print("all: ".concat(join(sorted(dir.list()))));
        print("all with hidden: ".concat(join(sorted(dir.list("*", true)))));

        f.truncate(5);
        print(new StringBuffer("cut to \"").append(read(f)).append("\", ").append(f.fileSize()).append(" bytes")
                .toString());
        f.close();
        clear(dir);
        dir.delete();
        print(new StringBuffer("deleted; the folder exists: ").append(dir.exists()).toString());
        dir.close();
    }

    // Deletes what the folder holds (one level of folders deep).
    private static void clear(FileConnection dir) throws IOException {
        Vector names = sorted(dir.list("*", true));
        String url = dir.getURL();
        for (int i = 0; i < names.size(); i++) {
            FileConnection c = (FileConnection) Connector.open(url.concat((String) names.elementAt(i)));
            if (c.isDirectory()) {
                clear(c);
            }
            c.delete();
            c.close();
        }
    }

    private static void write(OutputStream out, String text) throws IOException {
        out.write(text.getBytes());
        out.close();
    }

    private static String read(FileConnection f) throws IOException {
        InputStream in = f.openInputStream();
        StringBuffer b = new StringBuffer();
        for (int c; (c = in.read()) >= 0;) {
            b.append((char) c);
        }
        in.close();
        return b.toString();
    }

    // ---- The modes ----

    static final String[] METHODS = {
        "exists", "isDirectory", "canRead", "canWrite", "isHidden", "fileSize", "directorySize", "lastModified",
        "totalSize", "list", "openInputStream", "openOutputStream", "create", "mkdir", "setHidden", "setWritable",
        "truncate", "getName",
    };
    static final int[] MODES = {Connector.READ, Connector.WRITE, Connector.READ_WRITE};

    // For each method, what a connection to an existing file allows in each mode, and after close.
    private void modes() throws IOException {
        String url = root.concat("modes.txt");
        FileConnection made = (FileConnection) Connector.open(url);
        made.create();
        write(made.openOutputStream(), "12345");
        for (int m = 0; m < METHODS.length; m++) {
            StringBuffer line = new StringBuffer("mode ").append(METHODS[m]).append(':');
            for (int k = 0; k <= MODES.length; k++) {
                FileConnection c = (FileConnection) Connector.open(url, k < MODES.length ? MODES[k] : Connector.READ);
                if (k == MODES.length) {
                    c.close();
                }
                String[] names = {"READ", "WRITE", "READ_WRITE", "closed"};
                line.append(k > 0 ? ", " : " ").append(names[k]).append(' ').append(outcome(c, m));
                c.close();
            }
            print(line.toString());
        }
        made.delete();
        made.close();
    }

    private static String outcome(FileConnection c, int method) {
        try {
            switch (method) {
                case 0: c.exists(); break;
                case 1: c.isDirectory(); break;
                case 2: c.canRead(); break;
                case 3: c.canWrite(); break;
                case 4: c.isHidden(); break;
                case 5: c.fileSize(); break;
                case 6: c.directorySize(false); break;
                case 7: c.lastModified(); break;
                case 8: c.totalSize(); break;
                case 9: c.list(); break;
                case 10: c.openInputStream().close(); break;
                case 11: c.openOutputStream().close(); break;
                case 12: c.create(); break;
                case 13: c.mkdir(); break;
                case 14: c.setHidden(false); break;
                case 15: c.setWritable(true); break;
                case 16: c.truncate(5); break;
                default: c.getName(); break;
            }
            return "ok";
        } catch (Exception e) {
            String name = e.getClass().getName();
            return name.substring(name.lastIndexOf('.') + 1);
        }
    }

    // ---- Text ----

    static Vector sorted(Enumeration e) {
        Vector v = new Vector();
        while (e.hasMoreElements()) {
            String s = (String) e.nextElement();
            int at = v.size();
            while (at > 0 && ((String) v.elementAt(at - 1)).compareTo(s) > 0) {
                at--;
            }
            v.insertElementAt(s, at);
        }
        return v;
    }

    static String join(Vector v) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < v.size(); i++) {
            b.append(i > 0 ? " " : "").append((String) v.elementAt(i));
        }
        return b.toString();
    }

    static void print(String s) {
        System.out.println("file: ".concat(s));
    }
}
