package vorn.powercut;

import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;

// Changes files through FileConnection as a MIDlet does, saying after each step that returned what
// its working folder then holds: files made, written and closed, a folder made with a file in it,
// an append flushed and then closed, a rename, the hidden attribute, a truncation, deletions (of
// files, then of the emptied folder), and a few bytes written through the stream's buffer, which
// its close writes out. Each write is one piece, so that a step is the old state or the new one.
public class FilesMidlet extends Workload {
    protected String holds() {
        return Digest.files();
    }

    protected void run() throws Exception {
        String folder = Digest.workingFolder();
        makeFolder(folder);
        FileConnection a = create(folder.concat("a.txt"));
        write(a, 0, Digest.bytes(1, 1000));
        acked();
        makeFolder(folder.concat("d/"));
        FileConnection b = create(folder.concat("d/b.txt"));
        write(b, 0, Digest.bytes(2, 3000));
        acked();
        // An append that flush() puts on the disk, then more that close() does.
        OutputStream out = a.openOutputStream(a.fileSize());
        out.write(Digest.bytes(3, 700));
        step = "flush";
        out.flush();
        acked();
        out.write(Digest.bytes(4, 800));
        step = "close";
        out.close();
        acked();
        step = "rename";
        b.rename("c.txt");
        acked();
        step = "hidden";
        a.setHidden(true);
        acked();
        step = "truncate";
        b.truncate(100);
        acked();
        step = "delete";
        b.delete();
        b.close();
        acked();
        step = "delete";
        a.delete();
        a.close();
        acked();
        // The folder, empty now.
        FileConnection d = open(folder.concat("d/"));
        step = "delete";
        d.delete();
        d.close();
        acked();
        FileConnection e = create(folder.concat("e.txt"));
        write(e, 0, Digest.bytes(5, 2000));
        acked();
        // Fewer bytes than the stream's buffer: its close writes them out.
        out = e.openOutputStream(1500);
        out.write(Digest.bytes(6, 100));
        step = "close-buffered";
        out.close();
        e.close();
        acked();
    }

    private static FileConnection open(String url) throws java.io.IOException {
        return (FileConnection) Connector.open(url, Connector.READ_WRITE);
    }

    // Makes the folder (an acknowledged step).
    private void makeFolder(String url) throws java.io.IOException {
        FileConnection folder = open(url);
        step = "mkdir";
        folder.mkdir();
        folder.close();
        acked();
    }

    // Makes the file (an acknowledged step), its connection left open.
    private FileConnection create(String url) throws java.io.IOException {
        FileConnection file = open(url);
        step = "create";
        file.create();
        acked();
        return file;
    }

    // Written in one piece past the stream's buffer (in the file once write returns), then the
    // close that puts it on the disk.
    private void write(FileConnection file, long at, byte[] data) throws java.io.IOException {
        OutputStream out = file.openOutputStream(at);
        step = "write";
        out.write(data);
        step = "close";
        out.close();
    }
}
