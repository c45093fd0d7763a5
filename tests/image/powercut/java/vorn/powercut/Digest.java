package vorn.powercut;

import java.io.InputStream;
import java.util.Enumeration;
import java.util.Vector;

import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.microedition.io.file.FileConnection;
import javax.microedition.rms.RecordStore;

// What the suite keeps, as one line of text that the workloads print after each change they were
// told had succeeded and the check prints at the next start: every record store of the suite with
// every record, every file and folder under the working folder of its private root, or every file
// and folder of the shared folder My Pictures with what the suite is charged there.
final class Digest {
    // The MIDlet that push registrations and the alarm name.
    static final String CHECK = "vorn.powercut.CheckMidlet";

    private Digest() {
    }

    // "connection=MIDlet,filter;..." of each push registration of the suite, in connection order,
    // then "alarm=" and the alarm's time (0: none), which only the MIDlet that set it can know
    // without changing it.
    static String pushes(long alarm) {
        String[] connections = PushRegistry.listConnections(false);
        sort(connections);
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < connections.length; i++) {
            b.append(connections[i]).append('=').append(PushRegistry.getMIDlet(connections[i])).append(',')
                    .append(PushRegistry.getFilter(connections[i])).append(';');
        }
        return b.append("alarm=").append(alarm).toString();
    }

    // The alarm's time, read by taking it away (0: none): for the check at the next start only.
    static long takeAlarm() {
        try {
            return PushRegistry.registerAlarm(CHECK, 0);
        } catch (Exception e) {
            return -1;
        }
    }

    // "name{id:size:hash,...}" for each store, in name order; "none" without stores.
    static String stores() {
        String[] names = RecordStore.listRecordStores();
        if (names == null) {
            return "none";
        }
        sort(names);
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < names.length; i++) {
            b.append(names[i]).append('{');
            try {
                RecordStore store = RecordStore.openRecordStore(names[i], false);
                try {
                    int next = store.getNextRecordID();
                    for (int id = 1; id < next; id++) {
                        byte[] data;
                        try {
                            data = store.getRecord(id);
                        } catch (javax.microedition.rms.InvalidRecordIDException gone) {
                            continue;
                        }
                        int size = data == null ? 0 : data.length;
                        b.append(id).append(':').append(size).append(':').append(hash(data, size)).append(',');
                    }
                } finally {
                    store.closeRecordStore();
                }
            } catch (Exception e) {
                b.append(e.toString());
            }
            b.append('}');
        }
        return b.toString();
    }

    // The working folder of the private root: "path size:hash[ hidden]" of each file and "path/" of
    // each folder, in name order; "none" when the folder does not exist.
    static String files() {
        StringBuffer b = new StringBuffer();
        try {
            FileConnection folder = (FileConnection) Connector.open(workingFolder(), Connector.READ);
            try {
                if (!folder.exists()) {
                    return "none";
                }
                list(folder.getURL(), "", b, new long[1]);
            } finally {
                folder.close();
            }
        } catch (Exception e) {
            b.append(e.toString());
        }
        return b.toString();
    }

    // The entries of My Pictures as files() lists them ("none" without any), then "charged <bytes>
    // costs <bytes>": what the suite is charged there (a quarter of the volume less the room it
    // has; it is the only suite that writes there) and what the entries cost (a file 4 KB for its
    // entry and its bytes in whole blocks of 4 KB, a folder 8 KB).
    static String shared() {
        StringBuffer b = new StringBuffer();
        long[] cost = new long[1];
        try {
            FileConnection root = (FileConnection) Connector.open(System.getProperty("fileconn.dir.photos"),
                                                                  Connector.READ);
            try {
                list(root.getURL(), "", b, cost);
                if (b.length() == 0) {
                    b.append("none ");
                }
                b.append("charged ").append(root.totalSize() / 4 - root.availableSize()).append(" costs ")
                        .append(cost[0]);
            } finally {
                root.close();
            }
        } catch (Exception e) {
            b.append(e.toString());
        }
        return b.toString();
    }

    // What opening the name a deleted file has on its way out gives: the exception's class.
    static String openAside() {
        try {
            Connector.open(workingFolder().concat("~vorn-deleted-1"), Connector.READ).close();
            return "opened";
        } catch (Exception e) {
            return e.getClass().getName();
        }
    }

    static String workingFolder() {
        return System.getProperty("fileconn.dir.private").concat("pc/");
    }

    private static void list(String url, String prefix, StringBuffer b, long[] cost) throws Exception {
        FileConnection folder = (FileConnection) Connector.open(url, Connector.READ);
        Vector names = new Vector();
        try {
            for (Enumeration e = folder.list("*", true); e.hasMoreElements();) {
                names.addElement(e.nextElement());
            }
        } finally {
            folder.close();
        }
        String[] sorted = new String[names.size()];
        names.copyInto(sorted);
        sort(sorted);
        for (int i = 0; i < sorted.length; i++) {
            String name = sorted[i];
            if (name.endsWith("/")) {
                b.append(prefix).append(name).append(' ');
                cost[0] += 8192;
                list(url.concat(name), prefix.concat(name), b, cost);
                continue;
            }
            FileConnection file = (FileConnection) Connector.open(url.concat(name), Connector.READ);
            try {
                byte[] data = new byte[(int) file.fileSize()];
                InputStream in = file.openInputStream();
                try {
                    int at = 0;
                    for (int n; at < data.length && (n = in.read(data, at, data.length - at)) > 0;) {
                        at += n;
                    }
                } finally {
                    in.close();
                }
                b.append(prefix).append(name).append(' ').append(data.length).append(':').append(hash(data, data.length));
                cost[0] += 4096 + (data.length + 4095) / 4096 * 4096;
                if (file.isHidden()) {
                    b.append(" hidden");
                }
                b.append(' ');
            } finally {
                file.close();
            }
        }
    }

    static FileConnection open(String url) throws java.io.IOException {
        return (FileConnection) Connector.open(url, Connector.READ_WRITE);
    }

    // The file made, its connection left open.
    static FileConnection create(String url) throws java.io.IOException {
        FileConnection file = open(url);
        file.create();
        return file;
    }

    // The folder made, or the entry deleted, through a connection of its own.
    static void mkdir(String url) throws java.io.IOException {
        FileConnection folder = open(url);
        folder.mkdir();
        folder.close();
    }

    static void delete(String url) throws java.io.IOException {
        FileConnection entry = open(url);
        entry.delete();
        entry.close();
    }

    // Writes the bytes in one piece at `at` through an output stream, closed.
    static void write(FileConnection file, long at, byte[] data) throws java.io.IOException {
        java.io.OutputStream out = file.openOutputStream(at);
        out.write(data);
        out.close();
    }

    // FNV-1a of the bytes, in hexadecimal.
    static String hash(byte[] data, int size) {
        int h = 0x811C9DC5;
        for (int i = 0; i < size; i++) {
            h = (h ^ (data[i] & 0xFF)) * 0x01000193;
        }
        return Integer.toHexString(h);
    }

    // Bytes that differ from one change to the next: `size` bytes made from `seed`.
    static byte[] bytes(int seed, int size) {
        byte[] b = new byte[size];
        int x = seed * 2654435 + 1;
        for (int i = 0; i < size; i++) {
            x = x * 1103515245 + 12345;
            b[i] = (byte) (x >>> 24);
        }
        return b;
    }

    private static void sort(String[] a) {
        for (int i = 1; i < a.length; i++) {
            String s = a[i];
            int j = i - 1;
            for (; j >= 0 && a[j].compareTo(s) > 0; j--) {
                a[j + 1] = a[j];
            }
            a[j + 1] = s;
        }
    }
}
