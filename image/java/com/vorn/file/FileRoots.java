package com.vorn.file;

import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;
import com.vorn.rms.Suite;

// The FileConnection roots: each root's name (the text after "file:///", ending with "/") and the
// device folder it stands for ("/" at both ends); the mapping of file URLs to device paths; and the
// root events (upcall type 300, arguments the root's name and path) that report storage cards
// inserted or removed while the program runs.
//
// The first root is the running suite's private root, named by "fileconn.dir.private"
// ("file:///Root/"): the folder "private/" of the suite's storage folder under "File.basedir" (the
// image's own MIDlets count as the suite "vorn demos"), made when it is first used. Each suite has
// its own, and the suite's record stores and other files lie beside it, out of its reach. The other
// roots are those the port shares between the suites, in the UI language (the media folders, the
// pictograms and the memory card). No root stands for the device's own folders, and a URL never
// leaves its root, so a MIDlet reaches nothing else of the device.
public final class FileRoots {
    public static final int ROOT_EVENT = 300;
    public static final int ROOT_ADDED = 0;
    public static final int ROOT_REMOVED = 1;
    // The kind of open() that gets no roots.
    public static final int NO_ROOTS = 2;

    private static final String FILE_URL = "file:///";
    // The private root's folder in the suite's storage folder: no file of the suite takes this name
    // (record stores end with ".rl0" and ".rl1", or ".rs0" and ".rs1" before they move into a log).
    static final String PRIVATE_FOLDER = "private/";
    private static final int NAMES = 0;
    private static final int PATHS = 1;

    // Set by the native initRoots.
    private String[] rootNames;
    private String[] rootPaths;
    private int kind;
    private boolean open;
    private RootListener listener;
    private Events events;

    public FileRoots() {
    }

    // Takes the roots of the kind (NO_ROOTS, or any other for the UI language's) and becomes a user
    // of the root events. OutOfMemoryError when the roots cannot be handed over.
    public synchronized void open(int kind) {
        if (open) {
            return;
        }
        if (initRoots(kind) != 0) {
            shutdownRoots();
            throw new OutOfMemoryError();
        }
        this.kind = kind;
        open = true;
        events = new Events(this);
        EventDispatcher.addListener(events, ROOT_EVENT);
    }

    public synchronized void close() {
        if (open) {
            open = false;
            EventDispatcher.removeListener(events);
            events = null;
            shutdownRoots();
        }
    }

    public synchronized void setListener(RootListener l) {
        listener = l;
    }

    // The roots' names, the private root first ("Root/", "My Pictures/", ...).
    public synchronized String[] names() {
        return all(privateRoot(), NAMES);
    }

    // The roots' device folders, in the order of names().
    public synchronized String[] paths() {
        return all(privateRoot(), PATHS);
    }

    // The device path of a file URL: "file:///" + root name + the path below it, mapped to the
    // root's folder + that path (the longest root name that fits wins). IllegalArgumentException for
    // another URL, an unknown root, or a path with a "." or ".." name: a URL never leaves its root.
    public synchronized String toDevicePath(String url) {
        if (!url.startsWith(FILE_URL)) {
            throw new IllegalArgumentException("not a file URL");
        }
        String rest = url.substring(FILE_URL.length());
        checkNames(rest);
        String[] own = privateRoot();
        String[] names = all(own, NAMES);
        String[] paths = all(own, PATHS);
        int best = -1;
        for (int i = 0; i < names.length; i++) {
            String name = names[i];
            if (rest.startsWith(name) && (best < 0 || name.length() > names[best].length())) {
                best = i;
            }
        }
        if (best < 0) {
            throw new IllegalArgumentException("no such root");
        }
        return paths[best].concat(rest.substring(names[best].length()));
    }

    // The running suite's private root as {name, device folder}, its folder made when missing; null
    // while the roots are not open or are NO_ROOTS, when "fileconn.dir.private" names no single
    // root, or when the folder cannot be made.
    private String[] privateRoot() {
        if (!open || kind == NO_ROOTS) {
            return null;
        }
        String url = System.getProperty("fileconn.dir.private");
        if (url == null || !url.startsWith(FILE_URL)) {
            return null;
        }
        String name = url.substring(FILE_URL.length());
        if (name.indexOf('/') != name.length() - 1 || name.length() < 2 || name.indexOf('\\') >= 0
                || name.equals("./") || name.equals("../")) {
            return null;
        }
        String folder = Suite.current().folder.concat(PRIVATE_FOLDER);
        return NativeFile.makeFolders(folder) ? new String[] {name, folder} : null;
    }

    // The private root's name or folder (which: NAMES or PATHS) in front of the port's; a root of
    // the port named as the private root gives way to it.
    private String[] all(String[] own, int which) {
        int n = rootNames == null ? 0 : rootNames.length;
        String[] values = which == NAMES ? rootNames : rootPaths;
        String[] merged = new String[n + 1];
        int count = 0;
        if (own != null) {
            merged[count++] = own[which];
        }
        for (int i = 0; i < n; i++) {
            if (own == null || !own[NAMES].equals(rootNames[i])) {
                merged[count++] = values[i];
            }
        }
        String[] result = new String[count];
        System.arraycopy(merged, 0, result, 0, count);
        return result;
    }

    // Refuses "." and ".." between separators ('/' or '\\'), and NUL anywhere.
    private static void checkNames(String path) {
        int start = 0;
        int length = path.length();
        for (int i = 0; i <= length; i++) {
            char c = i < length ? path.charAt(i) : '/';
            if (c == 0) {
                throw new IllegalArgumentException("NUL in a path");
            }
            if (c == '/' || c == '\\') {
                int n = i - start;
                if ((n == 1 || n == 2) && path.charAt(start) == '.' && (n == 1 || path.charAt(start + 1) == '.')) {
                    throw new IllegalArgumentException("\".\" or \"..\" in a path");
                }
                start = i + 1;
            }
        }
    }

    // A root event: the port has changed its roots before it posted the event, so the lists are
    // taken from it again; then the listener hears of the change.
    public void rootChanged(int state, String name, String path) {
        RootListener l;
        synchronized (this) {
            if (open) {
                initRoots(kind);
                shutdownRoots();  // the refresh's own use of the root events ends at once
            }
            l = listener;
        }
        if (l != null) {
            l.rootChanged(state, name);
        }
    }

    // The listener of the root events: arguments are the root's name and path.
    static final class Events extends EventListener {
        private final FileRoots roots;

        Events(FileRoots roots) {
            this.roots = roots;
        }

        public void handleEvent(int eventType, int subCode, Object arguments) {
            if (!(arguments instanceof Object[])) {
                return;
            }
            Object[] a = (Object[]) arguments;
            if (a.length == 2 && a[0] instanceof String && a[1] instanceof String) {
                roots.rootChanged(subCode, (String) a[0], (String) a[1]);
            }
        }
    }

    private native int initRoots(int kind);

    private static native int shutdownRoots();
}
