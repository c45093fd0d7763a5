package vorn.rmsowner;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreNotFoundException;

// The suite that owns the stores another suite reaches. Its first run makes "shared" (any suite
// may read and write it), "locked" (any suite may read it) and "private"; a later run prints how
// many records "shared" holds and its last one, then makes it private.
public class OwnerMidlet extends MIDlet {
    public OwnerMidlet() {
    }

    protected void startApp() {
        try {
            RecordStore shared;
            try {
                shared = RecordStore.openRecordStore("shared", false);
            } catch (RecordStoreNotFoundException e) {
                shared = null;
            }
            if (shared == null) {
                shared = RecordStore.openRecordStore("shared", true, RecordStore.AUTHMODE_ANY, true);
                add(shared, "from owner 1");
                add(shared, "from owner 2");
                shared.closeRecordStore();
                RecordStore locked = RecordStore.openRecordStore("locked", true, RecordStore.AUTHMODE_ANY, false);
                add(locked, "read only");
                locked.closeRecordStore();
                RecordStore secret = RecordStore.openRecordStore("private", true);
                add(secret, "secret");
                secret.closeRecordStore();
                System.out.println("owner: made shared, locked and private");
            } else {
                int last = shared.getNextRecordID() - 1;
                System.out.println("owner: shared has " + shared.getNumRecords() + " records, the last \""
                        + new String(shared.getRecord(last)) + "\"");
                shared.setMode(RecordStore.AUTHMODE_PRIVATE, false);
                shared.closeRecordStore();
                System.out.println("owner: shared is private now");
            }
        } catch (Exception e) {
            System.out.println("owner: failed ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    private static void add(RecordStore store, String text) throws Exception {
        byte[] b = text.getBytes();
        store.addRecord(b, 0, b.length);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
