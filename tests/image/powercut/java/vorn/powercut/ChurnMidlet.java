package vorn.powercut;

import javax.microedition.rms.RecordStore;

// Changes record stores as a MIDlet does, saying after each change that returned what the suite's
// stores then hold: a store made and filled, its records set until its log is compacted and after,
// one deleted and one added; a second store made, written and deleted; a third made.
public class ChurnMidlet extends StoreWorkload {
    protected void run() throws Exception {
        RecordStore churn = open("churn");
        for (int i = 0; i < 4; i++) {
            add(churn, i, 1500);
        }
        // The log holds the snapshot and the adds (about 6 KB): it is compacted once it passes
        // twice the store and 16 KB, about the fifteenth set.
        for (int i = 0; i < 20; i++) {
            set(churn, 1 + i % 4, 100 + i, 1500 + i);
        }
        delete(churn, 2);
        add(churn, 7, 300);
        churn.closeRecordStore();
        RecordStore scratch = open("scratch");
        add(scratch, 8, 200);
        scratch.closeRecordStore();
        deleteStore("scratch");
        RecordStore late = open("late");
        add(late, 9, 100);
        late.closeRecordStore();
    }
}
