package com.vorn.rms;

import vorn.test.Thrown;

import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;
import javax.microedition.rms.RecordStoreFullException;
import javax.microedition.rms.RecordStoreNotFoundException;
import javax.microedition.rms.RecordStoreNotOpenException;

// The record store API run through the engine for the port's tests: what each call refuses and
// with which exception, the IDs, versions and sizes, the enumerations' walks and the listeners.
// Each method answers "" when its checks held, else what went wrong.
public final class RecordStoreJavaTest {
    private RecordStoreJavaTest() {
    }

    static String bytesText(byte[] b) {
        return b == null ? "null" : new String(b);
    }

    // Names: 1 to 32 characters, case and every character kept apart; opening, the shared object,
    // the open count, deleting and listing.
    static String namesAndOpening() throws Exception {
        final String[] bad = {null, "", "123456789012345678901234567890123"};
        for (int i = 0; i < bad.length; i++) {
            final String name = bad[i];
            String s = new Thrown() {
                public void run() throws Exception {
                    RecordStore.openRecordStore(name, true);
                }
            }.expect("name ".concat(String.valueOf(i)), "IllegalArgumentException");
            if (s != null) {
                return s;
            }
        }
        String s = new Thrown() {
            public void run() throws Exception {
                RecordStore.openRecordStore("missing", false);
            }
        }.expect("missing store", "RecordStoreNotFoundException");
        if (s != null) {
            return s;
        }
        s = new Thrown() {
            public void run() throws Exception {
                RecordStore.openRecordStore("mode", true, 2, true);
            }
        }.expect("auth mode 2", "IllegalArgumentException");
        if (s != null) {
            return s;
        }
        if (RecordStore.listRecordStores() != null) {
            return "stores listed before any was made";
        }
        String[] names = {"A", "a", "a/b\\c:*", "\u00e9t\u00e9 \u4e2d", "12345678901234567890123456789012"};
        for (int i = 0; i < names.length; i++) {
            RecordStore rs = RecordStore.openRecordStore(names[i], true);
            byte[] b = names[i].getBytes("UTF-8");
            rs.addRecord(b, 0, b.length);
            rs.closeRecordStore();
        }
        String[] listed = RecordStore.listRecordStores();
        if (listed == null || listed.length != names.length) {
            return "listed stores";
        }
        for (int i = 0; i < names.length; i++) {
            RecordStore rs = RecordStore.openRecordStore(names[i], false);
            if (!new String(rs.getRecord(1), "UTF-8").equals(names[i]) || !rs.getName().equals(names[i])) {
                return "store ".concat(names[i]);
            }
            boolean found = false;
            for (int j = 0; j < listed.length; j++) {
                found |= listed[j].equals(names[i]);
            }
            if (!found) {
                return "not listed: ".concat(names[i]);
            }
            rs.closeRecordStore();
        }
        final RecordStore one = RecordStore.openRecordStore("A", false);
        RecordStore two = RecordStore.openRecordStore("A", true);
        if (one != two || RecordStore.openRecordStore("A", "vorn", "vorn demos") != one) {
            return "one object for one store";
        }
        one.closeRecordStore();
        one.closeRecordStore();
        if (one.getNumRecords() != 1) {
            return "closed before the last close";
        }
        s = new Thrown() {
            public void run() throws Exception {
                RecordStore.deleteRecordStore("A");
            }
        }.expect("delete while open", "RecordStoreException");
        if (s != null) {
            return s;
        }
        one.closeRecordStore();
        s = new Thrown() {
            public void run() throws Exception {
                one.getNumRecords();
            }
        }.expect("closed store", "RecordStoreNotOpenException");
        if (s == null) {
            s = new Thrown() {
                public void run() throws Exception {
                    one.closeRecordStore();
                }
            }.expect("closed twice", "RecordStoreNotOpenException");
        }
        if (s != null) {
            return s;
        }
        RecordStore.deleteRecordStore("A");
        s = new Thrown() {
            public void run() throws Exception {
                RecordStore.deleteRecordStore("A");
            }
        }.expect("deleted twice", "RecordStoreNotFoundException");
        if (s == null) {
            s = new Thrown() {
                public void run() throws Exception {
                    RecordStore.openRecordStore("a", null, "vorn demos");
                }
            }.expect("no vendor", "IllegalArgumentException");
        }
        if (s == null) {
            s = new Thrown() {
                public void run() throws Exception {
                    RecordStore.openRecordStore("a", "someone", "else");
                }
            }.expect("unknown suite", "RecordStoreNotFoundException");
        }
        if (s != null) {
            return s;
        }
        RecordStore lower = RecordStore.openRecordStore("a", false);
        if (lower.getNumRecords() != 1) {
            return "\"a\" went with \"A\"";
        }
        lower.closeRecordStore();
        return RecordStore.listRecordStores().length == names.length - 1 ? "" : "listed after the delete";
    }

    // Records: IDs from 1 never given out again, empty records, copies into a buffer, the version,
    // the argument checks and the unknown IDs.
    static String records() throws Exception {
        final RecordStore rs = RecordStore.openRecordStore("records", true);
        final byte[] abc = "abc".getBytes();
        int version = rs.getVersion();
        long modified = rs.getLastModified();
        if (rs.getNextRecordID() != 1 || rs.addRecord(abc, 0, 3) != 1 || rs.addRecord(null, 0, 0) != 2
                || rs.addRecord(abc, 1, 2) != 3) {
            return "IDs";
        }
        if (rs.getVersion() != version + 3 || rs.getLastModified() < modified) {
            return "version after three adds";
        }
        if (rs.getRecord(2) != null || rs.getRecordSize(2) != 0 || !bytesText(rs.getRecord(3)).equals("bc")) {
            return "empty record";
        }
        rs.deleteRecord(3);
        if (rs.addRecord(abc, 0, 3) != 4 || rs.getNextRecordID() != 5 || rs.getNumRecords() != 3) {
            return "an ID given out again";
        }
        byte[] buffer = new byte[6];
        if (rs.getRecord(1, buffer, 3) != 3 || !new String(buffer, 3, 3).equals("abc")) {
            return "copy into a buffer";
        }
        byte[] longer = "longer record".getBytes();
        rs.setRecord(1, longer, 0, longer.length);
        rs.setRecord(4, null, 0, 0);
        if (!bytesText(rs.getRecord(1)).equals("longer record") || rs.getRecord(4) != null
                || rs.getRecordSize(1) != longer.length || rs.getVersion() != version + 7) {
            return "set";
        }
        Thrown[] calls = {
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecord(1, new byte[12], 0);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecord(1, new byte[20], 8);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.addRecord(abc, 2, 2);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.addRecord(abc, -1, 1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.setRecord(1, abc, 0, -1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.addRecord(null, 0, 1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecord(1, null, 0);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecord(3);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.deleteRecord(0);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.setRecord(99, abc, 0, 3);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecordSize(-1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.setMode(7, true);
                }
            },
        };
        String[] thrown = {
            "ArrayIndexOutOfBoundsException", "ArrayIndexOutOfBoundsException", "ArrayIndexOutOfBoundsException",
            "ArrayIndexOutOfBoundsException", "ArrayIndexOutOfBoundsException", "NullPointerException",
            "NullPointerException", "InvalidRecordIDException", "InvalidRecordIDException",
            "InvalidRecordIDException", "InvalidRecordIDException", "IllegalArgumentException",
        };
        for (int i = 0; i < calls.length; i++) {
            String s = calls[i].expect("call ".concat(String.valueOf(i)), thrown[i]);
            if (s != null) {
                return s;
            }
        }
        if (rs.getVersion() != version + 7 || rs.getNumRecords() != 3) {
            return "a refused call changed the store";
        }
        rs.setMode(RecordStore.AUTHMODE_ANY, false);
        if (rs.getVersion() != version + 7) {
            return "the mode is not a change of the records";
        }
        rs.closeRecordStore();
        Thrown[] closed = {
            new Thrown() {
                public void run() throws Exception {
                    rs.addRecord(abc, 0, 3);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getRecord(1);
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.getSizeAvailable();
                }
            },
            new Thrown() {
                public void run() throws Exception {
                    rs.enumerateRecords(null, null, false);
                }
            },
        };
        for (int i = 0; i < closed.length; i++) {
            String s = closed[i].expect("closed ".concat(String.valueOf(i)), "RecordStoreNotOpenException");
            if (s != null) {
                return s;
            }
        }
        return "";
    }

    static final RecordComparator BY_TEXT = new RecordComparator() {
        public int compare(byte[] a, byte[] b) {
            int c = new String(a).compareTo(new String(b));
            return c < 0 ? PRECEDES : c > 0 ? FOLLOWS : EQUIVALENT;
        }
    };

    static String walk(RecordEnumeration e, boolean forward) throws RecordStoreException {
        StringBuffer b = new StringBuffer();
        while (forward ? e.hasNextElement() : e.hasPreviousElement()) {
            b.append(new String(forward ? e.nextRecord() : e.previousRecord())).append(' ');
        }
        return b.toString();
    }

    // The walk: nextRecord from the first, previousRecord right after a reset from the last, the end
    // of the walk, a filter with a comparator, a kept-updated enumeration through deletes and adds,
    // destroy, and the store closed under it.
    static String enumerations() throws Exception {
        final RecordStore rs = RecordStore.openRecordStore("walk", true);
        String[] words = {"delta", "alpha", "echo", "bravo", "charlie"};
        for (int i = 0; i < words.length; i++) {
            rs.addRecord(words[i].getBytes(), 0, words[i].length());
        }
        RecordEnumeration plain = rs.enumerateRecords(null, null, false);
        if (!walk(plain, true).equals("delta alpha echo bravo charlie ") || plain.numRecords() != 5) {
            return "IDs ascending without a comparator";
        }
        final RecordEnumeration e = rs.enumerateRecords(null, BY_TEXT, false);
        if (!walk(e, false).equals("echo delta charlie bravo alpha ")) {
            return "backwards from the last";
        }
        e.reset();
        if (e.nextRecordId() != 2 || e.nextRecordId() != 4 || e.previousRecordId() != 2 || e.hasPreviousElement()) {
            return "a step back";
        }
        String s = new Thrown() {
            public void run() throws Exception {
                e.previousRecord();
            }
        }.expect("before the first", "InvalidRecordIDException");
        if (s != null) {
            return s;
        }
        RecordEnumeration filtered = rs.enumerateRecords(new RecordFilter() {
            public boolean matches(byte[] candidate) {
                return candidate.length == 5;
            }
        }, BY_TEXT, false);
        if (!walk(filtered, true).equals("alpha bravo delta ")) {
            return "filtered";
        }
        final RecordEnumeration kept = rs.enumerateRecords(null, BY_TEXT, true);
        if (kept.nextRecordId() != 2 || kept.nextRecordId() != 4) {
            return "kept: first two";
        }
        rs.deleteRecord(4);  // the current record goes: the walk goes on with what followed it
        rs.addRecord("beta".getBytes(), 0, 4);
        if (!walk(kept, true).equals("beta charlie delta echo ") || kept.numRecords() != 5) {
            return "kept updated: ".concat(walk(kept, false));
        }
        kept.keepUpdated(false);
        rs.deleteRecord(1);
        if (kept.numRecords() != 5 || kept.isKeptUpdated()) {
            return "no longer updated";
        }
        kept.keepUpdated(true);
        if (kept.numRecords() != 4) {
            return "updated again at once";
        }
        final RecordEnumeration stale = rs.enumerateRecords(null, null, false);
        rs.deleteRecord(2);
        s = new Thrown() {
            public void run() throws Exception {
                stale.nextRecord();
            }
        }.expect("a deleted record", "InvalidRecordIDException");
        if (s != null) {
            return s;
        }
        kept.destroy();
        s = new Thrown() {
            public void run() throws Exception {
                kept.hasNextElement();
            }
        }.expect("destroyed", "IllegalStateException");
        if (s != null) {
            return s;
        }
        final RecordEnumeration open = rs.enumerateRecords(null, null, false);
        rs.closeRecordStore();
        if (open.hasNextElement()) {
            return "a closed store's enumeration";
        }
        return new Thrown() {
            public void run() throws Exception {
                open.nextRecord();
            }
        }.expect("closed store", "RecordStoreNotOpenException") == null ? "" : "closed store's record";
    }

    // Listeners hear every change after it is done; one that throws does not stop the next; a
    // removed one and those of a closed store hear nothing.
    static String listeners() throws Exception {
        final StringBuffer heard = new StringBuffer();
        final RecordStore rs = RecordStore.openRecordStore("heard", true);
        RecordListener recorder = new RecordListener() {
            public void recordAdded(RecordStore s, int id) {
                heard.append('+').append(id);
            }

            public void recordChanged(RecordStore s, int id) {
                try {
                    heard.append('~').append(id).append(new String(s.getRecord(id)));
                } catch (RecordStoreException e) {
                    heard.append('!');
                }
            }

            public void recordDeleted(RecordStore s, int id) {
                heard.append('-').append(id);
            }
        };
        RecordListener failing = new RecordListener() {
            public void recordAdded(RecordStore s, int id) {
                throw new RuntimeException("a listener that fails");
            }

            public void recordChanged(RecordStore s, int id) {
            }

            public void recordDeleted(RecordStore s, int id) {
            }
        };
        rs.addRecordListener(failing);
        rs.addRecordListener(recorder);
        rs.addRecordListener(recorder);
        rs.addRecord(null, 0, 0);
        rs.setRecord(1, "x".getBytes(), 0, 1);
        rs.deleteRecord(1);
        rs.removeRecordListener(recorder);
        rs.addRecord(null, 0, 0);
        rs.addRecordListener(recorder);
        rs.closeRecordStore();
        RecordStore again = RecordStore.openRecordStore("heard", false);
        again.addRecord(null, 0, 0);
        again.closeRecordStore();
        return heard.toString().equals("+1~1x-1") ? "" : heard.toString();
    }

    // With a quota, a record that does not fit is refused with RecordStoreFullException and the
    // store stays as it was; getSizeAvailable tells how much more fits.
    static String quota() throws Exception {
        RecordStore rs = RecordStore.openRecordStore("full", true);
        int available = rs.getSizeAvailable();
        if (available <= 0) {
            return "available ".concat(String.valueOf(available));
        }
        byte[] big = new byte[available + 1];
        try {
            rs.addRecord(big, 0, big.length);
            return "a record beyond the room was added";
        } catch (RecordStoreFullException expected) {
        }
        if (rs.getNumRecords() != 0 || rs.getNextRecordID() != 1) {
            return "the refused record changed the store";
        }
        rs.addRecord(big, 0, available);
        if (rs.getSizeAvailable() != 0) {
            return "room left after the largest record";
        }
        rs.closeRecordStore();
        rs = RecordStore.openRecordStore("full", false);
        int size = rs.getRecordSize(1);
        rs.closeRecordStore();
        return size == available ? "" : "the largest record after a reopen";
    }
}
