package vorn.powercut;

import javax.microedition.rms.RecordStore;

// Changes record stores as a MIDlet with several at once does, saying after each change that
// returned what the suite's stores then hold: one store opened twice and changed through both
// handles; it is set until its log is compacted while a second store is open and changed between
// the sets; the compacted store is closed and deleted with no other change of its folder between
// (the old log's removal must be on the disk before the deletion's), then made again; the second
// store deleted and made again.
public class StoresMidlet extends Workload {
    protected String holds() {
        return Digest.stores();
    }

    protected void run() throws Exception {
        step = "open";
        RecordStore first = RecordStore.openRecordStore("twice", true);
        acked();
        RecordStore second = RecordStore.openRecordStore("twice", false);
        step = "add";
        first.addRecord(Digest.bytes(20, 1200), 0, 1200);
        acked();
        second.addRecord(Digest.bytes(21, 1200), 0, 1200);
        acked();
        step = "open";
        RecordStore beside = RecordStore.openRecordStore("beside", true);
        acked();
        // The log holds the snapshot and the adds (about 2.5 KB): it is compacted once it
        // passes twice the store and 16 KB, about the sixteenth set.
        for (int i = 0; i < 20; i++) {
            step = "set";
            byte[] data = Digest.bytes(200 + i, 1200 + i);
            (i % 2 == 0 ? first : second).setRecord(1 + i % 2, data, 0, data.length);
            acked();
            if (i % 4 == 3) {
                step = "add";
                beside.addRecord(Digest.bytes(300 + i, 100), 0, 100);
                acked();
            }
        }
        step = "delete";
        second.deleteRecord(1);
        acked();
        first.closeRecordStore();
        second.closeRecordStore();
        step = "deleteRecordStore";
        RecordStore.deleteRecordStore("twice");
        acked();
        step = "open";
        RecordStore again = RecordStore.openRecordStore("twice", true);
        acked();
        step = "add";
        again.addRecord(Digest.bytes(22, 50), 0, 50);
        acked();
        again.closeRecordStore();
        beside.closeRecordStore();
        step = "deleteRecordStore";
        RecordStore.deleteRecordStore("beside");
        acked();
        step = "open";
        beside = RecordStore.openRecordStore("beside", true);
        acked();
        beside.closeRecordStore();
    }
}
