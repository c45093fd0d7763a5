package javax.microedition.rms;

// A record store's content in memory: its header fields and its records in ascending ID order,
// each record's bytes an array of its own, so that a change costs in proportion to the change (an
// add is an append, a set replaces one array). The arrays grow by half when full.
//
// size() is what the store would take as one image (a header of 48 bytes, 8 bytes and the data of
// each record); a store holds at most MAX_SIZE of it.
final class StoreState {
    static final int HEADER = 48;
    static final int RECORD_OVERHEAD = 8;
    // The largest store. A store is kept whole in the Java heap, and opening one reads it whole.
    static final int MAX_SIZE = 1 << 20;

    int version;
    long modified;
    int nextId = 1;
    int authMode;
    boolean writable;

    private int count;
    private int[] ids = new int[8];
    private byte[][] data = new byte[8][];
    private long size = HEADER;

    StoreState(int authMode, boolean writable, long modified) {
        this.authMode = authMode;
        this.writable = writable;
        this.modified = modified;
    }

    int count() {
        return count;
    }

    int idAt(int index) {
        return ids[index];
    }

    // The record's bytes as kept (never handed to a caller): an empty array for none.
    byte[] dataAt(int index) {
        return data[index];
    }

    int size() {
        return (int) size;
    }

    // The store's size once a record of `bytes` more is added (or a record's bytes change by
    // `bytes`), in 64 bits so that nothing wraps.
    long sizeWith(long bytes, boolean newRecord) {
        return size + bytes + (newRecord ? RECORD_OVERHEAD : 0);
    }

    // The index of the record, or -1.
    int indexOf(int id) {
        int low = 0;
        int high = count - 1;
        while (low <= high) {
            int middle = (low + high) >>> 1;
            if (ids[middle] < id) {
                low = middle + 1;
            } else if (ids[middle] > id) {
                high = middle - 1;
            } else {
                return middle;
            }
        }
        return -1;
    }

    // Appends a record; its ID must be above every ID kept. The caller checked the size.
    void append(int id, byte[] bytes) {
        if (count == ids.length) {
            int capacity = count + (count >> 1) + 1;
            int[] newIds = new int[capacity];
            byte[][] newData = new byte[capacity][];
            System.arraycopy(ids, 0, newIds, 0, count);
            System.arraycopy(data, 0, newData, 0, count);
            ids = newIds;
            data = newData;
        }
        ids[count] = id;
        data[count] = bytes;
        count++;
        size += RECORD_OVERHEAD + bytes.length;
    }

    void replace(int index, byte[] bytes) {
        size += bytes.length - data[index].length;
        data[index] = bytes;
    }

    void remove(int index) {
        size -= RECORD_OVERHEAD + data[index].length;
        System.arraycopy(ids, index + 1, ids, index, count - index - 1);
        System.arraycopy(data, index + 1, data, index, count - index - 1);
        count--;
        data[count] = null;
    }
}
