package com.vorn.file;

// The FileConnection roots: each root's name (the text after "file:///", ending with "/") and the
// device folder it stands for ("/" at both ends), in the UI language, as the port hands them over;
// and the root events (upcall type 300, arguments the root's name and path) that report storage
// cards inserted or removed while the program runs.
public final class FileRoots {
    public static final int ROOT_EVENT = 300;
    public static final int ROOT_ADDED = 0;
    public static final int ROOT_REMOVED = 1;
    // The kind of open() that gets no roots.
    public static final int NO_ROOTS = 2;

    // Set by the native initRoots.
    private String[] rootNames;
    private String[] rootPaths;
    private int kind;
    private boolean open;
    private RootListener listener;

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
    }

    public synchronized void close() {
        if (open) {
            open = false;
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

    private native int initRoots(int kind);

    private static native int shutdownRoots();
}
