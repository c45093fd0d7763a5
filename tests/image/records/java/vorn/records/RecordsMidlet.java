package vorn.records;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// Counts the records of its store "kept", adds one and ends: what an update keeps and a removal
// takes away.
public class RecordsMidlet extends MIDlet {
    protected void startApp() {
        try {
            RecordStore store = RecordStore.openRecordStore("kept", true);
            int before = store.getNumRecords();
            store.addRecord(new byte[] {1}, 0, 1);
            store.closeRecordStore();
            System.out.println("records: " + before + " in " + getAppProperty("MIDlet-Version"));
        } catch (Exception e) {
            System.out.println("records: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
