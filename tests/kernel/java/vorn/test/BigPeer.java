package vorn.test;

// Finalizable through its superclass: Peer's 24 bytes (link at 20), then b 24, extra 28; 32 bytes.
public class BigPeer extends Peer {
    byte b;
    Object extra;

    public BigPeer(int handle) {
        super(handle);
    }
}
