package com.vorn.lcdui;

import javax.microedition.lcdui.Command;

// The commands of a Displayable or an Item in the order they were added: the natives read the
// count and the array.
public final class CommandList {
    int count;
    Command[] items = new Command[4];

    public int size() {
        return count;
    }

    public Command get(int i) {
        return items[i];
    }

    // Adds the command unless it is there already; false when it was.
    public boolean add(Command c) {
        if (indexOf(c) >= 0) {
            return false;
        }
        if (count == items.length) {
            Command[] longer = new Command[count * 2];
            System.arraycopy(items, 0, longer, 0, count);
            items = longer;
        }
        items[count++] = c;
        return true;
    }

    public boolean remove(Command c) {
        int i = indexOf(c);
        if (i < 0) {
            return false;
        }
        System.arraycopy(items, i + 1, items, i, count - i - 1);
        items[--count] = null;
        return true;
    }

    public int indexOf(Command c) {
        for (int i = 0; i < count; i++) {
            if (items[i] == c) {
                return i;
            }
        }
        return -1;
    }

    // The command with this native id, or null.
    public Command byId(int id) {
        for (int i = 0; i < count; i++) {
            if (items[i].nativeId() == id) {
                return items[i];
            }
        }
        return null;
    }
}
