package vorn.bench;

import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;

// Saves files through FileConnection as a MIDlet that keeps pictures or documents does:
// "bench.count" files of "bench.size" bytes, each made (create), written through one output stream
// in one piece and closed, with its connection, in the folder "bench/" of its private root (or,
// with "bench.root", a fileconn.dir key, in that root itself, where each new file is listed as the
// suite's). Only that is timed; each file is deleted after (so that the suite's storage never
// fills). With "bench.mode" "open", one file of that size is made and then opened for output and
// closed "bench.count" times without a write; with "delete", each file is made and written as
// above (not timed) and then deleted (timed). It prints "file: <count> <size> <ms>" and ends.
public class FileRun extends MIDlet {
    public FileRun() {
    }

    protected void startApp() {
        try {
            int count = Integer.parseInt(System.getProperty("bench.count"));
            int size = Integer.parseInt(System.getProperty("bench.size"));
            String root = System.getProperty("bench.root");
            String folder = root != null ? System.getProperty("fileconn.dir.".concat(root))
                                         : System.getProperty("fileconn.dir.private").concat("bench/");
            FileConnection made = (FileConnection) Connector.open(folder);
            if (!made.exists()) {
                made.mkdir();
            }
            made.close();
            byte[] data = new byte[size];
            String mode = System.getProperty("bench.mode");
            long ms = "open".equals(mode) ? reopen(folder, data, count)
                    : "delete".equals(mode) ? delete(folder, data, count) : save(folder, data, count);
            System.out.println("file: " + count + " " + size + " " + ms);
        } catch (Exception e) {
            System.out.println("file: failed " + e);
        }
        notifyDestroyed();
    }

    private static long save(String folder, byte[] data, int count) throws Exception {
        long ms = 0;
        for (int i = 0; i < count; i++) {
            data[i % data.length]++;
            String url = folder.concat("f").concat(String.valueOf(i));
            long start = System.currentTimeMillis();
            FileConnection file = (FileConnection) Connector.open(url);
            file.create();
            write(file, data);
            file.close();
            ms += System.currentTimeMillis() - start;
            FileConnection gone = (FileConnection) Connector.open(url);
            gone.delete();
            gone.close();
        }
        return ms;
    }

    private static long delete(String folder, byte[] data, int count) throws Exception {
        long ms = 0;
        for (int i = 0; i < count; i++) {
            String url = folder.concat("d").concat(String.valueOf(i));
            FileConnection file = (FileConnection) Connector.open(url);
            file.create();
            write(file, data);
            long start = System.currentTimeMillis();
            file.delete();
            ms += System.currentTimeMillis() - start;
            file.close();
        }
        return ms;
    }

    private static long reopen(String folder, byte[] data, int count) throws Exception {
        FileConnection file = (FileConnection) Connector.open(folder.concat("kept"));
        if (!file.exists()) {
            file.create();
            write(file, data);
        }
        long start = System.currentTimeMillis();
        for (int i = 0; i < count; i++) {
            file.openOutputStream().close();
        }
        long ms = System.currentTimeMillis() - start;
        file.close();
        return ms;
    }

    private static void write(FileConnection file, byte[] data) throws Exception {
        OutputStream out = file.openOutputStream();
        out.write(data, 0, data.length);
        out.close();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
