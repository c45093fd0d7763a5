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
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            return (String) strings.elementAt(elementNum);
        }
    }

    Image getImage(int elementNum) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            return (Image) images.elementAt(elementNum);
        }
    }

    void insert(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.LOCK) {
            if (elementNum < 0 || elementNum > strings.size()) {
                throw new IndexOutOfBoundsException();
            }
            if (stringPart == null) {
                throw new NullPointerException();
            }
            Image image = Image.snapshot(imagePart);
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
    }

    void set(int elementNum, String stringPart, Image imagePart) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            if (stringPart == null) {
                throw new NullPointerException();
            }
            Image image = Image.snapshot(imagePart);
            // The peer gets the new element before the old image is let go.
            peerUpdate(stringPart, image, elementNum, 1);
            strings.setElementAt(stringPart, elementNum);
            images.setElementAt(image, elementNum);
        }
    }

    void delete(int elementNum) {
        synchronized (Display.LOCK) {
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
    }

    void deleteAll() {
        synchronized (Display.LOCK) {
            int count = strings.size();
            if (count > 0) {
                peerUpdate(null, null, 0, count);
            }
            strings.removeAllElements();
            images.removeAllElements();
            fonts.removeAllElements();
            selected = new boolean[0];
        }
    }

    int getSelectedIndex() {
        synchronized (Display.LOCK) {
            if (type == Choice.MULTIPLE) {
                return owner instanceof List ? NativeUI.listNoSingleSelection() : -1;
            }
            for (int i = 0; i < selected.length; i++) {
                if (selected[i]) {
                    return i;
                }
            }
            return -1;
        }
    }

    boolean isSelected(int elementNum) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            return selected[elementNum];
        }
    }

    int getSelectedFlags(boolean[] selectedArray) {
        synchronized (Display.LOCK) {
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
    }

    // The MIDlet's selection: an exclusive choice ignores unselecting.
    void setSelectedIndex(int elementNum, boolean on) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            if (apply(elementNum, on)) {
                peerSelect(elementNum, on);
            }
        }
    }

    // The flags of the elements (a longer array is fine): an exclusive choice takes the first
    // flag set, or the first element when none is. The peer takes them all at once.
    void setSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
        synchronized (Display.LOCK) {
            if (selectedArray.length < selected.length) {
                throw new IllegalArgumentException();
            }
            boolean[] next = new boolean[selected.length];
            if (type == Choice.MULTIPLE) {
                System.arraycopy(selectedArray, 0, next, 0, next.length);
            } else if (next.length > 0) {
                int first = 0;
                while (first < next.length && !selectedArray[first]) {
                    first++;
                }
                next[first < next.length ? first : 0] = true;
            }
            selected = next;
            if (owner instanceof List) {
                if (((List) owner).isCurrent()) {
                    NativeUI.listSetSelectedFlags(next);
                }
            } else {
                int handle = ((ChoiceGroup) owner).handle;
                if (handle != 0) {
                    NativeUI.choiceSetSelectedFlags(handle, next);
                }
            }
        }
    }

    // The user's selection as the peer reported it (the peer shows it already): false when the
    // row is no element (any more) or nothing changed.
    boolean userSelected(int row, boolean on) {
        synchronized (Display.LOCK) {
            return row >= 0 && row < selected.length && apply(row, on);
        }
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

    // The fit policy and the element fonts are kept for the MIDlet; the peer draws its rows in the
    // item font on one line.
    void setFitPolicy(int policy) {
        if (policy < Choice.TEXT_WRAP_DEFAULT || policy > Choice.TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
        fitPolicy = policy;
        if (owner instanceof List) {
            NativeUI.listFitPolicyChanged();
        } else {
            NativeUI.choiceFitPolicyChanged();
        }
    }

    void setFont(int elementNum, Font font) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            fonts.setElementAt(font, elementNum);
            if (owner instanceof List) {
                NativeUI.listFontChanged();
            } else {
                NativeUI.choiceFontChanged();
            }
        }
    }

    Font getFont(int elementNum) {
        synchronized (Display.LOCK) {
            checkIndex(elementNum);
            Font font = (Font) fonts.elementAt(elementNum);
            return font == null ? Font.getDefaultFont() : font;
        }
    }

    // The peer's element operation: remove count elements at index, then insert the String
    // there when one is given (a new element starts unselected on the peer, so a selected one is
    // selected there again).
    private void peerUpdate(String s, Image image, int index, int count) {
        if (owner instanceof List) {
            if (((List) owner).isCurrent()) {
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
            if (((List) owner).isCurrent()) {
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
