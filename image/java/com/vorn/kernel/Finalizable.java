package com.vorn.kernel;

// Implemented by classes whose instances hold something outside the Java heap (usually a native
// peer). The image builder gives such classes a hidden link word and the finalizable class flag;
// the collector calls finalize once, after the object has become unreachable.
public interface Finalizable {
    void finalize();
}
