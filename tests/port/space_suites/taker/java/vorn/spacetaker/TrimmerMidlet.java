package vorn.spacetaker;

import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;

// Run when its suite holds more than its share (its data.bin of an earlier run, under a smaller
// share now): growth is refused (the file is cut at a block's end, so that an append needs a new
// block), while cutting and deleting work, and once the suite is within its share again it writes
// anew. Each step prints what became of it.
public class TrimmerMidlet extends MIDlet {
    protected void startApp() {
        final String root = System.getProperty("fileconn.dir.private");
        try {
            FileConnection data = (FileConnection) Connector.open(root.concat("data.bin"));
            TakerMidlet.print("holds " + data.fileSize() + " bytes, room " + data.availableSize());
            step("append to it", new Step() {
                void run(FileConnection c) throws Exception {
                    write(c, c.fileSize());
                }
            }, data);
            step("make another file", new Step() {
                void run(FileConnection c) throws Exception {
                    FileConnection other = (FileConnection) Connector.open(root.concat("more.bin"));
                    try {
                        other.create();
                    } finally {
                        other.close();
                    }
                }
            }, data);
            step("cut it to 25 blocks", new Step() {
                void run(FileConnection c) throws Exception {
                    c.truncate(25 * 4096);
                }
            }, data);
            step("append to it again", new Step() {
                void run(FileConnection c) throws Exception {
                    write(c, c.fileSize());
                }
            }, data);
            step("delete it", new Step() {
                void run(FileConnection c) throws Exception {
                    c.delete();
                }
            }, data);
            step("write a new one", new Step() {
                void run(FileConnection c) throws Exception {
                    c.create();
                    write(c, 0);
                }
            }, data);
            TakerMidlet.print("holds " + data.fileSize() + " bytes, room " + data.availableSize());
            data.close();
        } catch (Exception e) {
            TakerMidlet.print("failed: ".concat(e.toString()));
        }
        notifyDestroyed();
    }

    abstract static class Step {
        abstract void run(FileConnection c) throws Exception;
    }

    private static void step(String what, Step step, FileConnection c) {
        try {
            step.run(c);
            TakerMidlet.print(what.concat(": done"));
        } catch (Exception e) {
            TakerMidlet.print(what + ": " + e.getClass().getName());
        }
    }

    private static void write(FileConnection c, long at) throws Exception {
        OutputStream out = c.openOutputStream(at);
        try {
            out.write(new byte[TakerMidlet.PIECE]);
        } finally {
            out.close();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
