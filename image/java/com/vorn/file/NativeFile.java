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
