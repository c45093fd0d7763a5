package javax.microedition.rms;

import com.vorn.rms.Suite;

import java.util.Hashtable;
import java.util.Vector;

// A record store: records of bytes under IDs that count up from 1 and are never given out again,
// kept in a log in its suite's folder under "File.basedir" (see StoreFile for how a store survives a
// crash and how damage is found). Within the VM one object stands for a store however often it is
// opened; it stays open until it has been closed as often. Every change is on file before the call
// returns and before the listeners hear of it.
//
// A store belongs to the suite that made it. Other suites reach it by its name, vendor and suite
// name when its auth mode is AUTHMODE_ANY, and change it only when it is also writable.
public class RecordStore {
    public static final int AUTHMODE_PRIVATE = 0;
    public static final int AUTHMODE_ANY = 1;

    static final int MAX_NAME_LENGTH = 32;

    // The stores open in the VM, by their suite's folder and name; also the lock of every open,
    // close and delete.
    private static final Hashtable OPEN = new Hashtable();

    private final String name;
    private final Suite owner;
    private final String key;
    private final StoreFile file;
    private final StoreState state;
    private int openCount;
    private final Vector listeners = new Vector();

    private RecordStore(String name, Suite owner, String key, StoreFile file, StoreState state) {
        this.name = name;
        this.owner = owner;
        this.key = key;
        this.file = file;
        this.state = state;
    }

    // ---- Opening, closing, deleting ----

    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary)
            throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        return openRecordStore(recordStoreName, createIfNecessary, AUTHMODE_PRIVATE, true);
    }

    // A store of the running suite; a new one (createIfNecessary) takes the auth mode and writable
    // flag, an existing one keeps its own.
    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary, int authmode,
            boolean writable) throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        checkName(recordStoreName);
        checkAuthMode(authmode);
        return open(Suite.current(), recordStoreName, createIfNecessary, authmode, writable);
    }

    // A store of the suite of that vendor and name: SecurityException when the store is private to
    // another suite.
    public static RecordStore openRecordStore(String recordStoreName, String vendorName, String suiteName)
            throws RecordStoreException, RecordStoreNotFoundException {
        checkName(recordStoreName);
        if (vendorName == null || suiteName == null) {
            throw new IllegalArgumentException("Null vendor or suite name");
        }
        Suite owner = Suite.find(vendorName, suiteName);
        RecordStore store = open(owner, recordStoreName, false, AUTHMODE_PRIVATE, false);
        if (!owner.sameAs(Suite.current()) && store.authMode() != AUTHMODE_ANY) {
            store.closeRecordStore();
            throw new SecurityException("The record store is private to its suite");
        }
        return store;
    }

    private static RecordStore open(Suite owner, String name, boolean create, int authmode, boolean writable)
            throws RecordStoreException {
        // A folder path holds no NUL, so the key names one store only.
        String key = owner.folder.concat("\u0000").concat(name);
        synchronized (OPEN) {
            RecordStore store = (RecordStore) OPEN.get(key);
            if (store == null) {
                StoreFile file = new StoreFile(owner.folder, name);
                StoreState state = file.load();
                if (state == null) {
                    if (!create) {
                        throw new RecordStoreNotFoundException(name);
                    }
                    state = new StoreState(authmode, writable, System.currentTimeMillis());
                    file.create(state);
                }
                store = new RecordStore(name, owner, key, file, state);
                OPEN.put(key, store);
            }
            synchronized (store) {
                store.openCount++;
            }
            return store;
        }
    }

    // Closes this opening of the store; the last one closes the store itself, which forgets its
    // listeners and ends its enumerations.
    public void closeRecordStore() throws RecordStoreNotOpenException, RecordStoreException {
        synchronized (OPEN) {
            synchronized (this) {
                checkOpen();
                if (--openCount == 0) {
                    OPEN.remove(key);
                    listeners.removeAllElements();
                }
            }
        }
    }

    // Deletes a store of the running suite; RecordStoreException while it is open.
    public static void deleteRecordStore(String recordStoreName)
            throws RecordStoreException, RecordStoreNotFoundException {
        if (recordStoreName == null || recordStoreName.length() < 1 || recordStoreName.length() > MAX_NAME_LENGTH) {
            throw new RecordStoreNotFoundException(recordStoreName);
        }
        Suite suite = Suite.current();
        synchronized (OPEN) {
            if (OPEN.containsKey(suite.folder.concat("\u0000").concat(recordStoreName))) {
                throw new RecordStoreException("The record store is open");
            }
            boolean committed = StoreFile.exists(suite.folder, recordStoreName);
            new StoreFile(suite.folder, recordStoreName).delete();
            if (!committed) {
                throw new RecordStoreNotFoundException(recordStoreName);
            }
        }
    }

    // The names of the running suite's stores, null when it has none.
    public static String[] listRecordStores() {
        Vector names;
        synchronized (OPEN) {
            names = StoreFile.names(Suite.current().folder);
        }
        if (names.isEmpty()) {
            return null;
        }
        String[] result = new String[names.size()];
        names.copyInto(result);
        return result;
    }

    // ---- The store ----

    public synchronized String getName() throws RecordStoreNotOpenException {
        checkOpen();
        return name;
    }

    public synchronized int getVersion() throws RecordStoreNotOpenException {
        checkOpen();
        return state.version;
    }

    public synchronized int getNumRecords() throws RecordStoreNotOpenException {
        checkOpen();
        return state.count();
    }

    // The bytes of the store's file.
    public synchronized int getSize() throws RecordStoreNotOpenException {
        checkOpen();
        return file.size(state);
    }

    // The bytes one more record can hold: what the storage (or the quota) has room for beside the
    // entry that adds it, and no more than the largest store allows.
    public synchronized int getSizeAvailable() throws RecordStoreNotOpenException {
        checkOpen();
        long room = StoreState.MAX_SIZE - state.sizeWith(0, true);
        long storage = file.room();
        if (storage >= 0) {
            room = Math.min(room, storage - StoreFile.ADD_OVERHEAD);
        }
        return (int) Math.max(0, room);
    }

    public synchronized long getLastModified() throws RecordStoreNotOpenException {
        checkOpen();
        return state.modified;
    }

    public synchronized int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        checkOpen();
        return state.nextId;
    }

    // Only the suite that owns the store may change its mode.
    public void setMode(int authmode, boolean writable) throws RecordStoreException {
        synchronized (this) {
            checkOpen();
            if (!owner.sameAs(Suite.current())) {
                throw new SecurityException("Only the owner may change the mode of a record store");
            }
            checkAuthMode(authmode);
            file.append(StoreFile.modeEntry(authmode, writable), state);
            state.authMode = authmode;
            state.writable = writable;
        }
    }

    public void addRecordListener(RecordListener listener) {
        synchronized (this) {
            if (openCount > 0 && listener != null && !listeners.contains(listener)) {
                listeners.addElement(listener);
            }
        }
    }

    public void removeRecordListener(RecordListener listener) {
        synchronized (this) {
            listeners.removeElement(listener);
        }
    }

    // ---- Records ----

    // A new record of numBytes bytes of data from offset (data may be null for none); its ID.
    public int addRecord(byte[] data, int offset, int numBytes)
            throws RecordStoreNotOpenException, RecordStoreException, RecordStoreFullException {
        int id;
        Object[] heard;
        synchronized (this) {
            checkOpen();
            checkWritable();
            checkSlice(data, offset, numBytes);
            id = state.nextId;
            byte[] bytes = copied(data, offset, numBytes, state.sizeWith(numBytes, true));
            long now = System.currentTimeMillis();
            file.append(StoreFile.entry(StoreFile.ADD, id, state.version + 1, now, bytes), state);
            state.append(id, bytes);
            state.nextId = id + 1;
            changed(now, false);
            heard = listenersNow();
        }
        tell(heard, ADDED, id);
        return id;
    }

    public void deleteRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        Object[] heard;
        synchronized (this) {
            checkOpen();
            checkWritable();
            int index = indexOf(recordId);
            long now = System.currentTimeMillis();
            // A deletion gives room back: a full quota does not refuse it, and the log is compacted
            // at once when the room left is less than that would give back.
            file.append(StoreFile.entry(StoreFile.DELETE, recordId, state.version + 1, now, null), state, true);
            state.remove(index);
            changed(now, true);
            heard = listenersNow();
        }
        tell(heard, DELETED, recordId);
    }

    public void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException,
            RecordStoreFullException {
        Object[] heard;
        synchronized (this) {
            checkOpen();
            checkWritable();
            checkSlice(newData, offset, numBytes);
            int index = indexOf(recordId);
            byte[] bytes = copied(newData, offset, numBytes, state.sizeWith((long) numBytes - state.dataAt(index).length, false));
            long now = System.currentTimeMillis();
            file.append(StoreFile.entry(StoreFile.SET, recordId, state.version + 1, now, bytes), state);
            state.replace(index, bytes);
            changed(now, false);
            heard = listenersNow();
        }
        tell(heard, CHANGED, recordId);
    }

    public synchronized int getRecordSize(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        return state.dataAt(indexOf(recordId)).length;
    }

    // A copy of the record's bytes; null when it has none.
    public synchronized byte[] getRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        byte[] data = state.dataAt(indexOf(recordId));
        return data.length == 0 ? null : copied(data, 0, data.length);
    }

    // Copies the record's bytes into buffer from offset; their number.
    public synchronized int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        int index = indexOf(recordId);
        byte[] data = state.dataAt(index);
        int size = data.length;
        if (buffer == null) {
            throw new NullPointerException();
        }
        if (offset < 0 || (long) offset + size > buffer.length) {
            throw new ArrayIndexOutOfBoundsException("The buffer cannot hold the record");
        }
        System.arraycopy(data, 0, buffer, offset, size);
        return size;
    }

    // An enumeration of the records the filter takes (every one without a filter), in the
    // comparator's order (ascending IDs without one), rebuilt on every change while keepUpdated.
    public RecordEnumeration enumerateRecords(RecordFilter filter, RecordComparator comparator, boolean keepUpdated)
            throws RecordStoreNotOpenException {
        synchronized (this) {
            checkOpen();
        }
        return new RecordEnumerationImpl(this, filter, comparator, keepUpdated);
    }

    // ---- For the enumerations ----

    synchronized boolean isOpen() {
        return openCount > 0;
    }

    // The IDs of the records, ascending; none when the store is closed.
    synchronized int[] recordIds() {
        if (openCount == 0) {
            return new int[0];
        }
        int[] ids = new int[state.count()];
        for (int i = 0; i < ids.length; i++) {
            ids[i] = state.idAt(i);
        }
        return ids;
    }

    // The record's bytes (an empty array for none), or null when there is no such record.
    synchronized byte[] recordForMatching(int recordId) {
        int index = openCount == 0 ? -1 : state.indexOf(recordId);
        if (index < 0) {
            return null;
        }
        byte[] data = state.dataAt(index);
        return copied(data, 0, data.length);
    }

    // ---- Checks and changes ----

    private static final int ADDED = 0;
    private static final int CHANGED = 1;
    private static final int DELETED = 2;

    private void checkOpen() throws RecordStoreNotOpenException {
        if (openCount == 0) {
            throw new RecordStoreNotOpenException(name);
        }
    }

    private int authMode() {
        synchronized (this) {
            return state.authMode;
        }
    }

    // The owner changes its store; another suite only a store shared writable.
    private void checkWritable() {
        if (!owner.sameAs(Suite.current()) && !(state.authMode == AUTHMODE_ANY && state.writable)) {
            throw new SecurityException("The record store is not writable by this suite");
        }
    }

    private int indexOf(int recordId) throws InvalidRecordIDException {
        int index = state.indexOf(recordId);
        if (index < 0) {
            throw new InvalidRecordIDException(String.valueOf(recordId));
        }
        return index;
    }

    // A change is on file (StoreFile.append) before it is made to the store in memory; then the
    // version counts up, and the log is compacted when due.
    private void changed(long now, boolean deletion) {
        state.version++;
        state.modified = now;
        file.compactIfDue(state, deletion);
    }

    // A copy of the slice for a store whose size with it is `sizeAfter`; RecordStoreFullException
    // beyond the largest store (the size counted in 64 bits, so that nothing wraps).
    private static byte[] copied(byte[] data, int offset, int numBytes, long sizeAfter) throws RecordStoreFullException {
        if (sizeAfter > StoreState.MAX_SIZE) {
            throw new RecordStoreFullException("A record store holds at most 1048576 bytes");
        }
        return copied(data, offset, numBytes);
    }

    private static byte[] copied(byte[] data, int offset, int numBytes) {
        byte[] copy = new byte[numBytes];
        if (numBytes > 0) {
            System.arraycopy(data, offset, copy, 0, numBytes);
        }
        return copy;
    }

    private Object[] listenersNow() {
        Object[] a = new Object[listeners.size()];
        listeners.copyInto(a);
        return a;
    }

    // Each listener hears of the change in turn; one that fails is reported and the next still
    // hears.
    private void tell(Object[] heard, int change, int recordId) {
        for (int i = 0; i < heard.length; i++) {
            RecordListener l = (RecordListener) heard[i];
            try {
                if (change == ADDED) {
                    l.recordAdded(this, recordId);
                } else if (change == CHANGED) {
                    l.recordChanged(this, recordId);
                } else {
                    l.recordDeleted(this, recordId);
                }
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }

    private static void checkName(String name) {
        if (name == null || name.length() < 1 || name.length() > MAX_NAME_LENGTH) {
            throw new IllegalArgumentException("A record store name has 1 to 32 characters");
        }
    }

    private static void checkAuthMode(int authmode) {
        if (authmode != AUTHMODE_PRIVATE && authmode != AUTHMODE_ANY) {
            throw new IllegalArgumentException("Bad auth mode");
        }
    }

    // data may be null only for no bytes.
    private static void checkSlice(byte[] data, int offset, int numBytes) {
        if (data == null) {
            if (numBytes > 0) {
                throw new NullPointerException();
            }
            if (numBytes < 0) {
                throw new ArrayIndexOutOfBoundsException();
            }
            return;
        }
        if (offset < 0 || numBytes < 0 || (long) offset + numBytes > data.length) {
            throw new ArrayIndexOutOfBoundsException();
        }
    }
}
