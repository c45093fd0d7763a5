package com.vorn.demo;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;

// A MIDlet of record stores (`vorn com.vorn.demo.RecordStoreDemo`) that runs by itself, prints what
// it does and ends. Its first run makes the store "fruit": it adds four records, changes one,
// deletes one and walks the store sorted, filtered and kept updated while one more is added; a
// later run finds the records the earlier one left. A store that fails its checks is refused.
//
// With -Dvorn.rmsdemo.churn=<n> it rewrites the store "churn" n times instead: every change is the
// next of a fixed sequence of adds, changes and deletes, so the version alone tells what the store
// must hold. At start it checks the store against the version it finds ("churn at <version>") and
// prints every change it makes ("churn wrote <version>"), which shows that a run stopped at any
// moment leaves the store at the last version printed or the one after it.
public class RecordStoreDemo extends MIDlet implements RecordListener, RecordComparator, RecordFilter {
    static final String STORE = "fruit";
    static final String CHURN = "churn";

    public RecordStoreDemo() {
    }

    protected void startApp() {
        String churn = System.getProperty("vorn.rmsdemo.churn");
        try {
            if (churn != null) {
                churn(Integer.parseInt(churn));
            } else {
                demo();
            }
        } catch (Exception e) {
            print("refused: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    private void demo() throws RecordStoreException {
        RecordStore rs = RecordStore.openRecordStore(STORE, true);
        try {
            print(new StringBuffer("opened ").append(rs.getName()).append(", ").append(rs.getNumRecords())
                    .append(" records").toString());
            if (rs.getNumRecords() == 0) {
                firstRun(rs);
            } else {
                RecordEnumeration e = rs.enumerateRecords(null, null, false);
                while (e.hasNextElement()) {
                    int id = e.nextRecordId();
                    print(new StringBuffer("found ").append(id).append(' ').append(text(rs.getRecord(id))).toString());
                }
                e.destroy();
            }
            print(new StringBuffer("version ").append(rs.getVersion()).append(", next id ")
                    .append(rs.getNextRecordID()).append(", ").append(rs.getNumRecords()).append(" records")
                    .toString());
        } finally {
            rs.closeRecordStore();
        }
        String[] names = RecordStore.listRecordStores();
        print("stores ".concat(names == null ? "none" : join(names)));
    }

    private void firstRun(RecordStore rs) throws RecordStoreException {
        rs.addRecordListener(this);
        String[] fruit = {"pear", "apple", "fig", "banana"};
        for (int i = 0; i < fruit.length; i++) {
            byte[] b = fruit[i].getBytes();
            int id = rs.addRecord(b, 0, b.length);
            print(new StringBuffer("added ").append(id).append(' ').append(fruit[i]).toString());
        }
        byte[] apricot = "apricot".getBytes();
        rs.setRecord(2, apricot, 0, apricot.length);
        print("set 2 apricot");
        rs.deleteRecord(3);
        print("deleted 3");

        print("sorted ".concat(walk(rs.enumerateRecords(null, this, false))));
        print("five letters or more ".concat(walk(rs.enumerateRecords(this, this, false))));
        RecordEnumeration updated = rs.enumerateRecords(null, this, true);
        byte[] cherry = "cherry".getBytes();
        rs.addRecord(cherry, 0, cherry.length);
        print("kept updated ".concat(walk(updated)));
        print("backwards ".concat(walkBack(updated)));
    }

    // The listener of the fruit store.
    public void recordAdded(RecordStore s, int id) {
        print("heard added ".concat(String.valueOf(id)));
    }

    public void recordChanged(RecordStore s, int id) {
        print("heard changed ".concat(String.valueOf(id)));
    }

    public void recordDeleted(RecordStore s, int id) {
        print("heard deleted ".concat(String.valueOf(id)));
    }

    // The order of the walks: by name.
    public int compare(byte[] a, byte[] b) {
        int c = text(a).compareTo(text(b));
        return c < 0 ? PRECEDES : c > 0 ? FOLLOWS : EQUIVALENT;
    }

    // The filtered walk takes names of five letters or more.
    public boolean matches(byte[] candidate) {
        return candidate.length >= 5;
    }

    // The records of the enumeration from its first.
    private static String walk(RecordEnumeration e) throws RecordStoreException {
        StringBuffer b = new StringBuffer();
        e.reset();
        while (e.hasNextElement()) {
            b.append(b.length() > 0 ? " " : "").append(text(e.nextRecord()));
        }
        return b.toString();
    }

    // The records of the enumeration from its last (previousRecord right after a reset), which
    // destroys it.
    private static String walkBack(RecordEnumeration e) throws RecordStoreException {
        StringBuffer b = new StringBuffer();
        e.reset();
        while (e.hasPreviousElement()) {
            b.append(b.length() > 0 ? " " : "").append(text(e.previousRecord()));
        }
        e.destroy();
        return b.toString();
    }

    // ---- Churn ----

    private void churn(int writes) throws RecordStoreException {
        RecordStore rs = RecordStore.openRecordStore(CHURN, true);
        try {
            int version = rs.getVersion();
            String broken = check(rs, version);
            if (broken != null) {
                print(new StringBuffer("churn broken at ").append(version).append(": ").append(broken).toString());
                return;
            }
            print("churn at ".concat(String.valueOf(version)));
            Churn c = Churn.replay(version);
            for (int k = version + 1; k <= version + writes; k++) {
                c.apply(rs, k);
                print("churn wrote ".concat(String.valueOf(k)));
            }
        } finally {
            rs.closeRecordStore();
        }
    }

    // Why the store does not hold what the version says it must, or null.
    private static String check(RecordStore rs, int version) throws RecordStoreException {
        Churn expected = Churn.replay(version);
        if (rs.getNumRecords() != expected.count || rs.getNextRecordID() != expected.nextId) {
            return "records or IDs";
        }
        for (int i = 0; i < expected.count; i++) {
            byte[] want = Churn.payload(expected.writes[i]);
            byte[] got = rs.getRecord(expected.ids[i]);
            if (got == null || got.length != want.length) {
                return "size of record ".concat(String.valueOf(expected.ids[i]));
            }
            for (int j = 0; j < want.length; j++) {
                if (got[j] != want[j]) {
                    return "bytes of record ".concat(String.valueOf(expected.ids[i]));
                }
            }
        }
        return null;
    }

    // The churn store as its changes leave it: up to three records, each holding the payload of the
    // change that wrote it last.
    static final class Churn {
        final int[] ids = new int[3];
        final int[] writes = new int[3];
        int count;
        int nextId = 1;

        // The store after changes 1 to version.
        static Churn replay(int version) {
            Churn c = new Churn();
            for (int k = 1; k <= version; k++) {
                c.step(null, k);
            }
            return c;
        }

        void apply(RecordStore rs, int k) throws RecordStoreException {
            step(rs, k);
        }

        // Change k: an add while fewer than three records exist, else a change of one of them
        // (even k) or a delete of the oldest (odd k).
        private void step(RecordStore rs, int k) {
            try {
                if (count < 3) {
                    byte[] p = payload(k);
                    if (rs != null) {
                        rs.addRecord(p, 0, p.length);
                    }
                    ids[count] = nextId++;
                    writes[count++] = k;
                } else if (k % 2 == 0) {
                    int i = k % count;
                    byte[] p = payload(k);
                    if (rs != null) {
                        rs.setRecord(ids[i], p, 0, p.length);
                    }
                    writes[i] = k;
                } else {
                    if (rs != null) {
                        rs.deleteRecord(ids[0]);
                    }
                    for (int i = 1; i < count; i++) {
                        ids[i - 1] = ids[i];
                        writes[i - 1] = writes[i];
                    }
                    count--;
                }
            } catch (RecordStoreException e) {
                throw new RuntimeException(e.toString());
            }
        }

        // The bytes change k writes: k itself, then bytes made from k, 100 to 4099 in all.
        static byte[] payload(int k) {
            byte[] p = new byte[100 + ((k * 7919) & 0x7FFFFFFF) % 4000];
            p[0] = (byte) (k >>> 24);
            p[1] = (byte) (k >>> 16);
            p[2] = (byte) (k >>> 8);
            p[3] = (byte) k;
            for (int i = 4; i < p.length; i++) {
                p[i] = (byte) (k * 31 + i);
            }
            return p;
        }
    }

    static String text(byte[] b) {
        return b == null ? "" : new String(b);
    }

    static String join(String[] a) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < a.length; i++) {
            b.append(i > 0 ? " " : "").append(a[i]);
        }
        return b.toString();
    }

    static void print(String s) {
        System.out.println("rms: ".concat(s));
    }
}
