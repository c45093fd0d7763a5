package com.vorn.file;

import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;

// The FileConnection roots: each root's name (the text after "file:///", ending with "/") and the
// device folder it stands for ("/" at both ends), in the UI language, as the port hands them over;
// the mapping of file URLs to device paths; and the root events (upcall type 300, arguments the
// root's name and path) that report storage cards inserted or removed while the program runs.
public final class FileRoots {
    public static final int ROOT_EVENT = 300;
    public static final int ROOT_ADDED = 0;
    public static final int ROOT_REMOVED = 1;
    // The kind of open() that gets no roots.
    public static final int NO_ROOTS = 2;

    private static final String FILE_URL = "file:///";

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

    public synchronized String[] names() {
        return copy(rootNames);
    }

    public synchronized String[] paths() {
        return copy(rootPaths);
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
        int best = -1;
        for (int i = 0; rootNames != null && i < rootNames.length; i++) {
            String name = rootNames[i];
            if (rest.startsWith(name) && (best < 0 || name.length() > rootNames[best].length())) {
                best = i;
            }
        }
        if (best < 0) {
            throw new IllegalArgumentException("no such root");
        }
        return rootPaths[best].concat(rest.substring(rootNames[best].length()));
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

    private static String[] copy(String[] a) {
        int n = a == null ? 0 : a.length;
        String[] c = new String[n];
        for (int i = 0; i < n; i++) {
            c[i] = a[i];
        }
        return c;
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
