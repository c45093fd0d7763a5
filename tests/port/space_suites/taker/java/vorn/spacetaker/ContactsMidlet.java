package vorn.spacetaker;

import javax.microedition.pim.Contact;
import javax.microedition.pim.ContactList;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMItem;
import javax.microedition.midlet.MIDlet;

// Fills the device's contacts: adds contacts of a name and a note of 2,000 characters until the
// store refuses one, and prints how many it added and what refused the next.
public class ContactsMidlet extends MIDlet {
    protected void startApp() {
        int added = 0;
        String refusal = "nothing";
        try {
            ContactList list = (ContactList) PIM.getInstance().openPIMList(PIM.CONTACT_LIST, PIM.READ_WRITE);
            StringBuffer note = new StringBuffer();
            for (int i = 0; i < 2000; i++) {
                note.append((char) ('a' + i % 26));
            }
            try {
                for (;; added++) {
                    Contact c = list.createContact();
                    c.addString(Contact.FORMATTED_NAME, PIMItem.ATTR_NONE, "Taker " + added);
                    c.addString(Contact.NOTE, PIMItem.ATTR_NONE, note.toString());
                    c.commit();
                }
            } finally {
                list.close();
            }
        } catch (Exception e) {
            refusal = e.getClass().getName();
        }
        TakerMidlet.print("contacts refused after " + added + ": " + refusal);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
