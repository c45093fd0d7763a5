package vorn.powercut;

import java.io.OutputStream;

import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;

// Changes files through FileConnection as a MIDlet does, saying after each step that returned what
// its working folder then holds: files made, written and closed, a folder made with a file in it,
// an append flushed and then closed, a rename, the hidden attribute, a truncation and deletions.
// Each write is one piece, so that a step is the old state or the new one.
public class FilesMidlet extends MIDlet {
    private int acked;

    protected void startApp() {
        System.out.println("powercut: start ".concat(Digest.files()));
        try {
            String folder = Digest.workingFolder();
            Digest.mkdir(folder);
            acked();
            FileConnection a = Digest.create(folder.concat("a.txt"));
            acked();
            Digest.write(a, 0, Digest.bytes(1, 1000));
            acked();
            Digest.mkdir(folder.concat("d/"));
            acked();
            FileConnection b = Digest.create(folder.concat("d/b.txt"));
            acked();
            Digest.write(b, 0, Digest.bytes(2, 3000));
            acked();
            // An append that flush() puts on the disk, then more that close() does.
            OutputStream out = a.openOutputStream(a.fileSize());
            out.write(Digest.bytes(3, 700));
            out.flush();
            acked();
            out.write(Digest.bytes(4, 800));
            out.close();
            acked();
            b.rename("c.txt");
            acked();
            a.setHidden(true);
            acked();
            b.truncate(100);
            acked();
            b.delete();
            b.close();
            acked();
            a.delete();
            a.close();
            acked();
            FileConnection e = Digest.create(folder.concat("e.txt"));
            acked();
            Digest.write(e, 0, Digest.bytes(5, 2000));
            e.close();
            acked();
            System.out.println("powercut: done");
        } catch (Exception e) {
            System.out.println("powercut: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    private void acked() {
        Digest.acknowledge(++acked, true);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
