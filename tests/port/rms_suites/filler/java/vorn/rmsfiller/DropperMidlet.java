package vorn.rmsfiller;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// What a suite whose quota is full can still do: it deletes the store "fill" whole, and then makes
// a store in the room that freed. Each step prints what it got.
public class DropperMidlet extends MIDlet {
    private static final int PIECE = 16384;

    public DropperMidlet() {
    }

    protected void startApp() {
        try {
            RecordStore.deleteRecordStore("fill");
            String[] left = RecordStore.listRecordStores();
            System.out.println("filler: fill deleted, stores left: " + (left == null ? 0 : left.length));
            RecordStore rs = RecordStore.openRecordStore("again", true);
            rs.addRecord(new byte[PIECE], 0, PIECE);
            System.out.println("filler: again holds " + rs.getNumRecords() + " record");
            rs.closeRecordStore();
        } catch (Exception e) {
            System.out.println("filler: drop failed: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
