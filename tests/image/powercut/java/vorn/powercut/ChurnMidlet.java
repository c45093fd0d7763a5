package vorn.powercut;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// Changes record stores as a MIDlet does, saying after each change that returned what the suite's
// stores then hold: a store made and filled, its records set until its log is compacted and after,
// one deleted and one added; a second store made, written and deleted; a third made.
public class ChurnMidlet extends MIDlet {
    private int acked;

    protected void startApp() {
        System.out.println("powercut: start ".concat(Digest.stores()));
        try {
            RecordStore churn = RecordStore.openRecordStore("churn", true);
            acked();
            for (int i = 0; i < 4; i++) {
                churn.addRecord(Digest.bytes(i, 1500), 0, 1500);
                acked();
            }
            // The log holds the snapshot and the adds (about 6 KB): it is compacted once it passes
            // twice the store and 16 KB, about the fifteenth set.
            for (int i = 0; i < 20; i++) {
                byte[] data = Digest.bytes(100 + i, 1500 + i);
                churn.setRecord(1 + i % 4, data, 0, data.length);
                acked();
            }
            churn.deleteRecord(2);
            acked();
            churn.addRecord(Digest.bytes(7, 300), 0, 300);
            acked();
            churn.closeRecordStore();
            RecordStore scratch = RecordStore.openRecordStore("scratch", true);
            acked();
            scratch.addRecord(Digest.bytes(8, 200), 0, 200);
            acked();
            scratch.closeRecordStore();
            RecordStore.deleteRecordStore("scratch");
            acked();
            RecordStore late = RecordStore.openRecordStore("late", true);
            acked();
            late.addRecord(Digest.bytes(9, 100), 0, 100);
            acked();
            late.closeRecordStore();
            System.out.println("powercut: done");
        } catch (Exception e) {
            System.out.println("powercut: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    private void acked() {
        Digest.acknowledge(++acked, false);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
