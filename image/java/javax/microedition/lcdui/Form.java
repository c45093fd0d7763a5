package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// A Screen of Items. While shown, each item has a peer on the form window, made when the form is
// shown or the item is added; an item belongs to one Form (or Alert) at a time.
public class Form extends Screen {
    private final Vector items = new Vector();
    int peerId;
    private ItemStateListener stateListener;

    public Form(String title) {
        this.title = title;
    }

    public Form(String title, Item[] elements) {
        this(title);
        if (elements != null) {
            // Every element is checked before any is taken.
            for (int i = 0; i < elements.length; i++) {
                checkFree(elements[i]);
                for (int j = 0; j < i; j++) {
                    if (elements[j] == elements[i]) {
                        throw new IllegalStateException();
                    }
                }
            }
            for (int i = 0; i < elements.length; i++) {
                append(elements[i]);
            }
        }
    }

    // An item that a container holds already cannot be added.
    private static void checkFree(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        if (item.owner != null || item.inAlert()) {
            throw new IllegalStateException();
        }
    }

    public int append(Item item) {
        synchronized (Display.LOCK) {
            int index = items.size();
            insertItem(index, item);
            return index;
        }
    }

    public int append(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        return append(new StringItem(null, str));
    }

    public int append(Image img) {
        if (img == null) {
            throw new NullPointerException();
        }
        return append(new ImageItem(null, img, Item.LAYOUT_DEFAULT, null));
    }

    public void insert(int itemNum, Item item) {
        synchronized (Display.LOCK) {
            if (itemNum < 0 || itemNum > items.size()) {
                throw new IndexOutOfBoundsException();
            }
            insertItem(itemNum, item);
        }
    }

    // Under the lock: the item joins the form at index, and the form window shows it there.
    private void insertItem(int index, Item item) {
        checkFree(item);
        item.owner = this;
        items.insertElementAt(item, index);
        NativeUI.itemLayoutChanged();
        if (isCurrent()) {
            place(item, index, 0);
        }
    }

    public void set(int itemNum, Item item) {
        synchronized (Display.LOCK) {
            checkIndex(itemNum);
            checkFree(item);
            Item old = (Item) items.elementAt(itemNum);
            item.owner = this;
            items.setElementAt(item, itemNum);
            NativeUI.itemLayoutChanged();
            if (isCurrent()) {
                if (!place(item, itemNum, 1)) {
                    NativeUI.formSetItem(peerId, 0, itemNum, 1);
                }
                if (old.handle != 0) {
                    old.removed();
                }
            }
            release(old);
        }
    }

    public void delete(int itemNum) {
        synchronized (Display.LOCK) {
            checkIndex(itemNum);
            Item item = (Item) items.elementAt(itemNum);
            items.removeElementAt(itemNum);
            if (isCurrent()) {
                NativeUI.formSetItem(peerId, 0, itemNum, 1);
                if (item.handle != 0) {
                    item.removed();
                }
            }
            release(item);
        }
    }

    public void deleteAll() {
        synchronized (Display.LOCK) {
            while (items.size() > 0) {
                delete(items.size() - 1);
            }
        }
    }

    private void checkIndex(int itemNum) {
        if (itemNum < 0 || itemNum >= items.size()) {
            throw new IndexOutOfBoundsException();
        }
    }

    private static void release(Item item) {
        item.owner = null;
        item.handle = 0;
    }

    public Item get(int itemNum) {
        synchronized (Display.LOCK) {
            checkIndex(itemNum);
            return (Item) items.elementAt(itemNum);
        }
    }

    public int size() {
        return items.size();
    }

    public void setItemStateListener(ItemStateListener listener) {
        stateListener = listener;
        NativeUI.formListenerChanged();
    }

    // The item's state changed (on the event thread, the lock not held).
    void itemStateChanged(Item item) {
        ItemStateListener l = stateListener;
        if (l != null) {
            try {
                l.itemStateChanged(item);
            } catch (Throwable t) {
                Display.report(t);
            }
        }
    }

    // The item whose peer has this handle, or null.
    Item itemByHandle(int handle) {
        for (int i = 0; i < items.size(); i++) {
            Item item = (Item) items.elementAt(i);
            if (item.handle == handle && handle != 0) {
                return item;
            }
        }
        return null;
    }

    // Under the lock: the item's peer replaces `replaced` items at index on the form window;
    // false when no peer could be made (nothing is replaced then).
    private boolean place(Item item, int index, int replaced) {
        item.registerCommands();
        item.handle = item.createPeer();
        if (item.handle == 0) {
            return false;
        }
        NativeUI.formSetItem(peerId, item.handle, index, replaced);
        item.placed();
        return true;
    }

    int show() {
        peerId = NativeUI.showForm(this);
        for (int i = 0; i < items.size(); i++) {
            place((Item) items.elementAt(i), i, 0);
        }
        return peerId;
    }

    void hidden() {
        for (int i = 0; i < items.size(); i++) {
            Item item = (Item) items.elementAt(i);
            if (item.handle != 0) {
                item.handle = 0;
                item.removed();
            }
        }
    }
}
