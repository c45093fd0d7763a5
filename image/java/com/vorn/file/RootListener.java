package com.vorn.file;

// Told when a root (a storage card) is added or removed while the program runs.
public interface RootListener {
    // state: FileRoots.ROOT_ADDED or FileRoots.ROOT_REMOVED; rootName as in the root list
    // ("Storage Card/").
    void rootChanged(int state, String rootName);
}
