package javax.microedition.io.file;

import com.vorn.io.j2me.file.Roots;

import java.util.Enumeration;

// The file system roots of the device and the listeners told of the roots that come and go.
public class FileSystemRegistry {
    private FileSystemRegistry() {
    }

    // true: the listener is registered (once, however often it is added).
    public static boolean addFileSystemListener(FileSystemListener listener) {
        if (listener == null) {
            throw new NullPointerException();
        }
        return Roots.get().addListener(listener);
    }

    // true when the listener was registered.
    public static boolean removeFileSystemListener(FileSystemListener listener) {
        if (listener == null) {
            throw new NullPointerException();
        }
        return Roots.get().removeListener(listener);
    }

    // The names of the roots as Strings ("Storage Card/"), each ending with "/".
    public static Enumeration listRoots() {
        return Roots.get().names();
    }
}
