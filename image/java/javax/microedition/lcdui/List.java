package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// A Screen that is a list of choices. While shown its peer is the form window's current List: the
// user's selections come back as list events, and the select command of an IMPLICIT list comes
// back as a command of the list (it is one of its commands, which the soft keys never show).
public class List extends Screen implements Choice {
    public static final Command SELECT_COMMAND = new Command("", Command.SCREEN, 0);

    final int choiceType;
    private final ChoiceStore store;
    // The store's vectors, read by the natives.
    private final Vector strings;
    private final Vector images;
    // The command a choice of an IMPLICIT list runs (null: none; always null for other types).
    Command selectCommand;

    public List(String title, int listType) {
        if (listType != EXCLUSIVE && listType != MULTIPLE && listType != IMPLICIT) {
            throw new IllegalArgumentException();
        }
        this.title = title;
        this.choiceType = listType;
        store = new ChoiceStore(this, listType);
        strings = store.strings;
        images = store.images;
        if (listType == IMPLICIT) {
            selectCommand = SELECT_COMMAND;
            commands.add(SELECT_COMMAND);
        }
    }

    public List(String title, int listType, String[] stringElements, Image[] imageElements) {
        this(title, listType);
        if (stringElements == null) {
            throw new NullPointerException();
        }
        if (imageElements != null && imageElements.length != stringElements.length) {
            throw new IllegalArgumentException();
        }
        for (int i = 0; i < stringElements.length; i++) {
            if (stringElements[i] == null) {
                throw new NullPointerException();
            }
        }
        for (int i = 0; i < stringElements.length; i++) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    public int size() {
        return store.size();
    }

    public String getString(int elementNum) {
        return store.getString(elementNum);
    }

    public Image getImage(int elementNum) {
        return store.getImage(elementNum);
    }

    public int append(String stringPart, Image imagePart) {
        int index = store.size();
        store.insert(index, stringPart, imagePart);
        return index;
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        store.insert(elementNum, stringPart, imagePart);
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        store.set(elementNum, stringPart, imagePart);
    }

    public void delete(int elementNum) {
        store.delete(elementNum);
    }

    public void deleteAll() {
        store.deleteAll();
    }

    public int getSelectedIndex() {
        return store.getSelectedIndex();
    }

    public int getSelectedFlags(boolean[] selectedArray_return) {
        return store.getSelectedFlags(selectedArray_return);
    }

    public boolean isSelected(int elementNum) {
        return store.isSelected(elementNum);
    }

    public void setSelectedIndex(int elementNum, boolean selected) {
        store.setSelectedIndex(elementNum, selected);
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        store.setSelectedFlags(selectedArray);
    }

    public void setFitPolicy(int fitPolicy) {
        store.setFitPolicy(fitPolicy);
    }

    public int getFitPolicy() {
        return store.fitPolicy;
    }

    public void setFont(int elementNum, Font font) {
        store.setFont(elementNum, font);
    }

    public Font getFont(int elementNum) {
        return store.getFont(elementNum);
    }

    // Only an IMPLICIT list has a select command. The previous one stays a command of the list
    // (SELECT_COMMAND itself was never the MIDlet's: it goes); another command becomes one.
    public void setSelectCommand(Command command) {
        if (choiceType != IMPLICIT) {
            return;
        }
        synchronized (Display.LOCK) {
            if (selectCommand == SELECT_COMMAND && command != SELECT_COMMAND) {
                super.removeCommand(SELECT_COMMAND);
            }
            selectCommand = command;
            if (command != null) {
                addCommand(command);
            }
            if (isCurrent()) {
                // Cleared first: the peer keeps its previous select command when given one that is
                // no SCREEN command, which would run the wrong command until the list shows again.
                NativeUI.listSetSelectCommand(null);
                if (command != null) {
                    NativeUI.listSetSelectCommand(command);
                }
            }
        }
    }

    // Removing the select command leaves the list without one.
    public void removeCommand(Command cmd) {
        synchronized (Display.LOCK) {
            if (cmd != null && cmd == selectCommand) {
                selectCommand = null;
                if (isCurrent()) {
                    NativeUI.listSetSelectCommand(null);
                }
            }
            super.removeCommand(cmd);
        }
    }

    // The user chose a row (the peer shows the new selection already): MULTIPLE rows take the
    // reported flag, the others become the selection.
    void rowSelected(int row, boolean on) {
        store.userSelected(row, on);
    }

    // The focus moved to a row: an IMPLICIT list's selection is its focused element.
    void rowFocused(int row) {
        if (choiceType == IMPLICIT) {
            store.userSelected(row, true);
        }
    }

    int show() {
        return NativeUI.showList(this, store.selected);
    }
}
