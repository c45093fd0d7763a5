package vorn.bench;

import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordStore;

// Changes a record store as a MIDlet that keeps scores or messages does: the store "bench" is
// first filled to "bench.records" records of 64 bytes (not timed), then "bench.count" records are
// added ("bench.op" add) or set to new bytes (set, on records spread over the store), or nothing
// is done (none). With "bench.op" drop, "bench.count" stores of one record are made and closed (not
// timed) and then deleted (timed). It prints "rms: <op> <count> <ms> <store size>" and ends.
public class RecordRun extends MIDlet {
    public RecordRun() {
    }

    protected void startApp() {
        try {
            int records = Integer.parseInt(System.getProperty("bench.records"));
            int count = Integer.parseInt(System.getProperty("bench.count"));
            String op = System.getProperty("bench.op");
            if ("drop".equals(op)) {
                System.out.println("rms: drop " + count + " " + drop(count) + " 0");
                notifyDestroyed();
                return;
            }
            RecordStore rs = RecordStore.openRecordStore("bench", true);
            byte[] data = new byte[64];
            while (rs.getNumRecords() < records) {
                rs.addRecord(data, 0, data.length);
            }
            int last = rs.getNextRecordID() - 1;
            long start = System.currentTimeMillis();
            for (int i = 0; i < count; i++) {
                data[i % data.length]++;
                if ("add".equals(op)) {
                    rs.addRecord(data, 0, data.length);
                } else if ("set".equals(op)) {
                    rs.setRecord(1 + (int) ((long) i * 7919 % last), data, 0, data.length);
                }
            }
            long ms = System.currentTimeMillis() - start;
            System.out.println("rms: " + op + " " + count + " " + ms + " " + rs.getSize());
            rs.closeRecordStore();
        } catch (Exception e) {
            System.out.println("rms: failed " + e);
        }
        notifyDestroyed();
    }

    private static long drop(int count) throws Exception {
        byte[] data = new byte[64];
        for (int i = 0; i < count; i++) {
            RecordStore rs = RecordStore.openRecordStore("drop" + i, true);
            rs.addRecord(data, 0, data.length);
            rs.closeRecordStore();
        }
        long start = System.currentTimeMillis();
        for (int i = 0; i < count; i++) {
            RecordStore.deleteRecordStore("drop" + i);
        }
        return System.currentTimeMillis() - start;
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
