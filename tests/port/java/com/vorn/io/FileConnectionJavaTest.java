package com.vorn.io;

import vorn.test.Thrown;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Enumeration;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.FileSystemRegistry;

// FileConnection and Connector's file URLs run through the engine for the port's tests, on the
// card "Storage Card": what URLs are taken and how they read back, the moves of setFileConnection,
// the streams' rules, and the refusals of every method. Each method answers "" when its checks
// held, else what went wrong.
public final class FileConnectionJavaTest {
    static final String CARD = "file:///Storage%20Card/";

    private FileConnectionJavaTest() {
    }

    static FileConnection open(String url) throws IOException {
        return (FileConnection) Connector.open(url);
    }

    // The URLs Connector takes (with what getName, getPath and getURL give back) and those it
    // refuses.
    static String urls() throws Exception {
        String[][] taken = {
            // URL, name, path, URL read back
            {"file:///Storage Card/a.txt", "a.txt", "/Storage Card/", "file:///Storage%20Card/a.txt"},
            {"file://localhost/Storage%20Card/d/", "d/", "/Storage Card/", "file://localhost/Storage%20Card/d/"},
            {"file:///Storage%20Card/%C3%A9t%C3%A9%20%2523.txt", "\u00e9t\u00e9 %23.txt", "/Storage Card/",
                "file:///Storage%20Card/%C3%A9t%C3%A9%20%2523.txt"},
            {"file:///Storage Card/", "", "/Storage Card/", "file:///Storage%20Card/"},
            {"file:///Root/", "", "/Root/", "file:///Root/"},
            {"file:///Root/x/", "x/", "/Root/", "file:///Root/x/"},
            {"FILE:///My Music/x/y", "y", "/My Music/x/", "file:///My%20Music/x/y"},
        };
        for (int i = 0; i < taken.length; i++) {
            FileConnection c = open(taken[i][0]);
            if (!c.getName().equals(taken[i][1]) || !c.getPath().equals(taken[i][2]) || !c.getURL().equals(taken[i][3])) {
                return new StringBuffer(taken[i][0]).append(" gave ").append(c.getName()).append(" | ")
                        .append(c.getPath()).append(" | ").append(c.getURL()).toString();
            }
            c.close();
        }
        String[][] refused = {
            {"file://host/Storage Card/x", "IllegalArgumentException"},
            {"file:/Storage Card/x", "IllegalArgumentException"},
            {"file:///Storage Card/../Windows/x", "IllegalArgumentException"},
            {"file:///Storage Card/./x", "IllegalArgumentException"},
            {"file:///Storage Card//x", "IllegalArgumentException"},
            {"file:///Storage Card/a\\b", "IllegalArgumentException"},
            {"file:///Storage Card/a*b", "IllegalArgumentException"},
            {"file:///Storage Card/a:b", "IllegalArgumentException"},
            {"file:///Storage Card/%zz", "IllegalArgumentException"},
            {"file:///Storage Card/%C3", "IllegalArgumentException"},
            {"file:///Storage Card/%C0%80", "IllegalArgumentException"},
            {"file:///Storage Card/%ED%A0%80", "IllegalArgumentException"},
            {"file:///Storage Card/%2E%2E/x", "IllegalArgumentException"},
            {"file:///Nowhere/x", "ConnectionNotFoundException"},
            {"file:///", "ConnectionNotFoundException"},
            {"datagram://:5000", "ConnectionNotFoundException"},
            {"comm:COM0;baudrate=19200", "ConnectionNotFoundException"},
        };
        for (int i = 0; i < refused.length; i++) {
            final String url = refused[i][0];
            String s = new Thrown() {
                public void run() throws Exception {
                    Connector.open(url);
                }
            }.expect("", refused[i][1]);
            if (s != null) {
                return url.concat(": ").concat(s);
            }
        }
        return "";
    }

    static void write(OutputStream out, String text) throws IOException {
        out.write(text.getBytes());
        out.close();
    }

    static String read(InputStream in) throws IOException {
        StringBuffer b = new StringBuffer();
        for (int c; (c = in.read()) >= 0;) {
            b.append((char) c);
        }
        in.close();
        return b.toString();
    }

    // One input and one output stream at a time; streams outlive their connection; delete,
    // rename and truncate flush and close them; offsets; the Connector helpers.
    static String streams() throws Exception {
        final FileConnection f = open(CARD.concat("s.txt"));
        String s = new Thrown() {
            public void run() throws Exception {
                f.openInputStream();
            }
        }.expect("", "IOException");
        if (s != null) {
            return "input of a missing file: ".concat(s);
        }
        f.create();
        OutputStream out = f.openOutputStream();
        s = new Thrown() {
            public void run() throws Exception {
                f.openOutputStream();
            }
        }.expect("", "IOException");
        if (s != null) {
            return "second output stream: ".concat(s);
        }
        out.write("abcdef".getBytes());
        if (f.fileSize() != 0) {
            return "written before a flush";
        }
        f.truncate(3);  // flushes the stream first: the file holds six bytes, then three
        if (f.fileSize() != 3) {
            return "truncate after the stream's bytes: ".concat(String.valueOf(f.fileSize()));
        }
        out.close();
        final OutputStream late = f.openOutputStream(2);
        late.write('Z');
        f.close();
        late.write('Y');  // the stream outlives its connection
        late.close();
        s = new Thrown() {
            public void run() throws Exception {
                late.write(1);
            }
        }.expect("", "IOException");
        if (s != null) {
            return "write after close: ".concat(s);
        }
        if (!read(Connector.openInputStream(CARD.concat("s.txt"))).equals("abZY")) {
            return "offset write";
        }
        DataOutputStream data = Connector.openDataOutputStream(CARD.concat("s.txt"));
        data.writeInt(0x01020304);
        data.close();
        DataInputStream in = Connector.openDataInputStream(CARD.concat("s.txt"));
        if (in.readInt() != 0x01020304 || in.available() != 0) {
            return "data streams";
        }
        in.close();
        final FileConnection g = open(CARD.concat("s.txt"));
        final InputStream held = g.openInputStream();
        if (held.skip(100) != 4 || held.read() != -1) {
            return "skip past the end";
        }
        g.delete();
        s = new Thrown() {
            public void run() throws Exception {
                held.read();
            }
        }.expect("", "IOException");
        if (s != null) {
            return "read after the file was deleted: ".concat(s);
        }
        s = new Thrown() {
            public void run() throws Exception {
                g.openOutputStream(-1);
            }
        }.expect("", "IllegalArgumentException");
        return s == null ? "" : "negative offset: ".concat(s);
    }

    // Directories: mkdir, list with filters, delete of a full one, rename and its refusals,
    // setFileConnection down, across and up, and the refusals of each.
    static String directories() throws Exception {
        final FileConnection d = open(CARD.concat("d"));
        d.mkdir();
        if (!d.getURL().endsWith("/d/") || !d.isDirectory()) {
            return "mkdir without a closing slash";
        }
        String[] files = {"a.txt", "B.TXT", "c.bin", "dd.txt"};
        for (int i = 0; i < files.length; i++) {
            FileConnection f = open(CARD.concat("d/").concat(files[i]));
            f.create();
            f.close();
        }
        open(CARD.concat("d/e/")).mkdir();
        String[][] filters = {{"*.txt", "a.txt B.TXT dd.txt"}, {"?", ""}, {"*", "a.txt B.TXT c.bin dd.txt e/"},
            {"d*t", "dd.txt"}, {"*b*", "B.TXT c.bin"}, {"e", "e/"}};
        for (int i = 0; i < filters.length; i++) {
            String want = " ".concat(filters[i][1]).concat(" ");
            int count = 0;
            for (Enumeration e = d.list(filters[i][0], false); e.hasMoreElements(); count++) {
                if (want.indexOf(" ".concat((String) e.nextElement()).concat(" ")) < 0) {
                    return "filter ".concat(filters[i][0]).concat(" took more");
                }
            }
            if (count != words(filters[i][1])) {
                return "filter ".concat(filters[i][0]).concat(" took too few");
            }
        }
        Thrown[] refused = {
            new Thrown() {
                public void run() throws Exception {
                    d.list(null, false);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.list("e/*", false);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.delete();
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename("x/y");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename("x\\y");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename("a:b");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename("..");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename("");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.rename(null);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.setFileConnection("missing");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.setFileConnection("e/f");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.create();
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    d.fileSize();
                }
            },
        };
        String[] thrown = {"NullPointerException", "IllegalArgumentException", "IOException", "IllegalArgumentException",
            "IllegalArgumentException", "IOException", "IOException", "IOException", "NullPointerException",
            "IOException", "IllegalArgumentException", "IOException", "IOException"};
        for (int i = 0; i < refused.length; i++) {
            String s = refused[i].expect("", thrown[i]);
            if (s != null) {
                return "directory call ".concat(String.valueOf(i)).concat(": ").concat(s);
            }
        }
        d.setFileConnection("a.txt");
        if (!d.getName().equals("a.txt") || d.isDirectory()) {
            return "down to a file";
        }
        String s = new Thrown() {
            public void run() throws Exception {
                d.setFileConnection("..");
            }
        }.expect("", "IOException");
        if (s != null) {
            return "a move from a file: ".concat(s);
        }
        final FileConnection up = open(CARD.concat("d/e/"));
        up.setFileConnection("..");
        up.setFileConnection("..");
        if (!up.getURL().equals(CARD)) {
            return "up to the root: ".concat(up.getURL());
        }
        s = new Thrown() {
            public void run() throws Exception {
                up.setFileConnection("..");
            }
        }.expect("", "IOException");
        if (s != null) {
            return "above the root: ".concat(s);
        }
        if (!up.getName().equals("") || !up.getPath().equals("/Storage Card/")) {
            return "the root's name and path: ".concat(up.getName()).concat(" | ").concat(up.getPath());
        }
        Thrown[] rootRefused = {
            new Thrown() {
                public void run() throws Exception {
                    up.rename("Other Card");
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    up.delete();
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    up.mkdir();
                }
            },
        };
        for (int i = 0; i < rootRefused.length; i++) {
            s = rootRefused[i].expect("", "IOException");
            if (s != null) {
                return "root call ".concat(String.valueOf(i)).concat(": ").concat(s);
            }
        }
        d.rename("renamed.txt");
        final FileConnection other = open(CARD.concat("d/c.bin"));
        s = new Thrown() {
            public void run() throws Exception {
                other.rename("renamed.txt");
            }
        }.expect("", "IOException");
        if (s != null) {
            return "rename onto a file: ".concat(s);
        }
        FileConnection e = open(CARD.concat("d/e/"));
        e.rename("f/");
        if (!e.getURL().endsWith("/d/f/") || !e.isDirectory()) {
            return "renamed directory: ".concat(e.getURL());
        }
        s = new Thrown() {
            public void run() throws Exception {
                FileSystemRegistry.addFileSystemListener(null);
            }
        }.expect("", "NullPointerException");
        return s == null ? "" : "a null listener: ".concat(s);
    }

    // The number of blank-separated words.
    static int words(String text) {
        int n = text.length() == 0 ? 0 : 1;
        for (int i = text.indexOf(' '); i >= 0; i = text.indexOf(' ', i + 1)) {
            n++;
        }
        return n;
    }

    // Writes beyond the storage quota fail with IOException and leave what was written before.
    static String quota(int quota) throws Exception {
        FileConnection f = open(CARD.concat("q.bin"));
        f.create();
        OutputStream out = f.openOutputStream();
        out.write(new byte[quota / 2]);
        out.flush();
        try {
            out.write(new byte[quota]);
            out.flush();
            return "written beyond the quota";
        } catch (IOException expected) {
        }
        long size = f.fileSize();
        return size == quota / 2 ? "" : "size after the refusal: ".concat(String.valueOf(size));
    }
}
