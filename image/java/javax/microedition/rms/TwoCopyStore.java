package javax.microedition.rms;

import com.vorn.file.NativeFile;
import com.vorn.zip.CRC32;

import java.io.IOException;

// The record store files of earlier versions, read once to move a store into its log (StoreFile):
// two copies "<name>.rs0" and "<name>.rs1" that took the store's whole image in turns. An image is
// a header of 48 bytes, then the records in ascending ID order, each its ID, its size and its
// bytes; integers are big-endian. Header fields, by offset:
//   0 magic "VRMS"         4 format (1)           8 commit word ("VRMC" once the copy was whole)
//  12 image length        16 CRC-32 of every byte from 20 to the end
//  20 generation          24 store version       28 last modified (ms, 8 bytes)
//  36 next record ID      40 record count        44 auth mode   45 writable   46 two zero bytes
// A copy whose commit word is not set was torn and is ignored; of the committed copies the one of
// the higher generation is the store; a committed copy that fails a check is damaged.
final class TwoCopyStore {
    static final String[] SUFFIXES = {".rs0", ".rs1"};
    private static final int MAGIC = 0x56524D53;      // "VRMS"
    private static final int FORMAT = 1;
    private static final int COMMITTED = 0x56524D43;  // "VRMC"
    private static final int COMMIT_WORD = 8;
    private static final int LENGTH = 12;
    private static final int CHECKSUM = 16;
    private static final int GENERATION = 20;
    private static final int VERSION = 24;
    private static final int MODIFIED = 28;
    private static final int NEXT_ID = 36;
    private static final int COUNT = 40;
    private static final int AUTH_MODE = 44;
    private static final int WRITABLE = 45;
    private static final int HEADER = 48;
    private static final int RECORD_HEADER = 8;

    private TwoCopyStore() {
    }

    // The store of the copies at `base` + suffix, or null when neither is committed.
    // RecordStoreException when the newest committed copy cannot be read or is damaged.
    static StoreState load(String base) throws RecordStoreException {
        byte[] best = null;
        for (int i = 0; i < SUFFIXES.length; i++) {
            byte[] bytes = readCommitted(base.concat(SUFFIXES[i]));
            if (bytes != null && (best == null || StoreFile.getInt(bytes, GENERATION) > StoreFile.getInt(best, GENERATION))) {
                best = bytes;
            }
        }
        return best == null ? null : parse(best);
    }

    // Whether a committed copy exists (only the commit words are read).
    static boolean exists(String base) {
        for (int i = 0; i < SUFFIXES.length; i++) {
            if (isCommitted(base.concat(SUFFIXES[i]))) {
                return true;
            }
        }
        return false;
    }

    // Removes both copies, the older first, so that a stop between the two never brings an older
    // image back; whether there was one to remove.
    static boolean delete(String base) {
        String a = base.concat(SUFFIXES[0]);
        String b = base.concat(SUFFIXES[1]);
        byte[] headA = new byte[HEADER];
        byte[] headB = new byte[HEADER];
        boolean aNewer = readFully(a, headA) && readFully(b, headB)
                && StoreFile.getInt(headA, GENERATION) > StoreFile.getInt(headB, GENERATION);
        boolean any = NativeFile.delete(aNewer ? b : a);
        return NativeFile.delete(aNewer ? a : b) || any;
    }

    static StoreState parse(byte[] b) throws RecordStoreException {
        long length = b.length;
        if (length < HEADER || StoreFile.getInt(b, 0) != MAGIC || StoreFile.getInt(b, 4) != FORMAT
                || StoreFile.getInt(b, LENGTH) != length || StoreFile.getInt(b, COMMIT_WORD) != COMMITTED
                || CRC32.crc32(b, GENERATION, b.length - GENERATION) != StoreFile.getInt(b, CHECKSUM)) {
            throw StoreFile.damaged();
        }
        int nextId = StoreFile.getInt(b, NEXT_ID);
        int count = StoreFile.getInt(b, COUNT);
        if (nextId < 1 || count < 0 || (long) count * RECORD_HEADER > length - HEADER || b[AUTH_MODE] < 0
                || b[AUTH_MODE] > RecordStore.AUTHMODE_ANY || b[WRITABLE] < 0 || b[WRITABLE] > 1) {
            throw StoreFile.damaged();
        }
        StoreState state = new StoreState(b[AUTH_MODE], b[WRITABLE] != 0, StoreFile.getLong(b, MODIFIED));
        state.version = StoreFile.getInt(b, VERSION);
        state.nextId = nextId;
        long at = HEADER;
        int previous = 0;
        for (int i = 0; i < count; i++) {
            if (at + RECORD_HEADER > length) {
                throw StoreFile.damaged();
            }
            int id = StoreFile.getInt(b, (int) at);
            long size = StoreFile.getInt(b, (int) at + 4);
            at += RECORD_HEADER;
            if (id <= previous || id >= nextId || size < 0 || at + size > length) {
                throw StoreFile.damaged();
            }
            byte[] data = new byte[(int) size];
            System.arraycopy(b, (int) at, data, 0, data.length);
            state.append(id, data);
            at += size;
            previous = id;
        }
        if (at != length || state.size() > StoreState.MAX_SIZE) {
            throw StoreFile.damaged();
        }
        return state;
    }

    // The bytes of a committed copy, or null when it is missing or torn.
    private static byte[] readCommitted(String path) throws RecordStoreException {
        if (!isCommitted(path)) {
            return null;
        }
        int size = NativeFile.size(path);
        if (size < 0 || size > StoreState.MAX_SIZE) {
            throw StoreFile.damaged();
        }
        byte[] bytes = new byte[size];
        if (!readFully(path, bytes)) {
            throw new RecordStoreException("The record store cannot be read");
        }
        return bytes;
    }

    private static boolean isCommitted(String path) {
        if (NativeFile.exists(path) != NativeFile.FILE) {
            return false;
        }
        byte[] head = new byte[COMMIT_WORD + 4];
        return readFully(path, head) && StoreFile.getInt(head, COMMIT_WORD) == COMMITTED;
    }

    // Reads the first b.length bytes of the file; false when it is shorter or cannot be read.
    private static boolean readFully(String path, byte[] b) {
        NativeFile f = new NativeFile(path);
        try {
            f.open(NativeFile.READ);
            try {
                return StoreFile.readFully(f, b, 0, b.length) == b.length;
            } finally {
                f.close();
            }
        } catch (IOException e) {
            return false;
        }
    }
}
