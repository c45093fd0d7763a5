package vorn.engine;

import vorn.test.BigPeer;
import vorn.test.Peer;

// Finalizable objects made by Java: peers with handles 0..11 (every third a BigPeer, whose link
// sits inside its Peer part); the odd ones stay reachable from a static array.
public class Finalize {
    static Object[] kept;

    public static int make() {
        kept = new Object[6];
        for (int i = 0; i < 12; i++) {
            Peer p;
            if (i % 3 == 0) {
                p = new BigPeer(i);
            } else {
                p = new Peer(i);
            }
            p.tag = new int[i + 1];
            if ((i & 1) != 0) kept[i >> 1] = p;
        }
        return 0;
    }

    public static int drop() {
        kept = null;
        return 0;
    }
}
