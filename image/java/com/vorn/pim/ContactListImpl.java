package com.vorn.pim;

import javax.microedition.pim.Contact;
import javax.microedition.pim.ContactList;
import javax.microedition.pim.PIMException;

final class ContactListImpl extends PIMListImpl implements ContactList {
    ContactListImpl(int mode, String name) {
        super(1, mode, name);
    }

    PIMItemImpl newItem(PIMListImpl list) {
        return new ContactImpl(list);
    }

    public Contact createContact() {
        return new ContactImpl(this);
    }

    public Contact importContact(Contact contact) {
        if (contact == null) throw new NullPointerException();
        ContactImpl copy = new ContactImpl(this);
        copy.copyFrom((PIMItemImpl) contact);
        return copy;
    }

    public void removeContact(Contact contact) throws PIMException {
        checkRemovable(contact);
        removeItem1((PIMItemImpl) contact);
    }

    private native int removeItem1(PIMItemImpl item);
}
