package vorn.spaceother;

import java.io.OutputStream;
import java.util.Enumeration;

import javax.microedition.io.Connector;
import javax.microedition.io.file.FileConnection;
import javax.microedition.midlet.MIDlet;
import javax.microedition.pim.Contact;
import javax.microedition.pim.ContactList;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMItem;

// Another suite, run after the first took its room: it writes a file of 1000 bytes (anew) in its
// private root and one in the root named by "vorn.space.root" (a fileconn.dir key; none: the
// private root only), and prints what became of each. With "vorn.space.append" it appends 1000
// bytes to that file of the root instead and prints the room the root then has; with
// "vorn.space.contacts" it uses the device's contacts instead: counts them, removes one, adds one.
public class OtherMidlet extends MIDlet {
    protected void startApp() {
        String key = System.getProperty("vorn.space.root");
        String append = System.getProperty("vorn.space.append");
        if (System.getProperty("vorn.space.contacts") != null) {
            contacts();
        } else if (append != null) {
            append(key, append);
        } else {
            write("private");
            if (key != null) {
                write(key);
            }
        }
        notifyDestroyed();
    }

    private static void write(String key) {
        try {
            FileConnection c = (FileConnection) Connector.open(System.getProperty("fileconn.dir.".concat(key))
                                                               .concat("other.bin"));
            if (c.exists()) {
                c.delete();
            }
            c.create();
            OutputStream out = c.openOutputStream();
            out.write(new byte[1000]);
            out.close();
            c.close();
            System.out.println("other: " + key + " written");
        } catch (Exception e) {
            System.out.println("other: " + key + " refused: " + e.getClass().getName());
        }
    }

    private static void append(String key, String name) {
        try {
            FileConnection c = (FileConnection) Connector.open(System.getProperty("fileconn.dir.".concat(key))
                                                               .concat(name));
            OutputStream out = c.openOutputStream(c.fileSize());
            out.write(new byte[1000]);
            out.close();
            System.out.println("other: " + name + " appended, room " + c.availableSize());
            c.close();
        } catch (Exception e) {
            System.out.println("other: " + name + " refused: " + e.getClass().getName());
        }
    }

    private static void contacts() {
        StringBuffer b = new StringBuffer("other: contacts ");
        try {
            ContactList list = (ContactList) PIM.getInstance().openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);
            try {
                Enumeration items = list.items();
                int n = 0;
                Contact first = null;
                for (; items.hasMoreElements(); n++) {
                    Contact c = (Contact) items.nextElement();
                    if (first == null) {
                        first = c;
                    }
                }
                b.append(n);
                list.removeContact(first);
                b.append(", removed one");
                Contact added = list.createContact();
                added.addString(Contact.FORMATTED_NAME, PIMItem.ATTR_NONE, "Other");
                added.commit();
                b.append(", added one");
            } finally {
                list.close();
            }
        } catch (Exception e) {
            b.append(": ").append(e.getClass().getName());
        }
        System.out.println(b.toString());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
