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
// every record, and every file and folder under the working folder of its private root.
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
                list(folder.getURL(), "", b);
            } finally {
                folder.close();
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

    private static void list(String url, String prefix, StringBuffer b) throws Exception {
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
                list(url.concat(name), prefix.concat(name), b);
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
                if (file.isHidden()) {
                    b.append(" hidden");
                }
                b.append(' ');
            } finally {
                file.close();
            }
        }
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
