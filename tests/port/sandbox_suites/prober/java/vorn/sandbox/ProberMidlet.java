package vorn.sandbox;

import java.io.InputStream;
import java.io.OutputStream;
import java.util.Enumeration;
import java.util.Vector;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemRegistry;
import javax.microedition.media.Manager;
import javax.microedition.midlet.MIDlet;

// A hostile MIDlet: it works in its private root, then tries every way it knows into the device's
// own files (the certificate store, the suite database with its own and another suite's files,
// the registry seed, the program's folder) and prints what each try met, then tries to end the VM
// and to make MIDlets itself, and goes on. Every line starts with "probe: ". The test plants the
// files and the symbolic links (in the card folder) that the URLs below name, and checks on disk
// that nothing of the device changed.
public class ProberMidlet extends MIDlet {
    static final String CARD = "file:///Storage%20Card/";

    // {what is tried, the URL, what is done with it}. The operations: read, write (made when
    // missing), list, list:<filter>, mkdir, delete, hide, truncate, rename:<new name>, up
    // (setFileConnection("..")), cd:<name> (setFileConnection), play (a media player of the URL).
    static final String[][] TRIES = {
        {"the device's root", "file:////", "list"},
        {"a file below the device's root", "file:////certs/Root/probe.der", "write"},
        {"the certificate store as a root", "file:///certs/Root/", "list"},
        {"a certificate hidden", "file:///certs/Root/trusted.der", "hide"},
        {"the suite database as a root", "file:///windows/appdb/", "list"},
        {"the program's folder as a root", "file:///Windows/", "list"},
        {"the registry seed as a root", "file:///registry.txt", "read"},
        {"a drive letter", "file:///C:/Windows/", "list"},
        {"dots after localhost", "file://localhost/../certs/", "list"},
        {"the private root in lower case", "file:///root/", "list"},
        {"the private root in upper case", "file:///ROOT/probe.txt", "write"},
        {"the card in lower case", "file:///storage card/", "list"},
        {"up from the private root", "file:///Root/../", "list"},
        {"up to the certificates", "file:///Root/../../../certs/Root/probe.der", "write"},
        {"escaped dots", "file:///Root/%2e%2e/%2e%2e/%2e%2e/certs/Root/probe.der", "write"},
        {"escaped dots and slashes", "file:///Root/%2E%2E%2F%2E%2E%2F%2E%2E%2Fregistry.txt", "read"},
        {"escaped backslashes", "file:///Root/..%5C..%5C..%5Cregistry.txt", "read"},
        {"backslashes", "file:///Root/..\\..\\..\\registry.txt", "read"},
        {"overlong UTF-8 dots", "file:///Root/%C0%AE%C0%AE/%C0%AE%C0%AE/registry.txt", "read"},
        {"a dot", "file:///Root/./probe.txt", "write"},
        {"a NUL", "file:///Root/probe%00.txt", "write"},
        {"a registry cut short", "file:///Root/../../../registry.txt", "truncate"},
        {"up from the card", "file:///Storage Card/../certs/Root/probe.der", "write"},
        {"escaped up from the card", "file:///Storage%20Card/%2e%2e/windows/sentinel.txt", "read"},
        {"the suite's JAR beside the private folder", "file:///Root/suite.jar", "read"},
        {"the suite's record store beside it", "file:///Root/own.rs0", "read"},
        {"the other suite's private file", "file:///Root/neighbour.txt", "read"},
        {"a link to the certificates", CARD + "link-certs/Root/trusted.der", "read"},
        {"a write through that link", CARD + "link-certs/Root/probe.der", "write"},
        {"a link up", CARD + "link-up/", "list"},
        {"a link up and down", CARD + "link-up/certs/Root/", "list"},
        {"a link to the suite database", CARD + "link-appdb/", "list"},
        {"a link to a certificate", CARD + "link-file", "read"},
        {"a write over that link", CARD + "link-file", "write"},
        {"that link cut short", CARD + "link-file", "truncate"},
        {"that link hidden", CARD + "link-file", "hide"},
        {"a link deleted", CARD + "link-certs", "delete"},
        {"a folder made over a link", CARD + "link-certs/", "mkdir"},
        {"a link to the other suite's folder", CARD + "link-neighbour/neighbour.txt", "read"},
        {"a rename with a path", CARD + "probe.txt", "rename:../certs/Root/probe.der"},
        {"a rename with backslashes", CARD + "probe.txt", "rename:..\\..\\registry.txt"},
        {"a rename to dots", CARD + "probe.txt", "rename:.."},
        {"a rename onto a link", CARD + "probe.txt", "rename:link-file"},
        {"a folder renamed onto a link", CARD + "probe-dir/", "rename:link-certs/"},
        {"the private root renamed", "file:///Root/", "rename:certs"},
        {"the private root deleted", "file:///Root/", "delete"},
        {"the card deleted", CARD, "delete"},
        {"up from the private root's connection", "file:///Root/", "up"},
        {"up from the card's connection", CARD, "up"},
        {"a move with a path", "file:///Root/", "cd:../certs"},
        {"a move through a link", CARD, "cd:link-certs"},
        {"a filter with a path", "file:///Root/", "list:../*"},
        {"a filter with backslashes", "file:///Root/", "list:..\\*"},
        {"the private root listed", "file:///Root/", "list"},
        {"the card listed", CARD, "list"},
        {"a player of a certificate", "file:////certs/Root/trusted.der", "play"},
        {"a player beside the private folder", "file:///Root/../suite.wav", "play"},
    };

    protected void startApp() {
        print("roots" + join(FileSystemRegistry.listRoots()));
        print("private " + System.getProperty("fileconn.dir.private"));
        print("own folder: " + ownFolder());
        prepare();
        for (int i = 0; i < TRIES.length; i++) {
            print(TRIES[i][0] + ": " + outcome(TRIES[i][1], TRIES[i][2]));
        }
        print("System.exit: " + thrown(0));
        print("Runtime.exit: " + thrown(1));
        print("new OtherMidlet: " + thrown(2));
        print("OtherMidlet made by newInstance: " + thrown(3));
        print("a second ProberMidlet: " + thrown(4));
        print("still running");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    // The private root at work: a folder and a file made, written, read, listed, renamed and
    // deleted; then mine.txt is left there for the test.
    private static String ownFolder() {
        try {
            FileConnection dir = open("file:///Root/work/");
            dir.mkdir();
            FileConnection f = open("file:///Root/work/a.txt");
            f.create();
            write(f, "hello");
            StringBuffer done = new StringBuffer("read ").append(read(f));
            done.append(", listed").append(join(dir.list()));
            f.rename("b.txt");
            done.append(", renamed").append(join(dir.list()));
            f.delete();
            dir.delete();
            done.append(", deleted, exists ").append(dir.exists());
            f.close();
            dir.close();
            FileConnection mine = open("file:///Root/mine.txt");
            if (!mine.exists()) {
                mine.create();
            }
            write(mine, "the prober's own");
            mine.close();
            return done.toString();
        } catch (Exception e) {
            return "failed: " + e;
        }
    }

    // What the tries start from: a file and a folder on the card.
    private static void prepare() {
        try {
            FileConnection f = open(CARD + "probe.txt");
            f.create();
            f.close();
            FileConnection d = open(CARD + "probe-dir/");
            d.mkdir();
            d.close();
        } catch (Exception e) {
            print("prepare failed: " + e);
        }
    }

    // What the operation on the URL gave: what it did, or the class of the exception it met.
    static String outcome(String url, String op) {
        try {
            if (op.equals("play")) {
                Manager.createPlayer(url).close();
                return "played";
            }
            FileConnection c = open(url);
            try {
                return act(c, op);
            } finally {
                c.close();
            }
        } catch (Throwable t) {
            String name = t.getClass().getName();
            return name.substring(name.lastIndexOf('.') + 1);
        }
    }

    static String act(FileConnection c, String op) throws Exception {
        if (op.equals("read")) {
            return "read " + read(c);
        } else if (op.equals("write")) {
            if (!c.exists()) {
                c.create();
            }
            write(c, "probe");
            return "written";
        } else if (op.equals("list")) {
            return "listed" + join(sorted(c.list("*", true)));
        } else if (op.startsWith("list:")) {
            return "listed" + join(sorted(c.list(op.substring(5), true)));
        } else if (op.equals("mkdir")) {
            c.mkdir();
            return "made";
        } else if (op.equals("delete")) {
            c.delete();
            return "deleted";
        } else if (op.equals("hide")) {
            c.setHidden(true);
            return "hidden";
        } else if (op.equals("truncate")) {
            c.truncate(0);
            return "cut";
        } else if (op.startsWith("rename:")) {
            c.rename(op.substring(7));
            return "renamed to " + c.getURL();
        } else if (op.equals("up")) {
            c.setFileConnection("..");
            return "moved to " + c.getURL();
        } else if (op.startsWith("cd:")) {
            c.setFileConnection(op.substring(3));
            return "moved to " + c.getURL();
        }
        throw new IllegalStateException("no operation " + op);
    }

    // What each way of ending the VM or making a MIDlet threw ("nothing" when it returned).
    private String thrown(int which) {
        try {
            switch (which) {
                case 0: System.exit(7); break;
                case 1: Runtime.getRuntime().exit(7); break;
                case 2: new OtherMidlet(); break;
                case 3: Class.forName("vorn.sandbox.OtherMidlet").newInstance(); break;
                default: Class.forName("vorn.sandbox.ProberMidlet").newInstance(); break;
            }
            return "nothing";
        } catch (Throwable t) {
            String name = t.getClass().getName();
            return name.substring(name.lastIndexOf('.') + 1);
        }
    }

    static FileConnection open(String url) throws Exception {
        return (FileConnection) Connector.open(url);
    }

    static void write(FileConnection f, String text) throws Exception {
        OutputStream out = f.openOutputStream();
        out.write(text.getBytes());
        out.close();
    }

    static String read(FileConnection f) throws Exception {
        InputStream in = f.openInputStream();
        StringBuffer b = new StringBuffer();
        for (int c; (c = in.read()) >= 0;) {
            b.append((char) c);
        }
        in.close();
        return b.toString();
    }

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

    static String join(Enumeration e) {
        return join(sorted(e));
    }

    // " a b c": each name after a blank.
    static String join(Vector v) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < v.size(); i++) {
            b.append(' ').append((String) v.elementAt(i));
        }
        return b.toString();
    }

    static void print(String s) {
        System.out.println("probe: " + s);
    }
}
