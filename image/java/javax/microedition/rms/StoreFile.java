package javax.microedition.rms;

import com.vorn.file.NativeFile;
import com.vorn.zip.CRC32;

import java.io.IOException;
import java.util.Vector;

// A record store on file: a log in its suite's folder, "<name>.rl0" or "<name>.rl1". A log is the
// header "VRML" and format 1, then entries, each its body's length, the CRC-32 of its body and the
// body (integers big-endian). The first entry is a snapshot of the whole store; every change after
// it appends one entry and flushes it, so a change writes in proportion to the change:
//   snapshot  1, generation, version, last modified (8 bytes), next ID, auth mode (1 byte),
//             writable (1 byte), record count, then each record: ID, size, bytes
//   add       2, ID, version, last modified, the record's bytes
//   set       3, ID, version, last modified, the record's new bytes
//   delete    4, ID, version, last modified
//   mode      5, auth mode (1 byte), writable (1 byte)
// A change's version is the one before it plus one; a change that does not follow from the store
// before it, or an entry that fails its CRC with whole entries after it, is damage, and the store
// then refuses to open rather than show records that may be wrong. An entry that fails at the end
// of the log (cut short, or running to the end of the file, or nothing but zero bytes) is a write
// that a stop interrupted: the store is what the entries before it say, and the next change
// writes over it. Of two logs, the one whose snapshot is whole and of the higher generation is the
// store. Stores of the earlier two-copy format (TwoCopyStore) move into a log when first opened.
//
// What reaches the disk, and what a power cut at each step leaves (a kill leaves at least as much:
// what was written stays in the page cache). A file's bytes are on the disk once flushed; its name
// lives in its folder and is on the disk once the folder is flushed.
//   A change (append):
//     1. the entry is written at the end of the log in use: a cut leaves the store before the
//        change (the entry is missing, torn or zeros, and dropped when read);
//     2. the log is flushed (its bytes and length), and the call returns: the change is kept.
//   A new store (create):
//     1. the snapshot is written to "<name>.rl0" and flushed: a cut may keep the file's name or
//        not; without it there is no store, with it the store is whole (a torn snapshot is no
//        store);
//     2. the folder is flushed, and the call returns: the store is kept. (A folder made for it is
//        flushed into its own folder first: NativeFile.makeFolders.)
//   A compaction (once the log holds more than twice the store, and 16 KB):
//     1. the snapshot, of the next generation, is written as a new file in place of the one not in
//        use and flushed (NativeFile.writeNew);
//     2. the folder is flushed: the new log's name is on the disk. Before this, a cut leaves the
//        old log whole beside nothing, a torn snapshot, or a whole one of the same records;
//     3. only then the old log is deleted; a cut before the deletion reaches the disk leaves both,
//        and the higher generation wins (the other is deleted when the store is next opened). The
//        deletion reaches the disk with the folder's next flush, and a deletion of the store, the
//        one step that depends on it, flushes the folder before anything else.
//     A compaction that fails after step 1 began leaves a snapshot that may outrank the log in
//     use: the next change first deletes it and flushes the folder, and fails when it cannot.
//   Deleting a store (delete()), undone until it is on the disk:
//     1. the folder is flushed: logs removed before without a flush of their own (a compaction's
//        old one) are off the disk before anything moves, so that no cut can keep what follows
//        and bring one of them back;
//     2. the store's files are renamed aside ("<stem>~.rl0": no store's name, and still counted in
//        the suite's share until gone), the log in use last, each step's renames flushed before
//        the next: a cut leaves the store as it was, or no store;
//     3. the aside files are deleted: the call returns. A cut leaves aside files or none; an
//        aside file found later belongs to a deletion that went through and is deleted when the
//        suite's stores are next listed, or a store of its name made or deleted.
//     When a flush fails, the renames are taken back and the call throws RecordStoreException;
//     when that fails too, the message says the store is gone.
//   Opening a store that finds two logs (a stop between steps 2 and 3, or a kill before step 2
//   reached the disk) flushes the winning log and the folder before it deletes the other, and does
//   the same before it deletes the copies of the earlier format that a new log replaced.
//
// The files go through the file port, so what they add counts against the storage quota.
final class StoreFile {
    private static final String[] SUFFIXES = {".rl0", ".rl1"};
    // Between the stem and the suffix of a store's file renamed aside by its deletion.
    private static final String ASIDE = "~";
    private static final int MAGIC = 0x56524D4C;  // "VRML"
    private static final int FORMAT = 1;
    static final int FILE_HEADER = 8;
    static final int ENTRY_HEADER = 8;
    static final int SNAPSHOT = 1;
    static final int ADD = 2;
    static final int SET = 3;
    static final int DELETE = 4;
    static final int MODE = 5;
    private static final int SNAPSHOT_HEAD = 27;
    private static final int CHANGE_HEAD = 17;
    // The bytes an added record takes in the log beside its own.
    static final int ADD_OVERHEAD = ENTRY_HEADER + CHANGE_HEAD;
    // The largest entry: a snapshot of the largest store.
    private static final long MAX_BODY = StoreState.MAX_SIZE + SNAPSHOT_HEAD;
    private static final int COMPACT_SLACK = 16384;
    private static final String HEX = "0123456789abcdef";

    private final String folder;
    private final String base;
    private final String[] paths = new String[2];
    private int current = -1;   // the log in use; -1 while the store has none yet
    private int generation;
    private int length;         // the bytes of the whole entries of the log in use; a write
                                // cuts what follows them (the rest of an interrupted write)
    private boolean strayOther; // a failed compaction may have left a snapshot that outranks the
                                // log in use in the other file

    StoreFile(String folder, String storeName) {
        this.folder = folder;
        this.base = folder.concat(fileName(storeName));
        for (int i = 0; i < 2; i++) {
            paths[i] = base.concat(SUFFIXES[i]);
        }
    }

    // ---- Reading ----

    // The store, or null when there is none. A store still in the earlier format is moved into a
    // log (when that cannot be written now, the first change does it).
    StoreState load() throws RecordStoreException {
        Parsed best = null;
        for (int i = 0; i < 2; i++) {
            Parsed p = parse(paths[i], false);
            if (p != null && (best == null || p.generation > best.generation)) {
                best = p;
                current = i;
            }
        }
        if (best == null) {
            current = -1;
            StoreState old = TwoCopyStore.load(base);
            if (old != null) {
                try {
                    startLog(old);
                } catch (RecordStoreException notNow) {
                    // the first change starts the log
                }
            }
            return old;
        }
        generation = best.generation;
        length = best.length;
        // What a stop left behind: the other log (a compaction's old one, or its torn new one), and
        // the copies of the earlier format once their store is in the log. They go only once the
        // log in use is on the disk, bytes and name: a kill may have come before it was flushed.
        // (Writing nothing at its end flushes it.)
        boolean other = NativeFile.exists(paths[1 - current]) != NativeFile.MISSING;
        boolean earlier = TwoCopyStore.exists(base);
        if ((other || earlier) && writeAt(paths[current], length, new byte[0], false) == null
                && NativeFile.flushFolder(folder)) {
            NativeFile.delete(paths[1 - current]);
            if (earlier) {
                TwoCopyStore.delete(base);
            }
        }
        return best.state;
    }

    // The bytes the storage (or the quota) has room for; -1 when it does not tell.
    long room() {
        return NativeFile.availableSize(folder);
    }

    // The bytes the store takes on file.
    int size(StoreState state) {
        return current < 0 ? state.size() : length;
    }

    // ---- Writing ----

    // Makes the log of a new store.
    void create(StoreState state) throws RecordStoreException {
        startLog(state);
    }

    // Appends a change's entry (see entry()) to the log and flushes it. RecordStoreFullException
    // when the storage (or the quota) has no room for it; RecordStoreException when the write fails.
    // Either way the log still holds the store as it was (`before`).
    void append(byte[] entry, StoreState before) throws RecordStoreException {
        append(entry, before, false);
    }

    // The same for a change that gives room back (`freeing`: a deletion), which a suite's full
    // quota does not refuse (NativeFile.FREEING).
    void append(byte[] entry, StoreState before, boolean freeing) throws RecordStoreException {
        if (current < 0) {
            startLog(before);
        }
        if (strayOther) {
            // The snapshot of a failed compaction must be off the disk before the log in use moves
            // past it: after a cut it would win with the records as they were.
            NativeFile.delete(paths[1 - current]);
            if (!NativeFile.flushFolder(folder)) {
                throw new RecordStoreException("The record store cannot be written");
            }
            strayOther = false;
        }
        long room = room();
        if (!freeing && room >= 0 && entry.length > room) {
            throw new RecordStoreFullException("No room for the record store");
        }
        IOException failure = writeAt(paths[current], length, entry, freeing);
        if (failure != null) {
            // Take back what reached the file, so that a change reported as failed does not come
            // back at the next start; when that fails too, the next change cuts it.
            cut(paths[current], length);
            throw failed(failure);
        }
        length += entry.length;
    }

    // Compacts the log once it holds more than twice the store, or, after a deletion, once the room
    // left is less than compacting would give back (a store at its quota's edge gets the room its
    // deletions freed at once). A compaction that fails changes nothing: the log stays as it is
    // and keeps growing.
    void compactIfDue(StoreState state, boolean afterDeletion) {
        boolean due = length > 2L * state.size() + COMPACT_SLACK;
        if (!due && afterDeletion && current >= 0) {
            long room = room();
            due = room >= 0 && room < length - snapshotLength(state);
        }
        if (!due) {
            return;
        }
        try {
            startLog(state);
        } catch (RecordStoreException e) {
            // the log in use still holds the store
        }
    }

    // Writes the store's snapshot as a new log of the next generation in the file not in use and
    // makes it the log in use; the old log, and copies of the earlier format, are removed after.
    private void startLog(StoreState state) throws RecordStoreException {
        if (!NativeFile.makeFolders(folder)) {
            throw new RecordStoreException("The record store's folder cannot be made");
        }
        int target = current == 0 ? 1 : 0;
        byte[] log = snapshot(state, generation + 1);
        // A log compacted smaller gives room back once the old one goes: a full quota lets it be
        // written first (NativeFile.FREEING).
        boolean freeing = current >= 0 && log.length < length;
        long room = room();
        int old = NativeFile.size(paths[target]);
        if (!freeing && room >= 0 && log.length > room + Math.max(old, 0)) {
            throw new RecordStoreFullException("No room for the record store");
        }
        if (current < 0) {
            settleAside();
        }
        // The new log's bytes, then its name, are on the disk before the old log goes.
        IOException failure = null;
        try {
            NativeFile.writeNew(paths[target], log, freeing);
        } catch (IOException e) {
            failure = e;
        }
        boolean named = failure == null && NativeFile.flushFolder(folder);
        if (!named) {
            // A snapshot that may have reached the disk must not outrank the log in use.
            NativeFile.delete(paths[target]);
            strayOther = current >= 0;
            throw failure != null ? failed(failure) : new RecordStoreException("The record store cannot be written");
        }
        NativeFile.delete(paths[1 - target]);
        if (TwoCopyStore.exists(base)) {
            TwoCopyStore.delete(base);
        }
        current = target;
        generation++;
        length = log.length;
        strayOther = false;
    }

    // Writes the bytes at `at`, cutting the file there first, and flushes them: null, or what
    // stopped it.
    private static IOException writeAt(String path, int at, byte[] bytes, boolean freeing) {
        NativeFile f = new NativeFile(path);
        try {
            f.open(NativeFile.READ | NativeFile.WRITE | (freeing ? NativeFile.FREEING : 0));
            try {
                f.truncate(at);
                f.seek(at);
                f.write(bytes, 0, bytes.length);
                f.flush();
                return null;
            } finally {
                f.close();
            }
        } catch (IOException e) {
            return e;
        }
    }

    // What a failed write throws: RecordStoreFullException when it found no room (the disk, or the
    // suite's share, whose cost of a new log's entry the checks in bytes do not see).
    private static RecordStoreException failed(IOException e) {
        if (NativeFile.NO_SPACE.equals(e.getMessage())) {
            return new RecordStoreFullException("No room for the record store");
        }
        return new RecordStoreException("The record store cannot be written");
    }

    private static void cut(String path, int at) {
        NativeFile f = new NativeFile(path);
        try {
            f.open(NativeFile.READ | NativeFile.WRITE);
            try {
                f.truncate(at);
                f.flush();
            } finally {
                f.close();
            }
        } catch (IOException e) {
            // the next write cuts it
        }
    }

    // Removes the store's files, on the disk before it returns (see the top of this file); false
    // when there was no store. RecordStoreException when that cannot be made lasting: the store is
    // then as it was (or, should taking the deletion back fail too, gone, as the message says).
    boolean delete() throws RecordStoreException {
        boolean existed = existsAt(base);
        int first = 0;
        try {
            load();
            first = current == 0 ? 1 : 0;
        } catch (RecordStoreException damaged) {
            // all go, the logs in any order
        }
        settleAside();
        // The files there, the one that makes the store last (the log in use, when it is known).
        String[] files = {paths[first], base.concat(TwoCopyStore.SUFFIXES[0]), base.concat(TwoCopyStore.SUFFIXES[1]),
            paths[1 - first]};
        Vector there = new Vector();
        for (int i = 0; i < files.length; i++) {
            if (NativeFile.exists(files[i]) == NativeFile.FILE) {
                there.addElement(files[i]);
            }
        }
        if (there.isEmpty()) {
            return existed;
        }
        if (!NativeFile.flushFolder(folder)) {
            throw new RecordStoreException("The record store's deletion cannot be made lasting");
        }
        // The others aside first, then the last alone, each on the disk before the next.
        Vector moved = new Vector();
        for (int i = 0; i < there.size(); i++) {
            String file = (String) there.elementAt(i);
            boolean last = i == there.size() - 1;
            if (!NativeFile.rename(file, asideOf(file))) {
                takeBack(moved);
                throw new RecordStoreException("The record store cannot be deleted");
            }
            moved.addElement(file);
            if ((last || i == there.size() - 2) && !NativeFile.flushFolder(folder)) {
                if (!takeBack(moved) && last) {
                    throw new RecordStoreException(
                            "The record store's deletion cannot be made lasting, nor taken back: the store is gone");
                }
                throw new RecordStoreException("The record store's deletion cannot be made lasting");
            }
        }
        for (int i = 0; i < moved.size(); i++) {
            NativeFile.delete(asideOf((String) moved.elementAt(i)));
        }
        return existed;
    }

    // Renames the files moved aside back, and flushes the folder; false when the last one moved
    // could not be renamed back (when that is the log in use, the store is gone; another file that
    // stays aside is deleted as a deletion's leftover).
    private boolean takeBack(Vector moved) {
        boolean back = true;
        for (int i = moved.size() - 1; i >= 0; i--) {
            String file = (String) moved.elementAt(i);
            boolean renamed = NativeFile.rename(asideOf(file), file);
            if (i == moved.size() - 1) {
                back = renamed;
            }
        }
        NativeFile.flushFolder(folder);
        return back;
    }

    // The aside name of one of the store's files: "~" between its stem and its suffix.
    private static String asideOf(String file) {
        int dot = file.lastIndexOf('.');
        return file.substring(0, dot).concat(ASIDE).concat(file.substring(dot));
    }

    // Deletes what a deletion of this store left aside (see the top of this file).
    private void settleAside() {
        for (int i = 0; i < 2; i++) {
            NativeFile.delete(asideOf(paths[i]));
            NativeFile.delete(asideOf(base.concat(TwoCopyStore.SUFFIXES[i])));
        }
    }

    // ---- Entries ----

    // A change's entry: ADD, SET or DELETE (data null) with the store's version after it.
    static byte[] entry(int kind, int id, int version, long modified, byte[] data) {
        int size = data == null ? 0 : data.length;
        byte[] b = new byte[ENTRY_HEADER + CHANGE_HEAD + size];
        b[ENTRY_HEADER] = (byte) kind;
        putInt(b, ENTRY_HEADER + 1, id);
        putInt(b, ENTRY_HEADER + 5, version);
        putLong(b, ENTRY_HEADER + 9, modified);
        if (size > 0) {
            System.arraycopy(data, 0, b, ENTRY_HEADER + CHANGE_HEAD, size);
        }
        return sealed(b);
    }

    static byte[] modeEntry(int authMode, boolean writable) {
        byte[] b = new byte[ENTRY_HEADER + 3];
        b[ENTRY_HEADER] = MODE;
        b[ENTRY_HEADER + 1] = (byte) authMode;
        b[ENTRY_HEADER + 2] = (byte) (writable ? 1 : 0);
        return sealed(b);
    }

    // The length of a log that holds the store's snapshot only.
    private static long snapshotLength(StoreState s) {
        return FILE_HEADER + ENTRY_HEADER + SNAPSHOT_HEAD + (long) s.size() - StoreState.HEADER;
    }

    // A log that holds the store's snapshot only.
    private static byte[] snapshot(StoreState s, int generation) {
        int count = s.count();
        int size = FILE_HEADER + ENTRY_HEADER + SNAPSHOT_HEAD + s.size() - StoreState.HEADER;
        byte[] b = new byte[size];
        putInt(b, 0, MAGIC);
        putInt(b, 4, FORMAT);
        int at = FILE_HEADER + ENTRY_HEADER;
        b[at] = SNAPSHOT;
        putInt(b, at + 1, generation);
        putInt(b, at + 5, s.version);
        putLong(b, at + 9, s.modified);
        putInt(b, at + 17, s.nextId);
        b[at + 21] = (byte) s.authMode;
        b[at + 22] = (byte) (s.writable ? 1 : 0);
        putInt(b, at + 23, count);
        at += SNAPSHOT_HEAD;
        for (int i = 0; i < count; i++) {
            byte[] data = s.dataAt(i);
            putInt(b, at, s.idAt(i));
            putInt(b, at + 4, data.length);
            System.arraycopy(data, 0, b, at + 8, data.length);
            at += 8 + data.length;
        }
        seal(b, FILE_HEADER, size - FILE_HEADER);
        return b;
    }

    private static byte[] sealed(byte[] b) {
        seal(b, 0, b.length);
        return b;
    }

    // Sets the length and CRC of the entry of `count` bytes at `at`.
    private static void seal(byte[] b, int at, int count) {
        int body = count - ENTRY_HEADER;
        putInt(b, at, body);
        putInt(b, at + 4, CRC32.crc32(b, at + ENTRY_HEADER, body));
    }

    // ---- Parsing ----

    private static final class Parsed {
        StoreState state;
        int generation;
        int length;  // bytes of the whole entries; what follows them is an interrupted write
    }

    // The log at the path: null when it is missing or its snapshot was never written whole (a
    // stop while the log was made). With snapshotOnly, the changes after it are not read.
    // RecordStoreException when it cannot be read or is damaged.
    private static Parsed parse(String path, boolean snapshotOnly) throws RecordStoreException {
        if (NativeFile.exists(path) != NativeFile.FILE) {
            return null;
        }
        long size = NativeFile.size(path);
        if (size < 0) {
            throw cannotRead();
        }
        NativeFile f = new NativeFile(path);
        try {
            f.open(NativeFile.READ);
        } catch (IOException e) {
            throw cannotRead();
        }
        try {
            byte[] head = new byte[ENTRY_HEADER];
            int n = readFully(f, head, 0, FILE_HEADER);
            if (n < FILE_HEADER || getInt(head, 0) != MAGIC || getInt(head, 4) != FORMAT) {
                if (n < FILE_HEADER || zeroFrom(f, 0, size)) {
                    return null;
                }
                throw damaged();
            }
            Parsed p = new Parsed();
            long at = FILE_HEADER;
            while (at < size) {
                long body = -1;
                byte[] entry = null;
                if (size - at >= ENTRY_HEADER && readFully(f, head, 0, ENTRY_HEADER) == ENTRY_HEADER) {
                    body = getInt(head, 0) & 0xFFFFFFFFL;
                    if (body >= 1 && body <= MAX_BODY && at + ENTRY_HEADER + body <= size) {
                        entry = new byte[(int) body];
                        if (readFully(f, entry, 0, entry.length) != entry.length
                                || CRC32.crc32(entry, 0, entry.length) != getInt(head, 4)) {
                            entry = null;
                        }
                    }
                }
                if (entry == null) {
                    boolean torn = size - at < ENTRY_HEADER || at + ENTRY_HEADER + body >= size || zeroFrom(f, at, size);
                    if (!torn) {
                        throw damaged();
                    }
                    break;
                }
                if (p.state == null) {
                    p.state = snapshotOf(entry);
                    p.generation = getInt(entry, 1);
                    if (snapshotOnly) {
                        return p;
                    }
                } else {
                    apply(p.state, entry);
                }
                at += ENTRY_HEADER + body;
                p.length = (int) at;
            }
            return p.state == null ? null : p;
        } finally {
            try {
                f.close();
            } catch (IOException e) {
                // read already
            }
        }
    }

    private static StoreState snapshotOf(byte[] e) throws RecordStoreException {
        if (e.length < SNAPSHOT_HEAD || e[0] != SNAPSHOT || e[21] < 0 || e[21] > RecordStore.AUTHMODE_ANY || e[22] < 0
                || e[22] > 1) {
            throw damaged();
        }
        StoreState s = new StoreState(e[21], e[22] != 0, getLong(e, 9));
        s.version = getInt(e, 5);
        s.nextId = getInt(e, 17);
        long count = getInt(e, 23);
        if (s.nextId < 1 || count < 0 || count * 8 > e.length - SNAPSHOT_HEAD) {
            throw damaged();
        }
        long at = SNAPSHOT_HEAD;
        int previous = 0;
        for (int i = 0; i < count; i++) {
            if (at + 8 > e.length) {
                throw damaged();
            }
            int id = getInt(e, (int) at);
            long size = getInt(e, (int) at + 4);
            at += 8;
            if (id <= previous || id >= s.nextId || size < 0 || at + size > e.length) {
                throw damaged();
            }
            byte[] data = new byte[(int) size];
            System.arraycopy(e, (int) at, data, 0, data.length);
            s.append(id, data);
            at += size;
            previous = id;
        }
        if (at != e.length || s.size() > StoreState.MAX_SIZE) {
            throw damaged();
        }
        return s;
    }

    // Applies a change's entry to the store; RecordStoreException when it does not follow from it.
    private static void apply(StoreState s, byte[] e) throws RecordStoreException {
        int kind = e[0];
        if (kind == MODE) {
            if (e.length != 3 || e[1] < 0 || e[1] > RecordStore.AUTHMODE_ANY || e[2] < 0 || e[2] > 1) {
                throw damaged();
            }
            s.authMode = e[1];
            s.writable = e[2] != 0;
            return;
        }
        if (e.length < CHANGE_HEAD || (kind != ADD && kind != SET && kind != DELETE)) {
            throw damaged();
        }
        int id = getInt(e, 1);
        int version = getInt(e, 5);
        byte[] data = new byte[e.length - CHANGE_HEAD];
        System.arraycopy(e, CHANGE_HEAD, data, 0, data.length);
        int index = s.indexOf(id);
        if (version != s.version + 1) {
            throw damaged();
        }
        if (kind == ADD) {
            if (id < s.nextId || id == Integer.MAX_VALUE || s.sizeWith(data.length, true) > StoreState.MAX_SIZE) {
                throw damaged();
            }
            s.append(id, data);
            s.nextId = id + 1;
        } else if (kind == SET) {
            if (index < 0 || s.sizeWith(data.length - s.dataAt(index).length, false) > StoreState.MAX_SIZE) {
                throw damaged();
            }
            s.replace(index, data);
        } else {
            if (index < 0 || data.length != 0) {
                throw damaged();
            }
            s.remove(index);
        }
        s.version = version;
        s.modified = getLong(e, 9);
    }

    // Whether the file holds nothing but zero bytes from `at` to `size` (space a stop left
    // allocated but unwritten).
    private static boolean zeroFrom(NativeFile f, long at, long size) throws RecordStoreException {
        byte[] chunk = new byte[4096];
        try {
            f.seek((int) at);
            while (at < size) {
                int n = f.read(chunk, 0, (int) Math.min(chunk.length, size - at));
                if (n <= 0) {
                    return true;
                }
                for (int i = 0; i < n; i++) {
                    if (chunk[i] != 0) {
                        return false;
                    }
                }
                at += n;
            }
            return true;
        } catch (IOException e) {
            throw cannotRead();
        }
    }

    // Reads up to len bytes; the number read (less than len at the end of the file).
    static int readFully(NativeFile f, byte[] b, int off, int len) {
        int done = 0;
        try {
            while (done < len) {
                int n = f.read(b, off + done, len - done);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
        } catch (IOException e) {
            // what was read
        }
        return done;
    }

    static RecordStoreException damaged() {
        return new RecordStoreException("The record store is damaged");
    }

    private static RecordStoreException cannotRead() {
        return new RecordStoreException("The record store cannot be read");
    }

    // ---- Names ----

    // Whether the store exists: a log with a whole snapshot, or a committed copy of the earlier
    // format. A damaged log counts as a store (one that refuses to open).
    static boolean exists(String folder, String storeName) {
        return existsAt(folder.concat(fileName(storeName)));
    }

    private static boolean existsAt(String stem) {
        for (int i = 0; i < SUFFIXES.length; i++) {
            try {
                if (parse(stem.concat(SUFFIXES[i]), true) != null) {
                    return true;
                }
            } catch (RecordStoreException damaged) {
                return true;
            }
        }
        return TwoCopyStore.exists(stem);
    }

    // The names of the stores of a folder.
    static Vector names(String folder) {
        Vector names = new Vector();
        Vector aside = new Vector();
        if (NativeFile.exists(folder) != NativeFile.DIRECTORY) {
            return names;
        }
        int[] listing = {0, -1};
        char[] entry = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n; (n = NativeFile.listNext(folder, listing, entry)) > 0;) {
                String path = new String(entry, 0, n);
                String file = path.substring(path.lastIndexOf('/') + 1);
                String name = storeNameOf(file);
                if (name != null && !names.contains(name) && exists(folder, name)) {
                    names.addElement(name);
                } else if (name == null && isAside(file)) {
                    aside.addElement(path);
                }
            }
        } catch (IOException e) {
            // what was listed so far
        } finally {
            NativeFile.listClose(listing);
        }
        // Deletions that went through and stopped before their aside files went.
        for (int i = 0; i < aside.size(); i++) {
            NativeFile.delete((String) aside.elementAt(i));
        }
        return names;
    }

    // A store's name as a file name that keeps every name apart on a file system that ignores case:
    // lower-case ASCII letters and digits stand for themselves, every other character is "_" and
    // its four hexadecimal digits.
    static String fileName(String storeName) {
        StringBuffer b = new StringBuffer(storeName.length() * 5);
        for (int i = 0; i < storeName.length(); i++) {
            char c = storeName.charAt(i);
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                b.append(c);
            } else {
                b.append('_');
                for (int shift = 12; shift >= 0; shift -= 4) {
                    b.append(HEX.charAt((c >> shift) & 0xF));
                }
            }
        }
        return b.toString();
    }

    // The store name of a store file's name (a log or a copy of the earlier format), or null when
    // it is not one.
    static String storeNameOf(String file) {
        String stem = stemOf(file, SUFFIXES);
        if (stem == null) {
            stem = stemOf(file, TwoCopyStore.SUFFIXES);
        }
        if (stem == null) {
            return null;
        }
        StringBuffer name = new StringBuffer(stem.length());
        for (int i = 0; i < stem.length(); i++) {
            char c = stem.charAt(i);
            if (c != '_') {
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
                    return null;
                }
                name.append(c);
                continue;
            }
            if (i + 5 > stem.length()) {
                return null;
            }
            int value = 0;
            for (int k = 1; k <= 4; k++) {
                int digit = Character.digit(stem.charAt(i + k), 16);
                if (digit < 0) {
                    return null;
                }
                value = value << 4 | digit;
            }
            name.append((char) value);
            i += 4;
        }
        String s = name.toString();
        return s.length() >= 1 && s.length() <= RecordStore.MAX_NAME_LENGTH && fileName(s).equals(stem) ? s : null;
    }

    // Whether the file name is a store file's renamed aside by a deletion.
    private static boolean isAside(String file) {
        int dot = file.lastIndexOf('.');
        return dot > 1 && file.charAt(dot - 1) == ASIDE.charAt(0)
                && storeNameOf(file.substring(0, dot - 1).concat(file.substring(dot))) != null;
    }

    private static String stemOf(String file, String[] suffixes) {
        for (int i = 0; i < suffixes.length; i++) {
            if (file.length() > suffixes[i].length() && file.toLowerCase().endsWith(suffixes[i])) {
                return file.substring(0, file.length() - suffixes[i].length()).toLowerCase();
            }
        }
        return null;
    }

    // ---- Integers, big-endian ----

    static int getInt(byte[] b, int at) {
        return (b[at] & 0xFF) << 24 | (b[at + 1] & 0xFF) << 16 | (b[at + 2] & 0xFF) << 8 | (b[at + 3] & 0xFF);
    }

    static void putInt(byte[] b, int at, int value) {
        b[at] = (byte) (value >>> 24);
        b[at + 1] = (byte) (value >>> 16);
        b[at + 2] = (byte) (value >>> 8);
        b[at + 3] = (byte) value;
    }

    static long getLong(byte[] b, int at) {
        return (long) getInt(b, at) << 32 | (getInt(b, at + 4) & 0xFFFFFFFFL);
    }

    static void putLong(byte[] b, int at, long value) {
        putInt(b, at, (int) (value >>> 32));
        putInt(b, at + 4, (int) value);
    }
}
