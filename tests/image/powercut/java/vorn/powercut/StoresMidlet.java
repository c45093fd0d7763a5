package vorn.powercut;

import javax.microedition.rms.RecordStore;

// Changes record stores as a MIDlet with several at once does, saying after each change that
// returned what the suite's stores then hold: one store opened twice and changed through both
// handles; it is set until its log is compacted while a second store is open and changed between
// the sets; the compacted store is closed and deleted with no other change of its folder between
// (the old log's removal must be on the disk before the deletion's), then made again; the second
// store deleted and made again.
public class StoresMidlet extends StoreWorkload {
    protected void run() throws Exception {
        RecordStore first = open("twice");
        RecordStore second = RecordStore.openRecordStore("twice", false);
        add(first, 20, 1200);
        add(second, 21, 1200);
        RecordStore beside = open("beside");
        // The log holds the snapshot and the adds (about 2.5 KB): it is compacted once it
        // passes twice the store and 16 KB, about the sixteenth set.
        for (int i = 0; i < 20; i++) {
            set(i % 2 == 0 ? first : second, 1 + i % 2, 200 + i, 1200 + i);
            if (i % 4 == 3) {
                add(beside, 300 + i, 100);
            }
        }
        delete(second, 1);
        first.closeRecordStore();
        second.closeRecordStore();
        deleteStore("twice");
        RecordStore again = open("twice");
        add(again, 22, 50);
        again.closeRecordStore();
        beside.closeRecordStore();
        deleteStore("beside");
        open("beside").closeRecordStore();
    }
}
