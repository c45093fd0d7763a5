package vorn.test;

import com.vorn.kernel.Finalizable;

// A finalizable class: handle 12, tag 16, the finalisation link 20; 24 bytes.
public class Peer implements Finalizable {
    int handle;
    public Object tag;

    public Peer(int handle) {
        this.handle = handle;
    }

    public native void finalize();
}
