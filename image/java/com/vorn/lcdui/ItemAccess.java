package com.vorn.lcdui;

import javax.microedition.lcdui.CustomItem;

// What the media package's video item needs of a CustomItem beyond the public API: the CustomItem
// class installs the one implementation when it is initialised, which happens before any custom
// item exists.
public abstract class ItemAccess {
    private static ItemAccess installed;

    protected ItemAccess() {
    }

    public static void install(ItemAccess access) {
        if (installed == null) {
            installed = access;
        }
    }

    public static ItemAccess get() {
        return installed;
    }

    // The window of the item on the shown form, 0 while it has none (its form is not shown).
    public abstract int windowOf(CustomItem item);
}
