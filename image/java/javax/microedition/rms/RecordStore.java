package javax.microedition.rms;

import com.vorn.rms.Suite;

import java.util.Hashtable;
import java.util.Vector;

// A record store: records of bytes under IDs that count up from 1 and are never given out again,
// kept in files of its suite's folder under "File.basedir" (see StoreFile for how a store survives a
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
    private StoreImage image;
    private int openCount;
    private final Vector listeners = new Vector();

    private RecordStore(String name, Suite owner, String key, StoreFile file, StoreImage image) {
        this.name = name;
        this.owner = owner;
        this.key = key;
        this.file = file;
        this.image = image;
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
                StoreImage image = file.load();
                if (image == null) {
                    if (!create) {
                        throw new RecordStoreNotFoundException(name);
                    }
                    image = StoreImage.empty(authmode, writable, System.currentTimeMillis());
                    file.write(image);
                }
                store = new RecordStore(name, owner, key, file, image);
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
        return image.version();
    }

    public synchronized int getNumRecords() throws RecordStoreNotOpenException {
        checkOpen();
        return image.count();
    }

    // The bytes of the store's file.
    public synchronized int getSize() throws RecordStoreNotOpenException {
        checkOpen();
        return image.bytes.length;
    }

    // The bytes one more record can hold: what the storage (or the quota) has room for beside the
    // copy that a change writes, and no more than the largest store allows.
    public synchronized int getSizeAvailable() throws RecordStoreNotOpenException {
        checkOpen();
        long room = StoreImage.MAX_LENGTH - image.bytes.length - StoreImage.RECORD_HEADER;
        long storage = file.roomForNextImage();
        if (storage >= 0) {
            room = Math.min(room, storage - image.bytes.length - StoreImage.RECORD_HEADER);
        }
        return (int) Math.max(0, room);
    }

    public synchronized long getLastModified() throws RecordStoreNotOpenException {
        checkOpen();
        return image.lastModified();
    }

    public synchronized int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        checkOpen();
        return image.nextId();
    }

    // Only the suite that owns the store may change its mode.
    public void setMode(int authmode, boolean writable) throws RecordStoreException {
        synchronized (this) {
            checkOpen();
            if (!owner.sameAs(Suite.current())) {
                throw new SecurityException("Only the owner may change the mode of a record store");
            }
            checkAuthMode(authmode);
            commit(image.withMode(authmode, writable));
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
            id = image.nextId();
            commit(image.withAdded(data, offset, numBytes, System.currentTimeMillis()));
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
            commit(image.withRemoved(indexOf(recordId), System.currentTimeMillis()));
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
            commit(image.withReplaced(indexOf(recordId), newData, offset, numBytes, System.currentTimeMillis()));
            heard = listenersNow();
        }
        tell(heard, CHANGED, recordId);
    }

    public synchronized int getRecordSize(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        return image.sizes[indexOf(recordId)];
    }

    // A copy of the record's bytes; null when it has none.
    public synchronized byte[] getRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        return image.copyOf(indexOf(recordId));
    }

    // Copies the record's bytes into buffer from offset; their number.
    public synchronized int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        int index = indexOf(recordId);
        int size = image.sizes[index];
        if (buffer == null) {
            throw new NullPointerException();
        }
        if (offset < 0 || (long) offset + size > buffer.length) {
            throw new ArrayIndexOutOfBoundsException("The buffer cannot hold the record");
        }
        System.arraycopy(image.bytes, image.offsets[index], buffer, offset, size);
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
        int[] ids = new int[image.count()];
        System.arraycopy(image.ids, 0, ids, 0, ids.length);
        return ids;
    }

    // The record's bytes (an empty array for none), or null when there is no such record.
    synchronized byte[] recordForMatching(int recordId) {
        int index = openCount == 0 ? -1 : image.indexOf(recordId);
        if (index < 0) {
            return null;
        }
        byte[] data = image.copyOf(index);
        return data != null ? data : new byte[0];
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
            return image.authMode();
        }
    }

    // The owner changes its store; another suite only a store shared writable.
    private void checkWritable() {
        if (!owner.sameAs(Suite.current()) && !(image.authMode() == AUTHMODE_ANY && image.writable())) {
            throw new SecurityException("The record store is not writable by this suite");
        }
    }

    private int indexOf(int recordId) throws InvalidRecordIDException {
        int index = image.indexOf(recordId);
        if (index < 0) {
            throw new InvalidRecordIDException(String.valueOf(recordId));
        }
        return index;
    }

    // The new image goes on file first; only then does it become the store.
    private void commit(StoreImage next) throws RecordStoreException {
        file.write(next);
        image = next;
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
