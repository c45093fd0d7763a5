package com.vorn.io.j2me.file;

import com.vorn.file.FileRoots;
import com.vorn.file.RootListener;

import java.util.Enumeration;
import java.util.Vector;

import javax.microedition.io.file.FileSystemListener;

// The file system roots of the VM's run: the port's roots in the UI language, opened on first use
// and kept for the run, and the FileSystemListeners that hear of the roots that come and go (on the
// event thread, after the roots themselves have followed the change).
public final class Roots implements RootListener {
    // The kind of FileRoots.open that hands over the UI language's roots.
    private static final int LANGUAGE_ROOTS = 1;

    private static Roots instance;

    private final FileRoots roots = new FileRoots();
    private final Vector listeners = new Vector();

    private Roots() {
    }

    public static synchronized Roots get() {
        if (instance == null) {
            Roots r = new Roots();
            r.roots.open(LANGUAGE_ROOTS);
            r.roots.setListener(r);
            instance = r;
        }
        return instance;
    }

    public boolean addListener(FileSystemListener l) {
        synchronized (listeners) {
            if (!listeners.contains(l)) {
                listeners.addElement(l);
            }
        }
        return true;
    }

    public boolean removeListener(FileSystemListener l) {
        return listeners.removeElement(l);
    }

    public Enumeration names() {
        String[] names = roots.names();
        Vector v = new Vector(names.length);
        for (int i = 0; i < names.length; i++) {
            v.addElement(names[i]);
        }
        return v.elements();
    }

    // The root name that a path below "file:///" begins with (the longest that fits), or null.
    public String rootOf(String path) {
        String[] names = roots.names();
        String best = null;
        for (int i = 0; i < names.length; i++) {
            if (path.startsWith(names[i]) && (best == null || names[i].length() > best.length())) {
                best = names[i];
            }
        }
        return best;
    }

    // The device path of a path below "file:///" (see FileRoots.toDevicePath).
    public String devicePath(String path) {
        return roots.toDevicePath("file:///".concat(path));
    }

    public void rootChanged(int state, String rootName) {
        Object[] heard;
        synchronized (listeners) {
            heard = new Object[listeners.size()];
            listeners.copyInto(heard);
        }
        for (int i = 0; i < heard.length; i++) {
            try {
                ((FileSystemListener) heard[i]).rootChanged(state, rootName);
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
    }
}
