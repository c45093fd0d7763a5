package javax.microedition.rms;

// The record IDs of a store that a filter takes, in a comparator's order (ascending IDs without
// one). The walk has a current element: none right after the enumeration is made or reset, when
// nextRecord gives the first element and previousRecord the last; after that each call moves one
// element on or back. While kept updated the enumeration listens to its store and is rebuilt on
// every change, keeping its place at the record it was at.
final class RecordEnumerationImpl implements RecordEnumeration, RecordListener {
    private static final int BEFORE_START = -1;

    private final RecordStore store;
    private final RecordFilter filter;
    private final RecordComparator comparator;
    private boolean keptUpdated;
    private boolean destroyed;
    private int[] ids;
    private int current = BEFORE_START;

    RecordEnumerationImpl(RecordStore store, RecordFilter filter, RecordComparator comparator, boolean keepUpdated) {
        this.store = store;
        this.filter = filter;
        this.comparator = comparator;
        if (keepUpdated) {
            keptUpdated = true;
            store.addRecordListener(this);
        }
        ids = build();
    }

    public synchronized int numRecords() {
        checkAlive();
        return ids.length;
    }

    public byte[] nextRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        return store.getRecord(step(true));
    }

    public int nextRecordId() throws InvalidRecordIDException {
        return step(true);
    }

    public byte[] previousRecord() throws InvalidRecordIDException, RecordStoreNotOpenException,
            RecordStoreException {
        return store.getRecord(step(false));
    }

    public int previousRecordId() throws InvalidRecordIDException {
        return step(false);
    }

    public synchronized boolean hasNextElement() {
        checkAlive();
        return store.isOpen() && current + 1 < ids.length;
    }

    public synchronized boolean hasPreviousElement() {
        checkAlive();
        return store.isOpen() && (current == BEFORE_START ? ids.length > 0 : current > 0);
    }

    public synchronized void reset() {
        checkAlive();
        current = BEFORE_START;
    }

    public void rebuild() {
        synchronized (this) {
            checkAlive();
        }
        int[] rebuilt = build();
        synchronized (this) {
            int at = current >= 0 && current < ids.length ? ids[current] : 0;
            int kept = BEFORE_START;
            for (int i = 0; at != 0 && i < rebuilt.length; i++) {
                if (rebuilt[i] == at) {
                    kept = i;
                }
            }
            if (kept == BEFORE_START && current != BEFORE_START) {
                // Its record went: the next call goes on with the record that followed it.
                kept = Math.min(current, rebuilt.length) - 1;
            }
            ids = rebuilt;
            current = kept;
        }
    }

    public void keepUpdated(boolean keepUpdated) {
        synchronized (this) {
            checkAlive();
            if (keepUpdated == keptUpdated) {
                return;
            }
            keptUpdated = keepUpdated;
        }
        if (keepUpdated) {
            store.addRecordListener(this);
            rebuild();
        } else {
            store.removeRecordListener(this);
        }
    }

    public synchronized boolean isKeptUpdated() {
        checkAlive();
        return keptUpdated;
    }

    public void destroy() {
        synchronized (this) {
            checkAlive();
            destroyed = true;
            ids = new int[0];
        }
        store.removeRecordListener(this);
    }

    public void recordAdded(RecordStore recordStore, int recordId) {
        rebuildWhileAlive();
    }

    public void recordChanged(RecordStore recordStore, int recordId) {
        rebuildWhileAlive();
    }

    public void recordDeleted(RecordStore recordStore, int recordId) {
        rebuildWhileAlive();
    }

    private void rebuildWhileAlive() {
        synchronized (this) {
            if (destroyed) {
                return;
            }
        }
        rebuild();
    }

    // The ID one element on (or back); InvalidRecordIDException at the end of the walk.
    private synchronized int step(boolean forward) throws InvalidRecordIDException {
        checkAlive();
        int next = forward ? current + 1 : current == BEFORE_START ? ids.length - 1 : current - 1;
        if (next < 0 || next >= ids.length) {
            throw new InvalidRecordIDException("No more records");
        }
        current = next;
        return ids[next];
    }

    private void checkAlive() {
        if (destroyed) {
            throw new IllegalStateException("The enumeration was destroyed");
        }
    }

    // The IDs of the store's records that the filter takes, sorted by the comparator. The filter
    // and the comparator are the MIDlet's: they are called without this enumeration's lock.
    private int[] build() {
        int[] all = store.recordIds();
        if (filter == null && comparator == null) {
            return all;
        }
        int[] taken = new int[all.length];
        byte[][] data = new byte[all.length][];
        int n = 0;
        for (int i = 0; i < all.length; i++) {
            byte[] record = store.recordForMatching(all[i]);
            if (record != null && (filter == null || filter.matches(record))) {
                taken[n] = all[i];
                data[n] = record;
                n++;
            }
        }
        int[] result = new int[n];
        System.arraycopy(taken, 0, result, 0, n);
        if (comparator != null && n > 1) {
            sort(result, data, new int[n], new byte[n][], 0, n);
        }
        return result;
    }

    // A stable merge sort of ids[from, to) with their records by the comparator.
    private void sort(int[] ids, byte[][] data, int[] idSpace, byte[][] dataSpace, int from, int to) {
        if (to - from < 2) {
            return;
        }
        int middle = (from + to) >>> 1;
        sort(ids, data, idSpace, dataSpace, from, middle);
        sort(ids, data, idSpace, dataSpace, middle, to);
        int left = from;
        int right = middle;
        for (int i = from; i < to; i++) {
            boolean takeLeft = right >= to
                    || (left < middle && comparator.compare(data[left], data[right]) != RecordComparator.FOLLOWS);
            int from2 = takeLeft ? left++ : right++;
            idSpace[i] = ids[from2];
            dataSpace[i] = data[from2];
        }
        System.arraycopy(idSpace, from, ids, from, to - from);
        System.arraycopy(dataSpace, from, data, from, to - from);
    }
}
