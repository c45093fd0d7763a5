package javax.microedition.rms;

import com.vorn.zip.CRC32;

// A record store's content as it lies on file: a header of 48 bytes, then the records in ascending
// ID order, each its ID, its size and its bytes; integers are big-endian. Header fields, by offset:
//   0 magic "VRMS"         4 format (1)           8 commit word
//  12 image length        16 CRC-32 of every byte from 20 to the end
//  20 generation          24 store version       28 last modified (ms, 8 bytes)
//  36 next record ID      40 record count        44 auth mode   45 writable   46 two zero bytes
// The commit word is 0 in an image that is being written and COMMITTED once the whole image is on
// file (see StoreFile); it lies outside the checksum so that it can be set last.
//
// An image is never changed once made: every change of the store makes a new one, and the old one
// stays in use until the new one is on file.
final class StoreImage {
    static final int MAGIC = 0x56524D53;      // "VRMS"
    static final int FORMAT = 1;
    static final int COMMITTED = 0x56524D43;  // "VRMC"

    static final int COMMIT_WORD = 8;
    static final int LENGTH = 12;
    static final int CHECKSUM = 16;
    static final int GENERATION = 20;
    static final int VERSION = 24;
    static final int MODIFIED = 28;
    static final int NEXT_ID = 36;
    static final int COUNT = 40;
    static final int AUTH_MODE = 44;
    static final int WRITABLE = 45;
    static final int HEADER = 48;
    static final int RECORD_HEADER = 8;
    // The largest image. A store is kept whole in the Java heap, and a change holds the old and the
    // new image at once.
    static final int MAX_LENGTH = 1 << 20;

    final byte[] bytes;
    final int[] ids;      // ascending
    final int[] offsets;  // where each record's bytes begin
    final int[] sizes;

    private StoreImage(byte[] bytes, int[] ids, int[] offsets, int[] sizes) {
        this.bytes = bytes;
        this.ids = ids;
        this.offsets = offsets;
        this.sizes = sizes;
    }

    // A new store's image: no records, version 0, the first ID 1.
    static StoreImage empty(int authMode, boolean writable, long now) {
        byte[] b = new byte[HEADER];
        putInt(b, 0, MAGIC);
        putInt(b, 4, FORMAT);
        putInt(b, LENGTH, HEADER);
        putLong(b, MODIFIED, now);
        putInt(b, NEXT_ID, 1);
        b[AUTH_MODE] = (byte) authMode;
        b[WRITABLE] = (byte) (writable ? 1 : 0);
        return new StoreImage(b, new int[0], new int[0], new int[0]);
    }

    // The image of a committed copy's bytes. RecordStoreException when anything in it does not hold:
    // its checksum, its length, its header fields, or a record that does not fit.
    static StoreImage parse(byte[] b) throws RecordStoreException {
        long length = b.length;
        if (length < HEADER || getInt(b, 0) != MAGIC || getInt(b, 4) != FORMAT || getInt(b, LENGTH) != length
                || getInt(b, COMMIT_WORD) != COMMITTED
                || CRC32.crc32(b, GENERATION, b.length - GENERATION) != getInt(b, CHECKSUM)) {
            throw damaged();
        }
        int nextId = getInt(b, NEXT_ID);
        int count = getInt(b, COUNT);
        if (nextId < 1 || count < 0 || (long) count * RECORD_HEADER > length - HEADER || b[AUTH_MODE] < 0
                || b[AUTH_MODE] > RecordStore.AUTHMODE_ANY || b[WRITABLE] < 0 || b[WRITABLE] > 1) {
            throw damaged();
        }
        int[] ids = new int[count];
        int[] offsets = new int[count];
        int[] sizes = new int[count];
        long at = HEADER;
        int previous = 0;
        for (int i = 0; i < count; i++) {
            if (at + RECORD_HEADER > length) {
                throw damaged();
            }
            int id = getInt(b, (int) at);
            long size = getInt(b, (int) at + 4);
            at += RECORD_HEADER;
            if (id <= previous || id >= nextId || size < 0 || at + size > length) {
                throw damaged();
            }
            ids[i] = id;
            offsets[i] = (int) at;
            sizes[i] = (int) size;
            at += size;
            previous = id;
        }
        if (at != length) {
            throw damaged();
        }
        return new StoreImage(b, ids, offsets, sizes);
    }

    static RecordStoreException damaged() {
        return new RecordStoreException("The record store is damaged");
    }

    int count() {
        return ids.length;
    }

    int version() {
        return getInt(bytes, VERSION);
    }

    long lastModified() {
        return getLong(bytes, MODIFIED);
    }

    int nextId() {
        return getInt(bytes, NEXT_ID);
    }

    int authMode() {
        return bytes[AUTH_MODE];
    }

    boolean writable() {
        return bytes[WRITABLE] != 0;
    }

    int generation() {
        return getInt(bytes, GENERATION);
    }

    // The index of the record, or -1.
    int indexOf(int id) {
        int low = 0;
        int high = ids.length - 1;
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

    // A copy of the record's bytes, null when it has none.
    byte[] copyOf(int index) {
        if (sizes[index] == 0) {
            return null;
        }
        byte[] copy = new byte[sizes[index]];
        System.arraycopy(bytes, offsets[index], copy, 0, copy.length);
        return copy;
    }

    // The image with a new record of the next ID at the end.
    StoreImage withAdded(byte[] data, int offset, int size, long now) throws RecordStoreFullException {
        int n = ids.length;
        byte[] b = grown(bytes.length, RECORD_HEADER + size);
        System.arraycopy(bytes, 0, b, 0, bytes.length);
        int at = bytes.length;
        int id = nextId();
        putInt(b, at, id);
        putInt(b, at + 4, size);
        if (size > 0) {
            System.arraycopy(data, offset, b, at + RECORD_HEADER, size);
        }
        putInt(b, NEXT_ID, id + 1);
        putInt(b, COUNT, n + 1);
        changed(b, now);
        int[] newIds = new int[n + 1];
        int[] newOffsets = new int[n + 1];
        int[] newSizes = new int[n + 1];
        System.arraycopy(ids, 0, newIds, 0, n);
        System.arraycopy(offsets, 0, newOffsets, 0, n);
        System.arraycopy(sizes, 0, newSizes, 0, n);
        newIds[n] = id;
        newOffsets[n] = at + RECORD_HEADER;
        newSizes[n] = size;
        return new StoreImage(b, newIds, newOffsets, newSizes);
    }

    // The image with the record at the index holding new bytes.
    StoreImage withReplaced(int index, byte[] data, int offset, int size, long now) throws RecordStoreFullException {
        return spliced(index, false, data, offset, size, now);
    }

    // The image without the record at the index.
    StoreImage withRemoved(int index, long now) throws RecordStoreFullException {
        return spliced(index, true, null, 0, 0, now);
    }

    // Replaces the record's bytes by `size` bytes of data, or removes the record with its ID and size.
    private StoreImage spliced(int index, boolean remove, byte[] data, int offset, int size, long now)
            throws RecordStoreFullException {
        int n = ids.length;
        int start = offsets[index] - (remove ? RECORD_HEADER : 0);
        int end = offsets[index] + sizes[index];
        byte[] b = grown(bytes.length - (end - start), size);
        System.arraycopy(bytes, 0, b, 0, start);
        if (size > 0) {
            System.arraycopy(data, offset, b, start, size);
        }
        System.arraycopy(bytes, end, b, start + size, bytes.length - end);
        int shift = start + size - end;
        int kept = remove ? n - 1 : n;
        int[] newIds = new int[kept];
        int[] newOffsets = new int[kept];
        int[] newSizes = new int[kept];
        for (int i = 0, j = 0; i < n; i++) {
            if (i == index && remove) {
                continue;
            }
            newIds[j] = ids[i];
            newOffsets[j] = i > index ? offsets[i] + shift : offsets[i];
            newSizes[j] = i == index ? size : sizes[i];
            j++;
        }
        if (remove) {
            putInt(b, COUNT, kept);
        } else {
            putInt(b, offsets[index] - 4, size);
        }
        changed(b, now);
        return new StoreImage(b, newIds, newOffsets, newSizes);
    }

    // The image with another auth mode; not a change of the records, so the version stays.
    StoreImage withMode(int authMode, boolean writable) {
        byte[] b = new byte[bytes.length];
        System.arraycopy(bytes, 0, b, 0, b.length);
        b[AUTH_MODE] = (byte) authMode;
        b[WRITABLE] = (byte) (writable ? 1 : 0);
        putInt(b, LENGTH, b.length);
        return new StoreImage(b, ids, offsets, sizes);
    }

    // Stamps the image for its write as the given generation: not committed, checksum over the rest.
    void seal(int generation) {
        putInt(bytes, COMMIT_WORD, 0);
        putInt(bytes, GENERATION, generation);
        putInt(bytes, CHECKSUM, CRC32.crc32(bytes, GENERATION, bytes.length - GENERATION));
    }

    // A new array for an image of `length + growth` bytes (growth may be negative); RecordStoreFullException beyond the
    // largest image (in 64-bit arithmetic, so that no size wraps).
    private static byte[] grown(int length, int growth) throws RecordStoreFullException {
        long total = (long) length + growth;
        if (total > MAX_LENGTH) {
            throw new RecordStoreFullException("A record store holds at most 1048576 bytes");
        }
        return new byte[(int) total];
    }

    private static void changed(byte[] b, long now) {
        putInt(b, LENGTH, b.length);
        putInt(b, VERSION, getInt(b, VERSION) + 1);
        putLong(b, MODIFIED, now);
    }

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
