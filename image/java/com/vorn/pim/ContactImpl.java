package com.vorn.pim;

import javax.microedition.pim.Contact;

final class ContactImpl extends PIMItemImpl implements Contact {
    ContactImpl(PIMListImpl list) {
        super(list, 1);
    }

    public int getPreferredIndex(int field) {
        int n = countValues(field);
        for (int i = 0; i < n; i++) {
            if ((getAttributes(field, i) & ATTR_PREFERRED) != 0) return i;
        }
        return -1;
    }
}
