package com.vorn.pim;

import java.util.Enumeration;
import javax.microedition.pim.Contact;
import javax.microedition.pim.ContactList;
import javax.microedition.pim.Event;
import javax.microedition.pim.EventList;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.PIMItem;
import javax.microedition.pim.PIMList;
import javax.microedition.pim.RepeatRule;
import javax.microedition.pim.ToDo;
import javax.microedition.pim.ToDoList;

// The PIM classes through the engine: each check returns 0, or the number of the first check that
// failed.
public class PimJavaTest {
    // Values that the text must carry through unchanged: separators, a line break, characters
    // beyond the Basic Multilingual Plane.
    static final String TRICKY = "a;b,c:d\\e\r\nf\u00e9\ud83d\ude00";
    static final long BIRTHDAY = 86400000L * 10957;          // 2000-01-01
    static final long START = 86400000L * 19000 + 36000000L;  // a day at 10:00
    static final long COMPLETED = 86400000L * 19001 + 45296000L;  // the next day at 12:34:56

    static boolean same(int[] a, int[] b) {
        if (a == null || b == null || a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    static boolean same(String a, String b) {
        return a == null ? b == null : a.equals(b);
    }

    public static int lists() {
        PIM pim = PIM.getInstance();
        String[] c = pim.listPIMLists(PIM.CONTACT_LIST);
        if (c.length != 1 || !c[0].equals("Contacts")) return 1;
        if (!pim.listPIMLists(PIM.EVENT_LIST)[0].equals("Events")) return 2;
        if (!pim.listPIMLists(PIM.TODO_LIST)[0].equals("Tasks")) return 3;
        try {
            pim.listPIMLists(4);
            return 4;
        } catch (Throwable t) {
            if (!(t instanceof PIMException)) return 5;
        }
        try {
            pim.openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE, "contacts");
            return 6;
        } catch (PIMException e) {
            // names count with their case
        } catch (Throwable t) {
            return 7;
        }
        try {
            ContactList contacts = (ContactList) pim.openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);
            if (!contacts.getName().equals("Contacts")) return 8;
            if (!same(contacts.getSupportedFields(), new int[] {100, 106, 105, 103, 109, 115, 116, 101, 108, 118, 117, 110})) return 9;
            if (!same(contacts.getSupportedAttributes(Contact.TEL), new int[] {8, 512, 4, 16, 32, 1, 64, 2, 128})) return 10;
            if (contacts.getSupportedAttributes(Contact.NAME).length != 0 || contacts.maxValues(Contact.TEL) != 9) return 11;
            if (!same(contacts.getSupportedArrayElements(Contact.ADDR), new int[] {2, 3, 4, 5, 6})) return 12;
            if (contacts.getCategories().length != 0 || contacts.maxCategories() != 0) return 13;
            try {
                contacts.addCategory("x");
                return 14;
            } catch (PIMException e) {
                // the store has no categories
            }
            if (contacts.items().hasMoreElements()) return 15;
            contacts.close();
            EventList events = (EventList) pim.openPIMList(PIM.EVENT_LIST, PIM.READ_ONLY, "Events");
            if (!same(events.getSupportedRepeatRuleFields(RepeatRule.MONTHLY), new int[] {32, 128, 64, 2, 1})) return 16;
            if (!same(events.getSupportedFields(), new int[] {107, 108, 103, 104, 101, 106, 102, 100})) return 17;
            events.close();
            try {
                events.close();
                return 18;
            } catch (PIMException e) {
                if (e.getReason() != PIMException.LIST_CLOSED) return 19;
            }
        } catch (PIMException e) {
            return 20;
        }
        return 0;
    }

    // ---- Gates ----

    static volatile int opened;

    static Thread opener(final int mode) {
        Thread t = new Thread() {
            public void run() {
                try {
                    PIMList l = PIM.getInstance().openPIMList(PIM.CONTACT_LIST, mode);
                    opened++;
                    l.close();
                } catch (Throwable e) {
                    opened = -100;
                }
            }
        };
        t.start();
        return t;
    }

    public static int gates() throws Exception {
        PIM pim = PIM.getInstance();
        opened = 0;
        PIMList first = pim.openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);
        PIMList second = pim.openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);  // the same thread does not wait
        Thread waiter = opener(PIM.READ_WRITE);
        Thread.sleep(30);
        if (opened != 0) return 1;
        Thread other = opener(PIM.READ_ONLY);  // another mode does not wait
        other.join();
        if (opened != 1) return 2;
        first.close();  // the gate records the list opened last
        Thread.sleep(30);
        if (opened != 1) return 3;
        second.close();
        waiter.join();
        if (opened != 2) return 4;
        return 0;
    }

    // ---- Contacts ----

    static byte[] picture(int size) {
        byte[] b = new byte[size];
        for (int i = 0; i < size; i++) b[i] = (byte) (i * 7 + 3);
        return b;
    }

    static ContactList contacts() throws PIMException {
        return (ContactList) PIM.getInstance().openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);
    }

    public static String commitContact(int photoSize) throws Exception {
        ContactList list = contacts();
        Contact c = list.createContact();
        String[] name = new String[5];
        name[Contact.NAME_FAMILY] = "Doe;" + TRICKY;
        name[Contact.NAME_GIVEN] = "J\u00f6hn";
        c.addStringArray(Contact.NAME, 0, name);
        c.addString(Contact.FORMATTED_NAME, 0, TRICKY);
        c.addString(Contact.NOTE, 0, TRICKY);
        c.addString(Contact.TEL, Contact.ATTR_HOME, "+49 30 1234");
        c.addString(Contact.TEL, Contact.ATTR_MOBILE, "0170 555");
        c.addString(Contact.EMAIL, Contact.ATTR_WORK, "jd@example.com");
        String[] addr = new String[7];
        addr[Contact.ADDR_STREET] = "Main St. 1";
        addr[Contact.ADDR_LOCALITY] = "Berlin";
        addr[Contact.ADDR_POSTALCODE] = "10115";
        addr[Contact.ADDR_COUNTRY] = "DE";
        c.addStringArray(Contact.ADDR, Contact.ATTR_HOME, addr);
        c.addDate(Contact.BIRTHDAY, 0, BIRTHDAY);
        if (photoSize > 0) c.addBinary(Contact.PHOTO, 0, picture(photoSize), 0, photoSize);
        c.commit();
        String uid = ((PIMItemImpl) c).uid;
        if (((PIMItemImpl) c).version != -1 || c.isModified()) return "bad revision";
        for (int i = 0; i < uid.length(); i++) {
            char ch = uid.charAt(i);
            if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return "bad uid";
        }
        list.close();
        return uid;
    }

    static PIMItemImpl find(PIMList list, String uid) throws PIMException {
        for (Enumeration e = list.items(); e.hasMoreElements();) {
            PIMItemImpl item = (PIMItemImpl) e.nextElement();
            if (uid.equals(item.uid)) return item;
        }
        return null;
    }

    static int checkContactValues(Contact c, int photoSize) {
        String[] name = c.getStringArray(Contact.NAME, 0);
        if (!same(name[Contact.NAME_FAMILY], "Doe;" + TRICKY) || !same(name[Contact.NAME_GIVEN], "J\u00f6hn")) return 1;
        if (name[Contact.NAME_OTHER] != null || name[Contact.NAME_PREFIX] != null) return 2;
        if (!same(c.getString(Contact.FORMATTED_NAME, 0), TRICKY) || !same(c.getString(Contact.NOTE, 0), TRICKY)) return 3;
        if (c.countValues(Contact.TEL) != 2) return 4;
        for (int i = 0; i < 2; i++) {
            int a = c.getAttributes(Contact.TEL, i);
            String v = c.getString(Contact.TEL, i);
            if (a == Contact.ATTR_HOME ? !v.equals("+49 30 1234") : a != Contact.ATTR_MOBILE || !v.equals("0170 555")) return 5;
        }
        if (c.getAttributes(Contact.EMAIL, 0) != Contact.ATTR_WORK) return 6;
        String[] addr = c.getStringArray(Contact.ADDR, 0);
        if (c.getAttributes(Contact.ADDR, 0) != Contact.ATTR_HOME || !same(addr[Contact.ADDR_STREET], "Main St. 1")
                || !same(addr[Contact.ADDR_LOCALITY], "Berlin") || addr[Contact.ADDR_REGION] != null
                || !same(addr[Contact.ADDR_POSTALCODE], "10115") || !same(addr[Contact.ADDR_COUNTRY], "DE")) {
            return 7;
        }
        if (c.getDate(Contact.BIRTHDAY, 0) != BIRTHDAY) return 8;
        if (photoSize == 0) return c.countValues(Contact.PHOTO) == 0 ? 0 : 9;
        byte[] photo = c.getBinary(Contact.PHOTO, 0);
        byte[] want = picture(photoSize);
        if (photo.length != want.length) return 10;
        for (int i = 0; i < want.length; i++) {
            if (photo[i] != want[i]) return 11;
        }
        return 0;
    }

    // The contact as the store gives it back, then committed again unchanged and read once more:
    // nothing is lost on the way (the address without a region included).
    public static int checkContact(String uid, int photoSize) throws Exception {
        ContactList list = contacts();
        Contact c = (Contact) find(list, uid);
        if (c == null) return 100;
        int r = checkContactValues(c, photoSize);
        if (r != 0) return r;
        c.commit();
        c = (Contact) find(list, uid);
        r = checkContactValues(c, photoSize);
        if (r != 0) return 20 + r;
        list.close();
        return 0;
    }

    // ---- Events and to-do items ----

    public static String commitEvent(int variant) throws Exception {
        EventList list = (EventList) PIM.getInstance().openPIMList(PIM.EVENT_LIST, PIM.READ_WRITE);
        Event e = list.createEvent();
        e.addString(Event.SUMMARY, 0, variant == 0 ? "Weekly" : TRICKY);
        e.addString(Event.LOCATION, 0, "Room\r\nX-INJECTED:1");
        e.addDate(Event.START, 0, START);
        e.addDate(Event.END, 0, START + 3600000L);
        e.addInt(Event.ALARM, 0, 900);
        e.addInt(Event.CLASS, 0, Event.CLASS_PRIVATE);
        RepeatRule rule = new RepeatRule();
        if (variant == 0) {
            rule.setInt(RepeatRule.FREQUENCY, RepeatRule.WEEKLY);
            rule.setInt(RepeatRule.INTERVAL, 2);
        } else {
            rule.setInt(RepeatRule.FREQUENCY, RepeatRule.MONTHLY);
            rule.setInt(RepeatRule.DAY_IN_MONTH, 15);
            rule.setDate(RepeatRule.END, START + 86400000L * 365);
        }
        e.setRepeat(rule);
        e.commit();
        list.close();
        return ((PIMItemImpl) e).uid;
    }

    public static int checkEvent(String uid, int variant) throws Exception {
        EventList list = (EventList) PIM.getInstance().openPIMList(PIM.EVENT_LIST, PIM.READ_ONLY);
        Event e = (Event) find(list, uid);
        if (e == null) return 1;
        if (!same(e.getString(Event.SUMMARY, 0), variant == 0 ? "Weekly" : TRICKY)) return 2;
        if (!same(e.getString(Event.LOCATION, 0), "Room\r\nX-INJECTED:1")) return 3;
        if (e.getDate(Event.START, 0) != START || e.getDate(Event.END, 0) != START + 3600000L) return 4;
        if (e.getInt(Event.ALARM, 0) != 900) return 5;
        if (e.getInt(Event.CLASS, 0) != Event.CLASS_PRIVATE) return 6;
        list.close();
        return 0;
    }

    public static String commitToDo() throws Exception {
        ToDoList list = (ToDoList) PIM.getInstance().openPIMList(PIM.TODO_LIST, PIM.READ_WRITE);
        ToDo t = list.createToDo();
        t.addString(ToDo.SUMMARY, 0, "Done");
        t.addInt(ToDo.PRIORITY, 0, 5);
        t.addDate(ToDo.DUE, 0, START);
        t.addBoolean(ToDo.COMPLETED, 0, true);
        t.addDate(ToDo.COMPLETION_DATE, 0, COMPLETED + 999);  // milliseconds are dropped
        t.commit();
        list.close();
        return ((PIMItemImpl) t).uid;
    }

    public static int checkToDo(String uid) throws Exception {
        ToDoList list = (ToDoList) PIM.getInstance().openPIMList(PIM.TODO_LIST, PIM.READ_ONLY);
        ToDo t = (ToDo) find(list, uid);
        if (t == null) return 1;
        if (!t.getBoolean(ToDo.COMPLETED, 0)) return 2;
        if (t.getDate(ToDo.COMPLETION_DATE, 0) != COMPLETED) return 3;
        if (t.getInt(ToDo.PRIORITY, 0) != 4) return 4;  // normal importance reads back as 4
        if (t.getDate(ToDo.DUE, 0) != START) return 5;
        list.close();
        return 0;
    }

    // ---- Identifiers from elsewhere ----

    // An event's identifier given to the contact list names nothing there; a UID that is not a
    // number neither removes anything nor starts the enumeration over.
    public static int foreignIdentifiers(String eventUid) throws Exception {
        ContactList list = contacts();
        ContactImpl posing = (ContactImpl) list.createContact();
        posing.uid = eventUid;
        try {
            list.removeContact(posing);
            return 1;
        } catch (PIMException e) {
            // not a contact
        }
        posing.uid = "zz";
        try {
            list.removeContact(posing);
            return 2;
        } catch (PIMException e) {
            // no identifier
        }
        PIMItemEnumeration en = (PIMItemEnumeration) list.items();
        if (en.nextItem(posing, (PIMListImpl) list) != null) return 3;
        posing.addString(Contact.FORMATTED_NAME, 0, "x");
        try {
            posing.uid = eventUid;
            posing.commit();
            return 4;
        } catch (PIMException e) {
            // commit does not write a contact over the event
        }
        list.close();
        return 0;
    }

    // ---- Serial formats ----

    public static int serialRoundTrip() throws Exception {
        ContactList list = contacts();
        Contact c = list.createContact();
        String[] name = new String[5];
        name[Contact.NAME_FAMILY] = TRICKY;
        c.addStringArray(Contact.NAME, 0, name);
        c.addString(Contact.TEL, Contact.ATTR_WORK | Contact.ATTR_FAX, "1");
        c.addBinary(Contact.PHOTO, 0, picture(5), 0, 5);
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        PIM.getInstance().toSerialFormat(c, out, "UTF-8", "VCARD/2.1");
        PIMItem[] items = PIM.getInstance().fromSerialFormat(new java.io.ByteArrayInputStream(out.toByteArray()), "UTF-8");
        list.close();
        if (items.length != 1 || !(items[0] instanceof Contact)) return 1;
        Contact back = (Contact) items[0];
        if (!same(back.getStringArray(Contact.NAME, 0)[0], TRICKY)) return 2;
        if (back.getAttributes(Contact.TEL, 0) != (Contact.ATTR_WORK | Contact.ATTR_FAX)) return 3;
        if (back.getBinary(Contact.PHOTO, 0).length != 5) return 4;
        return 0;
    }

    // ---- A program's data across a restart ----

    public static String commitAll() throws Exception {
        ContactList contacts = contacts();
        Contact c = contacts.createContact();
        c.addString(Contact.TEL, Contact.ATTR_HOME, "111");
        c.addString(Contact.TEL, Contact.ATTR_WORK, "222");
        String[] addr = new String[7];
        addr[Contact.ADDR_STREET] = "Street";
        addr[Contact.ADDR_LOCALITY] = "Town";
        addr[Contact.ADDR_COUNTRY] = "Land";
        c.addStringArray(Contact.ADDR, Contact.ATTR_WORK, addr);
        c.addBinary(Contact.PHOTO, 0, picture(3000), 0, 3000);
        c.commit();
        contacts.close();
        return new StringBuffer(((PIMItemImpl) c).uid).append(',').append(commitEvent(0)).append(',').append(commitToDo()).toString();
    }

    public static int checkAll(String uids) throws Exception {
        int a = uids.indexOf(',');
        int b = uids.indexOf(',', a + 1);
        ContactList contacts = contacts();
        Contact c = (Contact) find(contacts, uids.substring(0, a));
        if (c == null) return 1;
        if (c.countValues(Contact.TEL) != 2 || !c.getString(Contact.TEL, 0).equals("111")
                || c.getAttributes(Contact.TEL, 1) != Contact.ATTR_WORK || !c.getString(Contact.TEL, 1).equals("222")) {
            return 2;
        }
        String[] addr = c.getStringArray(Contact.ADDR, 0);
        if (!same(addr[Contact.ADDR_LOCALITY], "Town") || addr[Contact.ADDR_REGION] != null) return 3;
        byte[] photo = c.getBinary(Contact.PHOTO, 0);
        byte[] want = picture(3000);
        if (photo.length != want.length) return 4;
        for (int i = 0; i < want.length; i++) {
            if (photo[i] != want[i]) return 5;
        }
        contacts.close();
        int r = checkEvent(uids.substring(a + 1, b), 0);
        if (r != 0) return 10 + r;
        r = checkToDo(uids.substring(b + 1));
        return r != 0 ? 20 + r : 0;
    }
}
