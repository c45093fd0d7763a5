package vorn.powercut;

import javax.microedition.io.file.FileConnection;

// Changes files of the shared folder My Pictures through FileConnection, saying after each step
// that returned what the folder then holds and what the suite is charged there: files made,
// written and grown, a folder with a file in it, a rename, a truncation and deletions. Each write
// is one piece, so that a step is the old state or the new one.
public class SharedMidlet extends Workload {
    protected String holds() {
        return Digest.shared();
    }

    protected void run() throws Exception {
        String root = System.getProperty("fileconn.dir.photos");
        FileConnection a = Digest.create(root.concat("a.jpg"));
        acked();
        Digest.write(a, 0, Digest.bytes(1, 3000));
        acked();
        Digest.mkdir(root.concat("album/"));
        acked();
        FileConnection b = Digest.create(root.concat("album/b.jpg"));
        acked();
        Digest.write(b, 0, Digest.bytes(2, 5000));
        b.close();
        acked();
        Digest.write(a, a.fileSize(), Digest.bytes(3, 6000));
        acked();
        a.rename("c.jpg");
        acked();
        a.truncate(100);
        acked();
        Digest.delete(root.concat("album/b.jpg"));
        acked();
        Digest.delete(root.concat("album/"));
        acked();
        FileConnection d = Digest.create(root.concat("d.jpg"));
        acked();
        Digest.write(d, 0, Digest.bytes(4, 1000));
        d.close();
        acked();
        a.delete();
        a.close();
        acked();
    }
}
