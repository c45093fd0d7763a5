package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// The elements of a List or a ChoiceGroup and the selection rules of its choice type, with the
// element operations of its peer. The owner's `strings` and `images` fields are these vectors: the
// natives read the elements through them when the peer is made, and the images stay reachable
// here while a row shows them (an element's image leaves only after its peer dropped it).
final class ChoiceStore {
    private final Object owner;
    final int type;
    final Vector strings = new Vector();
    final Vector images = new Vector();
    // The preferred font of each element, null for the default font.
    private final Vector fonts = new Vector();
    // The selection flags, one per element.
    boolean[] selected = new boolean[0];
    int fitPolicy = Choice.TEXT_WRAP_DEFAULT;

    ChoiceStore(Object owner, int type) {
        this.owner = owner;
        this.type = type;
    }

    int size() {
        return strings.size();
    }

    void checkIndex(int elementNum) {
        if (elementNum < 0 || elementNum >= strings.size()) {
            throw new IndexOutOfBoundsException();
        }
    }

    String getString(int elementNum) {
        checkIndex(elementNum);
        return (String) strings.elementAt(elementNum);
    }

    Image getImage(int elementNum) {
        checkIndex(elementNum);
        return (Image) images.elementAt(elementNum);
    }

    void insert(int elementNum, String stringPart, Image imagePart) {
        if (elementNum < 0 || elementNum > strings.size()) {
            throw new IndexOutOfBoundsException();
        }
        if (stringPart == null) {
            throw new NullPointerException();
        }
        Image image = snapshot(imagePart);
        strings.insertElementAt(stringPart, elementNum);
        images.insertElementAt(image, elementNum);
        fonts.insertElementAt(null, elementNum);
        boolean[] longer = new boolean[selected.length + 1];
        System.arraycopy(selected, 0, longer, 0, elementNum);
        System.arraycopy(selected, elementNum, longer, elementNum + 1, selected.length - elementNum);
        // The first element of an exclusive choice is its selection.
        longer[elementNum] = type != Choice.MULTIPLE && selected.length == 0;
        selected = longer;
        peerUpdate(stringPart, image, elementNum, 0);
    }

    void set(int elementNum, String stringPart, Image imagePart) {
        checkIndex(elementNum);
        if (stringPart == null) {
            throw new NullPointerException();
        }
        Image image = snapshot(imagePart);
        // The peer gets the new element before the old image is let go.
        peerUpdate(stringPart, image, elementNum, 1);
        strings.setElementAt(stringPart, elementNum);
        images.setElementAt(image, elementNum);
    }

    void delete(int elementNum) {
        checkIndex(elementNum);
        peerUpdate(null, null, elementNum, 1);
        strings.removeElementAt(elementNum);
        images.removeElementAt(elementNum);
        fonts.removeElementAt(elementNum);
        boolean wasSelected = selected[elementNum];
        boolean[] shorter = new boolean[selected.length - 1];
        System.arraycopy(selected, 0, shorter, 0, elementNum);
        System.arraycopy(selected, elementNum + 1, shorter, elementNum, shorter.length - elementNum);
        selected = shorter;
        // An exclusive choice keeps a selection: the element that took the place, else the last.
        if (wasSelected && type != Choice.MULTIPLE && shorter.length > 0) {
            setSelectedIndex(elementNum < shorter.length ? elementNum : shorter.length - 1, true);
        }
    }

    void deleteAll() {
        int count = strings.size();
        if (count > 0) {
            peerUpdate(null, null, 0, count);
        }
        strings.removeAllElements();
        images.removeAllElements();
        fonts.removeAllElements();
        selected = new boolean[0];
    }

    int getSelectedIndex() {
        if (type == Choice.MULTIPLE) {
            return -1;
        }
        for (int i = 0; i < selected.length; i++) {
            if (selected[i]) {
                return i;
            }
        }
        return -1;
    }

    boolean isSelected(int elementNum) {
        checkIndex(elementNum);
        return selected[elementNum];
    }

    int getSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
        if (selectedArray.length < selected.length) {
            throw new IllegalArgumentException();
        }
        int count = 0;
        for (int i = 0; i < selectedArray.length; i++) {
            selectedArray[i] = i < selected.length && selected[i];
            if (selectedArray[i]) {
                count++;
            }
        }
        return count;
    }

    // The MIDlet's selection: an exclusive choice ignores unselecting.
    void setSelectedIndex(int elementNum, boolean on) {
        checkIndex(elementNum);
        if (apply(elementNum, on)) {
            peerSelect(elementNum, on);
        }
    }

    void setSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
        if (selectedArray.length < selected.length) {
            throw new IllegalArgumentException();
        }
        if (type == Choice.MULTIPLE) {
            for (int i = 0; i < selected.length; i++) {
                setSelectedIndex(i, selectedArray[i]);
            }
            return;
        }
        // Exactly one: the first flag set, else the first element.
        for (int i = 0; i < selected.length; i++) {
            if (selectedArray[i]) {
                setSelectedIndex(i, true);
                return;
            }
        }
        if (selected.length > 0) {
            setSelectedIndex(0, true);
        }
    }

    // The user's selection as the peer reported it (the peer shows it already): false when the
    // row is no element (any more) or nothing changed.
    boolean userSelected(int row, boolean on) {
        return row >= 0 && row < selected.length && apply(row, on);
    }

    // The selection rules on the flags: false when nothing changes.
    private boolean apply(int elementNum, boolean on) {
        if (type == Choice.MULTIPLE) {
            boolean changed = selected[elementNum] != on;
            selected[elementNum] = on;
            return changed;
        }
        if (!on) {
            return false;
        }
        boolean changed = !selected[elementNum];
        for (int i = 0; i < selected.length; i++) {
            selected[i] = i == elementNum;
        }
        return changed;
    }

    void setFitPolicy(int policy) {
        if (policy < Choice.TEXT_WRAP_DEFAULT || policy > Choice.TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
        fitPolicy = policy;
    }

    void setFont(int elementNum, Font font) {
        checkIndex(elementNum);
        fonts.setElementAt(font, elementNum);
    }

    Font getFont(int elementNum) {
        checkIndex(elementNum);
        Font font = (Font) fonts.elementAt(elementNum);
        return font == null ? Font.getDefaultFont() : font;
    }

    // A mutable image is shown as it was when it was given: later drawing into it does not reach
    // the row.
    private static Image snapshot(Image image) {
        return image != null && image.isMutable() ? Image.createImage(image) : image;
    }

    // The peer's element operation: remove count elements at index, then insert the String
    // there when one is given (a new element starts unselected on the peer, so a selected one is
    // selected there again).
    private void peerUpdate(String s, Image image, int index, int count) {
        if (owner instanceof List) {
            if (((List) owner).isShown()) {
                NativeUI.listUpdateElement(s, image, index, count);
            }
        } else {
            int handle = ((ChoiceGroup) owner).handle;
            if (handle != 0) {
                NativeUI.choiceUpdateElement(handle, s, image, index, count);
            }
        }
        if (s != null && selected[index]) {
            peerSelect(index, true);
        }
    }

    private void peerSelect(int index, boolean on) {
        if (owner instanceof List) {
            if (((List) owner).isShown()) {
                NativeUI.listSetSelectedIndex(index, on);
            }
        } else {
            int handle = ((ChoiceGroup) owner).handle;
            if (handle != 0) {
                NativeUI.choiceSetSelectedIndex(handle, index, on);
            }
        }
    }
}
