package javax.microedition.io.file;

// Told when a file system root is added or removed while the program runs (a memory card put in
// or taken out).
public interface FileSystemListener {
    int ROOT_ADDED = 0;
    int ROOT_REMOVED = 1;

    // state: ROOT_ADDED or ROOT_REMOVED; rootName as listRoots gives it ("Storage Card/").
    void rootChanged(int state, String rootName);
}
