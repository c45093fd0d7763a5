package com.vorn.file;

import java.io.IOException;

import com.vorn.kernel.Finalizable;

// A file of the device for the class library's file code (FileConnection, record stores, the
// suite database): its device path ("/My Documents/a.txt"), the platform handle while it is open,
// and the open flag. The natives answer with the file port's codes; this class turns the failures
// of an open file into IOException. What Java code adds to the file system counts against the
// storage quota ("File.maxStorageSize") and the device's limits (each suite's share, the shared
// folders' and the card's capacity, port/vorn_file_space.h): an open, write, seek or mkdir beyond
// them fails.
public final class NativeFile implements Finalizable {
    // Open modes.
    public static final int READ = 1;
    public static final int WRITE = 2;
    // With WRITE: the opening writes what gives room back (a record deletion's log entry, a log
    // compacted smaller), which a suite's full quota does not refuse (see port/vorn_file.h).
    public static final int FREEING = 4;
    // What exists() answers.
    public static final int MISSING = -1;
    public static final int FILE = 1;
    public static final int DIRECTORY = 2;
    // The name kind of isValidName() that allows '*' (a list filter).
    public static final int NAME_FILTER = 3;
    // Units of the longest listing entry: a device path of at most 259 units, and "/".
    public static final int LIST_ENTRY_UNITS = 260;

    static final int END_OF_FILE = -3;
    // What an open, write or flush answers when the disk is full or the device's limits (a suite's
    // share, the shared folders' and the card's capacity) have no room.
    static final int DISK_FULL = -4;
    // The message of the IOException of an open, write or flush that found no room.
    public static final String NO_SPACE = "no space left on the device";

    // The natives read and write these fields.
    final String path;
    int handle = -1;
    boolean open;

    public NativeFile(String path) {
        if (path == null) {
            throw new NullPointerException();
        }
        this.path = path;
    }

    public String getPath() {
        return path;
    }

    public boolean isOpen() {
        return open;
    }

    // Opens the file for READ, WRITE or both (WRITE creates it when missing).
    public void open(int mode) throws IOException {
        if (open) {
            throw new IOException("already open");
        }
        int result = fileOpen(mode);
        if (result != 0) {
            throw new IOException(result == DISK_FULL ? NO_SPACE : "cannot open");
        }
    }

    // Reads up to len bytes into b from off: the number read, or -1 at the end of the file.
    public int read(byte[] b, int off, int len) throws IOException {
        int n = fileRead(openHandle(), b, off, len);
        if (n == END_OF_FILE) {
            return len == 0 ? 0 : -1;
        }
        if (n < 0) {
            throw new IOException("read failed");
        }
        return n;
    }

    public void write(byte[] b, int off, int len) throws IOException {
        int n = fileWrite(openHandle(), b, off, len);
        if (n != len) {
            throw new IOException(n == DISK_FULL ? NO_SPACE : "write failed");
        }
    }

    // Moves the position; beyond the end the file grows to it.
    public void seek(int position) throws IOException {
        if (fileSeek(openHandle(), position) != 0) {
            throw new IOException("seek failed");
        }
    }

    // Cuts the file to length bytes (a longer length leaves it as it is).
    public void truncate(int length) throws IOException {
        if (fileTruncate(openHandle(), length) != 0) {
            throw new IOException("truncate failed");
        }
    }

    // Cuts the file to length bytes (a longer length leaves it as it is) and puts the cut on the
    // disk before it returns: DONE. When the flush fails the part cut off is written back, so that
    // the file is as it was (TAKEN_BACK), or, when that cannot be done, stays cut (KEPT); NOT_DONE
    // when the file could not be cut. The file must be open for reading and writing.
    public int cut(int length) throws IOException {
        return fileCut(openHandle(), length);
    }

    public void flush() throws IOException {
        int result = fileFlush(openHandle());
        if (result != 0) {
            throw new IOException(result == DISK_FULL ? NO_SPACE : "flush failed");
        }
    }

    // Closes the file. The handle and the open flag are cleared first, so neither a second close
    // nor the finalizer closes the handle again.
    public void close() throws IOException {
        if (!open) {
            return;
        }
        int h = handle;
        handle = -1;
        open = false;
        if (fileClose(h) != 0) {
            throw new IOException("close failed");
        }
    }

    // Closes the handle of a file that was dropped while open.
    public native void finalize();

    private int openHandle() throws IOException {
        if (!open) {
            throw new IOException("not open");
        }
        return handle;
    }

    // ---- Paths ----

    // MISSING, FILE or DIRECTORY.
    public static int exists(String path) {
        return fileExists(path);
    }

    // The file's size, or -1 (missing, a folder, or too big for an int).
    public static int size(String path) {
        return fileSize(path);
    }

    public static boolean delete(String path) {
        return fileDelete(path) == 0;
    }

    // Fails when newPath exists.
    public static boolean rename(String path, String newPath) {
        return fileRename(path, newPath) == 0;
    }

    // Puts the folder's entries (names made, removed or moved in it) on the disk: after a rename
    // that commits a change, so that the commit survives a power loss. False when it fails.
    public static boolean flushFolder(String folder) {
        return fileFlushFolder(folder) == 0;
    }

    public static boolean mkdir(String path) {
        return fileMkdir(path) == 0;
    }

    // ---- Changes that last ----
    //
    // Each way the class library's file code makes a change of the disk last is one routine here,
    // every result checked. A file's bytes are on the disk once the file is flushed, its name once
    // the folder that holds it is flushed; a kill keeps more (the page cache), a power cut only
    // that, and a folder may keep some of its unflushed changes and not others.

    // What moveLasting and cut answer: the change is made and on the disk.
    public static final int DONE = 0;
    // It could not be made: nothing changed.
    public static final int NOT_DONE = 1;
    // It was made but could not be put on the disk, and was taken back (which a power cut may keep
    // or not: the disk could not be flushed).
    public static final int TAKEN_BACK = 2;
    // It could not be put on the disk, nor taken back: it stays made.
    public static final int KEPT = 3;

    // The folder that holds the entry (a path; a folder's may end with "/"), ending with "/".
    public static String folderOf(String path) {
        int end = path.length() > 1 && path.endsWith("/") ? path.length() - 2 : path.length() - 1;
        return path.substring(0, path.lastIndexOf('/', end) + 1);
    }

    // Puts the change of the entry's name (made, removed, moved in) on the disk by flushing the
    // folder that holds it; false when that fails.
    public static boolean flushFolderOf(String path) {
        return flushFolder(folderOf(path));
    }

    // Writes a new file whole, its bytes on the disk before it returns (its name once its folder is
    // flushed); a file of that name goes first, and one not written whole is deleted.
    public static void writeNew(String path, byte[] bytes) throws IOException {
        writeNew(path, bytes, false);
    }

    // The same for a file that gives room back (`freeing`: see FREEING).
    public static void writeNew(String path, byte[] bytes, boolean freeing) throws IOException {
        delete(path);
        NativeFile file = new NativeFile(path);
        try {
            file.open(WRITE | (freeing ? FREEING : 0));
            try {
                file.write(bytes, 0, bytes.length);
                file.flush();
            } finally {
                file.close();
            }
        } catch (IOException e) {
            delete(path);
            throw e;
        }
    }

    // Renames `from` to `to` (a name that is free; a file or a folder, "to" in the same folder or
    // another of the same volume) and puts the rename on the disk: the folder it goes to, then the
    // one it left, are flushed. When a flush fails the rename is taken back (and that flushed, as
    // far as the disk lets it). DONE, NOT_DONE, TAKEN_BACK or KEPT (above).
    public static int moveLasting(String from, String to) {
        if (!rename(withoutSlash(from), withoutSlash(to))) {
            return NOT_DONE;
        }
        String source = folderOf(from);
        String target = folderOf(to);
        if (flushFolder(target) && (source.equals(target) || flushFolder(source))) {
            return DONE;
        }
        if (!rename(withoutSlash(to), withoutSlash(from))) {
            return KEPT;
        }
        if (flushFolder(source) && !source.equals(target)) {
            flushFolder(target);
        }
        return TAKEN_BACK;
    }

    // Deletes the file (or empty folder) and puts its removal on the disk before it returns; false
    // when either fails (a deletion that could not be flushed has been made all the same, and a
    // power cut may bring the entry back).
    public static boolean deleteLasting(String path) {
        return delete(withoutSlash(path)) && flushFolderOf(path);
    }

    // Replaces the file `path` whole by `bytes`: the durable replace of the Java side. The
    // platform's renames never replace a file, so the new file passes through two names of the
    // same folder:
    //   1. a new file that an earlier stop left committed is settled first (step 3), so that it is
    //      never written over;
    //   2. the bytes are written to `temporary` and flushed (writeNew): a cut leaves the old file
    //      and perhaps a torn temporary one, which no reader takes and the next replace deletes;
    //   3. `temporary` is renamed `committed` and the folder flushed (moveLasting): the commit. A
    //      cut before the flush returns leaves either name, and `committed` is whole; a flush that
    //      fails takes the rename back and fails the replace, the old file in place;
    //   4. settling (settle): the old file is deleted, `committed` renamed in its place and the
    //      folder flushed; a cut here leaves the new file under one name or the other, and a reader
    //      settles it before it reads. The replace has succeeded at step 3.
    // IOException when the new file could not be committed, with the reason ("cannot flush the
    // folder ..."), the old file in place (or, when the rename could not be taken back either, the
    // new one committed, which the message says).
    public static void replace(String path, String committed, String temporary, byte[] bytes) throws IOException {
        if (!settle(path, committed)) {
            throw new IOException("cannot replace ".concat(path));
        }
        writeNew(temporary, bytes);
        int moved = moveLasting(temporary, committed);
        if (moved == KEPT) {
            throw new IOException(new StringBuffer("cannot flush the folder ").append(folderOf(path))
                    .append(": the new ").append(path).append(" may stay").toString());
        }
        if (moved != DONE) {
            delete(temporary);
            throw new IOException(moved == NOT_DONE ? "cannot write ".concat(path)
                    : "cannot flush the folder ".concat(folderOf(path)));
        }
        settleCommitted(path, committed, true);
    }

    // Before a reader reads `path`: a new file that a stop left committed takes its place. True
    // when `path` is the file now; false when that could not be done, and the file is `committed`
    // until the next try.
    public static boolean settle(String path, String committed) {
        return exists(committed) != FILE || settleCommitted(path, committed, false);
    }

    private static boolean settleCommitted(String path, String committed, boolean named) {
        // A kill right after the commit may have left its name in the page cache only: on the
        // disk before the old file goes.
        if (!named && !flushFolderOf(committed)) {
            return false;
        }
        if (exists(path) != MISSING && !delete(path)) {
            return false;
        }
        if (!rename(committed, path)) {
            return false;
        }
        // Either name holds the new file now, whichever a cut keeps.
        flushFolderOf(path);
        return true;
    }

    private static String withoutSlash(String p) {
        return p.length() > 1 && p.endsWith("/") ? p.substring(0, p.length() - 1) : p;
    }

    // The running suite's storage folder (a device path ending with "/"): the entries it makes in
    // the shared folders are its own and count towards its part of them.
    public static void setSuite(String folder) {
        fileSetSuite(folder);
    }

    // Makes the folder (a device path ending with "/") and those above it that are missing, one
    // level at a time, each on the disk (its name flushed into the folder above it) before
    // anything is made in it; true when it is a folder now and all it made is on the disk.
    public static boolean makeFolders(String folder) {
        if (exists(folder) == DIRECTORY) {
            return true;
        }
        for (int at = folder.indexOf('/', 1); at > 0; at = folder.indexOf('/', at + 1)) {
            String level = folder.substring(0, at + 1);
            if (exists(level) != DIRECTORY && mkdir(level)
                    && !flushFolder(level.substring(0, level.lastIndexOf('/', level.length() - 2) + 1))) {
                return false;
            }
        }
        return exists(folder) == DIRECTORY;
    }

    // The next entry of a listing of directory (a path ending with "/"): its length in out (the
    // folder's path, the entry's name and "/" for a folder; out should hold LIST_ENTRY_UNITS), 0 at
    // the end. listing is an int[2] whose element 1 is -1 before the first call; listClose ends it.
    public static int listNext(String directory, int[] listing, char[] out) throws IOException {
        int n = fileListNext(directory, listing, out);
        if (n < 0) {
            throw new IOException("cannot list");
        }
        return n;
    }

    public static void listClose(int[] listing) {
        fileListClose(listing);
    }

    public static long directorySize(String path, boolean includeSubdirectories) {
        long[] out = new long[1];
        fileDirectorySize(path, includeSubdirectories, out);
        return out[0];
    }

    public static long totalSize(String path) {
        long[] out = new long[1];
        fileTotalSize(path, out);
        return out[0];
    }

    public static long availableSize(String path) {
        long[] out = new long[1];
        fileAvailableSize(path, out);
        return out[0];
    }

    // The bytes in use on the path's volume, everyone's files included, as its limits count them.
    public static long usedSize(String path) {
        long[] out = new long[1];
        fileUsedSize(path, out);
        return out[0];
    }

    // The file system's information pair, {1, -1}.
    public static int[] fsInfo(String path) {
        int[] out = new int[2];
        fileFsInfo(path, out);
        return out;
    }

    // Milliseconds since 1970-01-01 UTC of the last write, or -1.
    public static long lastModified(String path) {
        long[] out = new long[1];
        fileLastModified(path, out);
        return out[0];
    }

    public static boolean setHidden(String path, boolean hidden) {
        return fileSetHidden(path, hidden) == 0;
    }

    public static boolean setWritable(String path, boolean writable) {
        return fileSetWritable(path, writable) == 0;
    }

    public static boolean setReadable(String path, boolean readable) {
        return fileSetReadable(path, readable) == 0;
    }

    public static boolean isHidden(String path) {
        return fileIsHidden(path) == 0;
    }

    public static boolean canRead(String path) {
        return fileCanRead(path) == 0;
    }

    public static boolean canWrite(String path) {
        return fileCanWrite(path) == 0;
    }

    public static boolean isValidName(String name, int kind) {
        return fileIsValidName(name, kind) == 0;
    }

    public static boolean isRootName(String name) {
        return fileIsRootName(name) == 0;
    }

    // ---- Natives (port/vorn_os_file.h) ----

    private native int fileOpen(int mode);

    static native int fileRead(int handle, byte[] data, int offset, int length);

    static native int fileWrite(int handle, byte[] data, int offset, int length);

    static native int fileClose(int handle);

    static native int fileTruncate(int handle, int length);

    static native int fileSeek(int handle, int position);

    static native int fileFlush(int handle);

    static native int fileCut(int handle, int length);

    static native int fileSize(String path);

    static native int fileExists(String path);

    static native int fileDelete(String path);

    static native int fileRename(String path, String newPath);

    static native int fileMkdir(String path);

    static native int fileFlushFolder(String path);

    static native int fileSetSuite(String folder);

    static native int fileListNext(String directory, int[] listing, char[] out);

    static native int fileListClose(int[] listing);

    static native int fileDirectorySize(String path, boolean includeSubdirectories, long[] out);

    static native int fileTotalSize(String path, long[] out);

    static native int fileAvailableSize(String path, long[] out);

    static native int fileUsedSize(String path, long[] out);

    static native int fileFsInfo(String path, int[] out);

    static native int fileLastModified(String path, long[] out);

    static native int fileSetHidden(String path, boolean hidden);

    static native int fileSetReadable(String path, boolean readable);

    static native int fileSetWritable(String path, boolean writable);

    static native int fileIsHidden(String path);

    static native int fileCanRead(String path);

    static native int fileCanWrite(String path);

    static native int fileIsValidName(String name, int kind);

    static native int fileIsRootName(String name);
}
