package vorn.powercut;

import javax.microedition.rms.RecordStore;

// A workload of record stores: each change below is one acknowledged step, and what the suite
// holds is what its stores hold.
abstract class StoreWorkload extends Workload {
    protected final String holds() {
        return Digest.stores();
    }

    // Opens the store, made when it is not there.
    protected final RecordStore open(String name) throws Exception {
        step = "open";
        RecordStore store = RecordStore.openRecordStore(name, true);
        acked();
        return store;
    }

    // Adds a record of `size` bytes made from `seed`.
    protected final void add(RecordStore store, int seed, int size) throws Exception {
        step = "add";
        store.addRecord(Digest.bytes(seed, size), 0, size);
        acked();
    }

    protected final void set(RecordStore store, int id, int seed, int size) throws Exception {
        step = "set";
        store.setRecord(id, Digest.bytes(seed, size), 0, size);
        acked();
    }

    protected final void delete(RecordStore store, int id) throws Exception {
        step = "delete";
        store.deleteRecord(id);
        acked();
    }

    protected final void deleteStore(String name) throws Exception {
        step = "deleteRecordStore";
        RecordStore.deleteRecordStore(name);
        acked();
    }
}
