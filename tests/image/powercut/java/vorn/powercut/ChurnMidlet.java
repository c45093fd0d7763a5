package vorn.powercut;

import javax.microedition.rms.RecordStore;

// Changes record stores as a MIDlet does, saying after each change that returned what the suite's
// stores then hold: a store made and filled, its records set until its log is compacted and after,
// one deleted and one added; a second store made, written and deleted; a third made.
public class ChurnMidlet extends Workload {
    protected String holds() {
        return Digest.stores();
    }

    protected void run() throws Exception {
        step = "open";
        RecordStore churn = RecordStore.openRecordStore("churn", true);
        acked();
        step = "add";
        for (int i = 0; i < 4; i++) {
            churn.addRecord(Digest.bytes(i, 1500), 0, 1500);
            acked();
        }
        step = "set";
        // The log holds the snapshot and the adds (about 6 KB): it is compacted once it passes
        // twice the store and 16 KB, about the fifteenth set.
        for (int i = 0; i < 20; i++) {
            byte[] data = Digest.bytes(100 + i, 1500 + i);
            churn.setRecord(1 + i % 4, data, 0, data.length);
            acked();
        }
        step = "delete";
        churn.deleteRecord(2);
        acked();
        step = "add";
        churn.addRecord(Digest.bytes(7, 300), 0, 300);
        acked();
        churn.closeRecordStore();
        step = "open";
        RecordStore scratch = RecordStore.openRecordStore("scratch", true);
        acked();
        step = "add";
        scratch.addRecord(Digest.bytes(8, 200), 0, 200);
        acked();
        scratch.closeRecordStore();
        step = "deleteRecordStore";
        RecordStore.deleteRecordStore("scratch");
        acked();
        step = "open";
        RecordStore late = RecordStore.openRecordStore("late", true);
        acked();
        step = "add";
        late.addRecord(Digest.bytes(9, 100), 0, 100);
        acked();
        late.closeRecordStore();
    }
}
