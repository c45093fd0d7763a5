package vorn.rmsfiller;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordStore;

// What a suite whose quota is full can still do: it deletes every record of the store "fill" (the
// log compacts as it shrinks), adds a record in the room that freed, reads the store back after
// closing it. Each step prints what it got.
public class FreerMidlet extends MIDlet {
    private static final int PIECE = 16384;

    public FreerMidlet() {
    }

    protected void startApp() {
        try {
            RecordStore rs = RecordStore.openRecordStore("fill", false);
            int records = rs.getNumRecords();
            int deleted = 0;
            try {
                RecordEnumeration e = rs.enumerateRecords(null, null, false);
                while (e.hasNextElement()) {
                    rs.deleteRecord(e.nextRecordId());
                    deleted++;
                }
                System.out.println("filler: deleted " + (deleted == records ? "every record" : deleted + " of " + records));
            } catch (Exception e) {
                System.out.println("filler: delete refused after " + deleted + " of " + records + " records: " + e);
            }
            System.out.println("filler: room " + (rs.getSizeAvailable() < PIECE ? "below" : "at least") + " a record");
            try {
                rs.addRecord(new byte[PIECE], 0, PIECE);
                System.out.println("filler: added a record");
            } catch (Exception e) {
                System.out.println("filler: add refused: " + e);
            }
            rs.closeRecordStore();
            rs = RecordStore.openRecordStore("fill", false);
            System.out.println("filler: fill holds " + rs.getNumRecords() + " records");
            rs.closeRecordStore();
        } catch (Exception e) {
            System.out.println("filler: fill failed: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
