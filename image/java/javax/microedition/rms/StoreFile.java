package javax.microedition.rms;

import com.vorn.file.NativeFile;

import java.io.IOException;
import java.util.Vector;

// The two files of a record store in its suite's folder, "<name>.rs0" and "<name>.rs1", which take
// the store's image in turns. A write goes to the copy that is not in use: the copy is cut to
// nothing, the whole image is written with a commit word of 0 and flushed, and only then is the
// commit word set and flushed. A copy whose commit word is not set is torn (its write did not
// finish) and is ignored; of the committed copies the one of the higher generation is the store.
// So a crash at any point of a write leaves the store's old image or its new one, never a mix. A
// committed copy that fails the image's checks is damaged: the store then refuses to open rather
// than show records that may be wrong.
//
// The files go through the file port, so what they add counts against the storage quota.
final class StoreFile {
    private static final String[] SUFFIXES = {".rs0", ".rs1"};
    private static final byte[] COMMIT = {0x56, 0x52, 0x4D, 0x43};
    private static final String HEX = "0123456789abcdef";
    // The bytes read to tell a committed copy from a torn one.
    private static final int COMMIT_END = StoreImage.COMMIT_WORD + 4;

    private final String folder;
    private final String[] paths = new String[2];
    private int current = -1;  // the copy in use, -1 before the first write
    private int generation;

    StoreFile(String folder, String storeName) {
        this.folder = folder;
        String base = folder.concat(fileName(storeName));
        for (int i = 0; i < 2; i++) {
            paths[i] = base.concat(SUFFIXES[i]);
        }
    }

    // The store's image, or null when neither copy is committed (there is no such store).
    StoreImage load() throws RecordStoreException {
        StoreImage best = null;
        for (int i = 0; i < 2; i++) {
            byte[] bytes = readCommitted(paths[i]);
            if (bytes == null) {
                continue;
            }
            StoreImage image = StoreImage.parse(bytes);
            if (best == null || image.generation() > best.generation()) {
                best = image;
                current = i;
            }
        }
        if (best != null) {
            generation = best.generation();
        }
        return best;
    }

    // Puts the image on file as the store's next generation. RecordStoreFullException when the
    // storage (or the quota) has no room for it; RecordStoreException when the write fails. Either
    // way the copy in use is untouched and still holds the store.
    void write(StoreImage image) throws RecordStoreException {
        int target = current == 0 ? 1 : 0;
        makeFolders();
        long room = roomForNextImage();
        if (room >= 0 && image.bytes.length > room) {
            throw new RecordStoreFullException("No room for the record store");
        }
        image.seal(generation + 1);
        NativeFile f = new NativeFile(paths[target]);
        try {
            f.open(NativeFile.READ | NativeFile.WRITE);
            try {
                f.truncate(0);
                f.write(image.bytes, 0, image.bytes.length);
                f.flush();
                f.seek(StoreImage.COMMIT_WORD);
                f.write(COMMIT, 0, COMMIT.length);
                f.flush();
            } finally {
                f.close();
            }
        } catch (IOException e) {
            throw new RecordStoreException("The record store cannot be written");
        }
        StoreImage.putInt(image.bytes, StoreImage.COMMIT_WORD, StoreImage.COMMITTED);
        current = target;
        generation++;
    }

    // The bytes the next write may put on file: the room of the storage (or the quota) and what the
    // copy to be written holds now, since it is cut first. -1 when the storage does not tell.
    long roomForNextImage() {
        long room = NativeFile.availableSize(folder);
        if (room < 0) {
            return -1;
        }
        long old = NativeFile.size(paths[current == 0 ? 1 : 0]);
        return old > 0 ? room + old : room;
    }

    // Removes both copies; false when neither existed. The copy not in use goes first, so that a
    // crash between the two leaves the store as it was rather than an older image of it.
    boolean delete() {
        int first = 0;
        try {
            load();
            first = current == 0 ? 1 : 0;
        } catch (RecordStoreException damaged) {
            // both go, in any order
        }
        boolean existed = NativeFile.exists(paths[first]) == NativeFile.FILE;
        NativeFile.delete(paths[first]);
        existed |= NativeFile.exists(paths[1 - first]) == NativeFile.FILE;
        NativeFile.delete(paths[1 - first]);
        return existed;
    }

    // Whether a committed copy of the store exists (only the commit words are read).
    static boolean exists(String folder, String storeName) {
        String base = folder.concat(fileName(storeName));
        for (int i = 0; i < 2; i++) {
            if (isCommitted(base.concat(SUFFIXES[i]))) {
                return true;
            }
        }
        return false;
    }

    // The names of the stores of a folder.
    static Vector names(String folder) {
        Vector names = new Vector();
        if (NativeFile.exists(folder) != NativeFile.DIRECTORY) {
            return names;
        }
        int[] listing = {0, -1};
        char[] entry = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n; (n = NativeFile.listNext(folder, listing, entry)) > 0;) {
                String path = new String(entry, 0, n);
                String name = storeNameOf(path.substring(path.lastIndexOf('/') + 1));
                if (name != null && !names.contains(name) && exists(folder, name)) {
                    names.addElement(name);
                }
            }
        } catch (IOException e) {
            // what was listed so far
        } finally {
            NativeFile.listClose(listing);
        }
        return names;
    }

    // The bytes of a committed copy, or null when it is missing or torn. RecordStoreException when
    // it cannot be read, or when it is committed but larger than any image.
    private static byte[] readCommitted(String path) throws RecordStoreException {
        if (!isCommitted(path)) {
            return null;
        }
        int size = NativeFile.size(path);
        if (size < 0 || size > StoreImage.MAX_LENGTH) {
            throw StoreImage.damaged();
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
        byte[] head = new byte[COMMIT_END];
        return readFully(path, head) && StoreImage.getInt(head, StoreImage.COMMIT_WORD) == StoreImage.COMMITTED;
    }

    // Reads the first b.length bytes of the file; false when it is shorter or cannot be read.
    private static boolean readFully(String path, byte[] b) {
        NativeFile f = new NativeFile(path);
        try {
            f.open(NativeFile.READ);
            try {
                int done = 0;
                while (done < b.length) {
                    int n = f.read(b, done, b.length - done);
                    if (n <= 0) {
                        return false;
                    }
                    done += n;
                }
                return true;
            } finally {
                f.close();
            }
        } catch (IOException e) {
            return false;
        }
    }

    // Makes the folders of the store's path that are missing.
    private void makeFolders() throws RecordStoreException {
        if (!NativeFile.makeFolders(folder)) {
            throw new RecordStoreException("The record store's folder cannot be made");
        }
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

    // The store name of a copy's file name, or null when it is not one.
    static String storeNameOf(String file) {
        String stem = null;
        for (int i = 0; i < SUFFIXES.length && stem == null; i++) {
            if (file.length() > SUFFIXES[i].length() && file.toLowerCase().endsWith(SUFFIXES[i])) {
                stem = file.substring(0, file.length() - SUFFIXES[i].length()).toLowerCase();
            }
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
}
