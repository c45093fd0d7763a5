package com.vorn.pim;

import java.util.Enumeration;
import java.util.NoSuchElementException;

// The items of a list in the store's order, fetched one step ahead.
final class PIMItemEnumeration implements Enumeration {
    PIMItemImpl next;
    PIMListImpl list;

    PIMItemEnumeration(PIMListImpl list) {
        this.list = list;
        next = fetch(null);
    }

    private PIMItemImpl fetch(PIMItemImpl previous) {
        byte[] blob = nextItem(previous, list);
        return blob != null ? list.itemOf(blob) : null;
    }

    native byte[] nextItem(PIMItemImpl previous, PIMListImpl list);

    public boolean hasMoreElements() {
        return next != null;
    }

    public Object nextElement() {
        PIMItemImpl item = next;
        if (item == null) throw new NoSuchElementException();
        next = fetch(item);
        return item;
    }
}
