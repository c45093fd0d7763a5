package com.vorn.file;

import java.io.IOException;

import com.vorn.kernel.Event;
import com.vorn.kernel.EventDispatcher;

// The file classes run through the engine for the port's tests. Each step answers 0 when its
// checks held, else the number of the first one that failed, or hands back what the C++ side
// checks (texts, handles).
public final class FileJavaTest {
    static FileRoots roots;
    static NativeFile note;
    static int rootEvents;
    static int lastState = -1;
    static String lastName;

    static final class Recorder implements RootListener {
        public void rootChanged(int state, String rootName) {
            rootEvents++;
            lastState = state;
            lastName = rootName;
        }
    }

    // The roots of the UI language, as the port hands them over.
    static String[] openRoots() {
        roots = new FileRoots();
        roots.open(1);
        roots.setListener(new Recorder());
        return roots.names();
    }

    static String[] rootPaths() {
        return roots.paths();
    }

    static int rootCount() {
        return roots.names().length;
    }

    static String[] noRoots() {
        FileRoots none = new FileRoots();
        none.open(FileRoots.NO_ROOTS);
        String[] names = none.names();
        none.close();
        return names;
    }

    static void closeRoots() {
        roots.close();
    }

    // Hands the listeners what the event dispatcher queued; the number of root events heard.
    static int deliverAll() {
        for (Event e = EventDispatcher.nextEvent(); e != null; e = EventDispatcher.nextEvent()) {
            EventDispatcher.deliver(e);
        }
        return rootEvents;
    }

    static int lastRootState() {
        return lastState;
    }

    static String devicePath(String url) {
        return roots.toDevicePath(url);
    }

    // URLs that must not map: 0 when each was refused.
    static int refusedUrls() {
        String[] urls = {"file:///Storage Card/../Windows/x", "file:///Storage Card/a/./b", "file:///My Music/..",
                         "file:///Storage Card\\..\\x", "http://Storage Card/x", "file:///Unknown/x",
                         "file:///Storage Card/a\u0000b", "file:////Windows/a.txt", "file:///Root/../x",
                         "file:///root/x", "file:///Root\\..\\x", "file:///"};
        for (int i = 0; i < urls.length; i++) {
            try {
                roots.toDevicePath(urls[i]);
                return i + 1;
            } catch (IllegalArgumentException e) {
                // refused, as it should be
            }
        }
        return 0;
    }

    static String lastRootName() {
        return lastName;
    }

    // Writes the bytes 0..59 to a new file.
    static int writeNote(String path) {
        note = new NativeFile(path);
        try {
            note.open(NativeFile.READ | NativeFile.WRITE);
            byte[] b = new byte[60];
            for (int i = 0; i < b.length; i++) {
                b[i] = (byte) i;
            }
            note.write(b, 0, 60);
        } catch (IOException e) {
            return 1;
        }
        return note.isOpen() ? 0 : 2;
    }

    // The entries of a folder, each followed by '|'.
    static char[] list(String folder) throws IOException {
        int[] listing = {0, -1};
        char[] entry = new char[NativeFile.LIST_ENTRY_UNITS];
        char[] all = new char[0];
        try {
            for (int n; (n = NativeFile.listNext(folder, listing, entry)) > 0;) {
                char[] longer = new char[all.length + n + 1];
                for (int i = 0; i < all.length; i++) {
                    longer[i] = all[i];
                }
                for (int i = 0; i < n; i++) {
                    longer[all.length + i] = entry[i];
                }
                longer[longer.length - 1] = '|';
                all = longer;
            }
        } finally {
            NativeFile.listClose(listing);
        }
        return listing[1] == -1 ? all : null;
    }

    // Reads the note back from its start, then the end of the file.
    static int readBack() {
        try {
            note.seek(0);
            byte[] b = new byte[64];
            int got = 0;
            for (int n; got < 64 && (n = note.read(b, got, 64 - got)) > 0;) {
                got += n;
            }
            if (got != 60) {
                return 1;
            }
            for (int i = 0; i < 60; i++) {
                if (b[i] != i) {
                    return 2;
                }
            }
            if (note.read(b, 0, 64) != -1) {
                return 3;
            }
            if (note.read(b, 0, 0) != 0) {
                return 4;
            }
        } catch (IOException e) {
            return 5;
        }
        return 0;
    }

    // 50 more bytes at the end: over a quota of 100, so IOException.
    static int writeOverQuota() {
        try {
            note.seek(60);
            note.write(new byte[50], 0, 50);
            return 1;
        } catch (IOException e) {
            return 0;
        }
    }

    static int closeTwice() {
        try {
            note.close();
            note.close();
        } catch (IOException e) {
            return 1;
        }
        if (note.isOpen() || note.handle != -1) {
            return 2;
        }
        try {
            note.write(new byte[1], 0, 1);
            return 3;
        } catch (IOException e) {
            return 0;
        }
    }

    // An open file dropped without a close: its handle, which the finalizer must close.
    static int dropOpenFile(String path) throws IOException {
        NativeFile f = new NativeFile(path);
        f.open(NativeFile.READ);
        return f.handle;
    }

    // What each call throws: 0 nothing, 1 NullPointerException, 2 ArrayIndexOutOfBoundsException,
    // 3 another IndexOutOfBoundsException.
    static int thrown(int which, int handle, String path) {
        byte[] data = new byte[8];
        try {
            switch (which) {
                case 0: NativeFile.fileRead(handle, data, -1, 1); break;
                case 1: NativeFile.fileRead(handle, data, 1, 0x7fffffff); break;
                case 2: NativeFile.fileWrite(handle, data, 0x7fffffff, 2); break;
                case 3: NativeFile.fileWrite(handle, data, 4, 5); break;
                case 4: NativeFile.fileRead(handle, null, 0, 0); break;
                case 5: NativeFile.fileListNext(path, new int[1], new char[8]); break;
                case 6: NativeFile.fileListNext(path, new int[] {0, -1}, null); break;
                case 7: NativeFile.fileDirectorySize(path, true, new long[0]); break;
                case 8: NativeFile.fileFsInfo(path, new int[1]); break;
                case 9: NativeFile.fileExists(null); break;
                case 10: NativeFile.fileRename(path, null); break;
                case 11: NativeFile.fileLastModified(path, new long[0]); break;
                case 12: NativeFile.fileRead(handle, data, 8, 0); break;
                case 13: NativeFile.fileListClose(new int[1]); break;
                default: return -1;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return 2;
        } catch (IndexOutOfBoundsException e) {
            return 3;
        } catch (NullPointerException e) {
            return 1;
        }
        return 0;
    }
}
