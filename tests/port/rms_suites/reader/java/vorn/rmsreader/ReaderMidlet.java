package vorn.rmsreader;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// A suite of another vendor that reaches the stores of "Store Owner" by their names, its vendor and
// suite: what it may read and write it does, each refusal it prints with the exception's class.
public class ReaderMidlet extends MIDlet {
    private static final String VENDOR = "Vorn Tests";
    private static final String SUITE = "Store Owner";

    public ReaderMidlet() {
    }

    protected void startApp() {
        try {
            RecordStore shared = RecordStore.openRecordStore("shared", VENDOR, SUITE);
            print("shared holds " + records(shared));
            byte[] b = "from reader".getBytes();
            print("added " + shared.addRecord(b, 0, b.length) + " to shared");
            shared.closeRecordStore();
        } catch (Exception e) {
            print("shared " + refused(e));
        }
        RecordStore locked = null;
        try {
            locked = RecordStore.openRecordStore("locked", VENDOR, SUITE);
            print("locked holds " + records(locked));
        } catch (Exception e) {
            print("locked " + refused(e));
        }
        try {
            locked.addRecord(new byte[1], 0, 1);
            print("locked took a record");
        } catch (Exception e) {
            print("locked addRecord " + refused(e));
        }
        try {
            locked.setRecord(1, new byte[1], 0, 1);
            print("locked took a change");
        } catch (Exception e) {
            print("locked setRecord " + refused(e));
        }
        try {
            locked.setMode(RecordStore.AUTHMODE_ANY, true);
            print("locked changed its mode");
        } catch (Exception e) {
            print("locked setMode " + refused(e));
        }
        try {
            locked.closeRecordStore();
        } catch (Exception e) {
            print("locked close " + refused(e));
        }
        String[][] absent = {{"private", VENDOR, SUITE}, {"shared", "vorn tests", SUITE}, {"shared", VENDOR, "Store"},
                {"none", VENDOR, SUITE}};
        for (int i = 0; i < absent.length; i++) {
            try {
                RecordStore.openRecordStore(absent[i][0], absent[i][1], absent[i][2]).closeRecordStore();
                print(absent[i][0] + " of " + absent[i][1] + "/" + absent[i][2] + " opened");
            } catch (Exception e) {
                print(absent[i][0] + " of " + absent[i][1] + "/" + absent[i][2] + " " + refused(e));
            }
        }
        try {
            RecordStore.deleteRecordStore("shared");
            print("deleted the owner's shared");
        } catch (Exception e) {
            print("delete shared " + refused(e));
        }
        try {
            String[] own = RecordStore.listRecordStores();
            print("own stores " + (own == null ? "none" : String.valueOf(own.length)));
        } catch (Exception e) {
            print("own stores " + refused(e));
        }
        notifyDestroyed();
    }

    private static String refused(Exception e) {
        return "refused: " + e.getClass().getName();
    }

    private static void print(String line) {
        System.out.println("reader: ".concat(line));
    }

    // The records in the order of their ids, apart by ", ".
    private static String records(RecordStore store) throws Exception {
        StringBuffer out = new StringBuffer();
        int next = store.getNextRecordID();
        for (int id = 1; id < next; id++) {
            try {
                out.append(out.length() == 0 ? "" : ", ").append(new String(store.getRecord(id)));
            } catch (javax.microedition.rms.InvalidRecordIDException e) {
                // deleted
            }
        }
        return out.toString();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
