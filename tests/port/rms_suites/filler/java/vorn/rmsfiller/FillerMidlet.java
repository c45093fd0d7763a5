package vorn.rmsfiller;

import java.io.IOException;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreFullException;

// A suite that takes all the room it is given: it adds records of 16 KB to the store "fill" until
// the store is refused (and then smaller ones, down to empty records, until the last byte of room
// is taken), then makes a file in its private root and writes pieces of 16 KB to it until that is
// refused, printing how far each got, what refused it, and the room the store and the root report
// afterwards.
public class FillerMidlet extends MIDlet {
    private static final int PIECE = 16384;

    public FillerMidlet() {
    }

    protected void startApp() {
        byte[] piece = new byte[PIECE];
        try {
            RecordStore rs = RecordStore.openRecordStore("fill", true);
            int added = 0;
            try {
                for (;;) {
                    rs.addRecord(piece, 0, piece.length);
                    added++;
                }
            } catch (RecordStoreFullException e) {
                System.out.println("filler: store refused after " + added + " records: " + e.getClass().getName());
            }
            for (int size = PIECE / 2; size >= 0; size = size == 0 ? -1 : size / 2) {
                try {
                    for (;;) {
                        rs.addRecord(piece, 0, size);
                    }
                } catch (RecordStoreFullException e) {
                    // the next size down
                }
            }
            System.out.println("filler: store room " + (rs.getSizeAvailable() < PIECE ? "below" : "at least") + " a record");
            rs.closeRecordStore();
        } catch (Exception e) {
            System.out.println("filler: store failed: " + e);
        }
        try {
            FileConnection file = (FileConnection) Connector.open(System.getProperty("fileconn.dir.private") + "fill.bin");
            OutputStream out = null;
            long written = 0;
            try {
                // The file's entry takes room too: a full share refuses its creation.
                if (!file.exists()) {
                    file.create();
                }
                out = file.openOutputStream(file.fileSize());
                for (;;) {
                    out.write(piece);
                    out.flush();
                    written += PIECE;
                }
            } catch (IOException e) {
                System.out.println("filler: file refused after " + written + " bytes: " + e.getClass().getName());
            }
            try {
                if (out != null) {
                    out.close();
                }
            } catch (IOException e) {
                // what was refused stays refused
            }
            System.out.println("filler: root room " + (file.availableSize() < PIECE ? "below" : "at least") + " a piece");
            file.close();
        } catch (Exception e) {
            System.out.println("filler: file failed: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
