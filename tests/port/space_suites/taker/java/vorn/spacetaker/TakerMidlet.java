package vorn.spacetaker;

import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// Takes all the room its suite has in one root with one kind of entry ("vorn.space.kind"): empty
// folders, empty files, empty record stores, pieces of 1000 bytes appended to one file, or push
// registrations of SMS ports; the root is the fileconn.dir folder named by "vorn.space.root"
// (private by default), and the entries are numbered from "vorn.space.first" (0 by default) on, so
// that a later run makes new ones. It prints how many it made before the refusal and what refused
// it (or, with "vorn.space.limit", that it made that many), then the room the root reports.
public class TakerMidlet extends MIDlet {
    static final int PIECE = 1000;

    private String root;
    private OutputStream data;

    protected void startApp() {
        String kind = System.getProperty("vorn.space.kind");
        String key = System.getProperty("vorn.space.root");
        root = System.getProperty("fileconn.dir.".concat(key == null ? "private" : key));
        String first = System.getProperty("vorn.space.first");
        int start = first == null ? 0 : Integer.parseInt(first);
        String limit = System.getProperty("vorn.space.limit");
        int most = limit == null ? Integer.MAX_VALUE : Integer.parseInt(limit);
        int made = 0;
        String refusal = null;
        try {
            for (; made < most; made++) {
                make(kind, start + made);
            }
        } catch (Exception e) {
            refusal = e.getClass().getName();
        }
        print(refusal == null ? kind + " made " + made : kind + " refused after " + made + ": " + refusal);
        try {
            if (data != null) {
                data.close();
            }
        } catch (Exception e) {
            // what was refused stays refused
        }
        try {
            FileConnection c = (FileConnection) Connector.open(root);
            print("room " + c.availableSize() + " of " + c.totalSize());
            c.close();
        } catch (Exception e) {
            print("room failed: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    private void make(String kind, int n) throws Exception {
        if ("folders".equals(kind)) {
            FileConnection c = (FileConnection) Connector.open(root + "d" + n + "/");
            try {
                c.mkdir();
            } finally {
                c.close();
            }
        } else if ("files".equals(kind)) {
            FileConnection c = (FileConnection) Connector.open(root + "f" + n);
            try {
                c.create();
            } finally {
                c.close();
            }
        } else if ("stores".equals(kind)) {
            RecordStore.openRecordStore("s" + n, true).closeRecordStore();
        } else if ("registrations".equals(kind)) {
            PushRegistry.registerConnection("sms://:" + (16000 + n), getClass().getName(), "*");
        } else if ("data".equals(kind)) {
            if (data == null) {
                FileConnection c = (FileConnection) Connector.open(root.concat("data.bin"));
                if (!c.exists()) {
                    c.create();
                }
                data = c.openOutputStream(c.fileSize());
                c.close();
            }
            data.write(new byte[PIECE]);
        } else {
            throw new IllegalArgumentException("no kind " + kind);
        }
    }

    static void print(String line) {
        System.out.println("space: ".concat(line));
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
