package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// A Screen of Items. While shown, each item has a peer on the form window, made when the form is
// shown or the item is added.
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
            for (int i = 0; i < elements.length; i++) {
                append(elements[i]);
            }
        }
    }

    public int append(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        if (item.owner != null || (item instanceof Gauge && ((Gauge) item).alert != null)) {
            throw new IllegalStateException();
        }
        item.owner = this;
        items.addElement(item);
        int index = items.size() - 1;
        if (isShown()) {
            place(item, index, 0);
        }
        return index;
    }

    public void delete(int itemNum) {
        Item item = (Item) items.elementAt(itemNum);
        items.removeElementAt(itemNum);
        item.owner = null;
        if (isShown()) {
            NativeUI.formSetItem(peerId, 0, itemNum, 1);
            if (item.handle != 0) {
                item.removed();
            }
        }
        item.handle = 0;
    }

    public void deleteAll() {
        while (items.size() > 0) {
            delete(items.size() - 1);
        }
    }

    public Item get(int itemNum) {
        return (Item) items.elementAt(itemNum);
    }

    public int size() {
        return items.size();
    }

    public void setItemStateListener(ItemStateListener listener) {
        stateListener = listener;
    }

    // The user changed the item's value.
    void itemStateChanged(Item item) {
        ItemStateListener l = stateListener;
        if (l != null) {
            l.itemStateChanged(item);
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

    private void place(Item item, int index, int replaced) {
        item.registerCommands();
        item.handle = item.createPeer();
        if (item.handle != 0) {
            NativeUI.formSetItem(peerId, item.handle, index, replaced);
            item.placed();
        }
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
