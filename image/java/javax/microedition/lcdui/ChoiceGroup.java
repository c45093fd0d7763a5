package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// An Item of choices in a Form. Its element strings and images (kept here, so that an image stays
// reachable while its row shows it) and selection flags are read by the native side when the
// peer is made; later changes are sent to the peer.
public class ChoiceGroup extends Item implements Choice {
    final int choiceType;
    private final Vector strings = new Vector();
    private final Vector images = new Vector();
    private boolean[] selected = new boolean[0];
    private int fitPolicy = TEXT_WRAP_DEFAULT;
    private Font font;

    public ChoiceGroup(String label, int choiceType) {
        this(label, choiceType, new String[0], null);
    }

    public ChoiceGroup(String label, int choiceType, String[] stringElements, Image[] imageElements) {
        super(label);
        if (choiceType < EXCLUSIVE || choiceType > POPUP || choiceType == IMPLICIT) {
            throw new IllegalArgumentException();
        }
        if (stringElements == null) {
            throw new NullPointerException();
        }
        if (imageElements != null && imageElements.length != stringElements.length) {
            throw new IllegalArgumentException();
        }
        this.choiceType = choiceType;
        for (int i = 0; i < stringElements.length; i++) {
            append(stringElements[i], imageElements == null ? null : imageElements[i]);
        }
    }

    public int size() {
        return strings.size();
    }

    public String getString(int elementNum) {
        return (String) strings.elementAt(elementNum);
    }

    public Image getImage(int elementNum) {
        return (Image) images.elementAt(elementNum);
    }

    public int append(String stringPart, Image imagePart) {
        int index = strings.size();
        insert(index, stringPart, imagePart);
        return index;
    }

    public void insert(int elementNum, String stringPart, Image imagePart) {
        if (elementNum < 0 || elementNum > strings.size()) {
            throw new IndexOutOfBoundsException();
        }
        if (stringPart == null) {
            throw new NullPointerException();
        }
        strings.insertElementAt(stringPart, elementNum);
        images.insertElementAt(imagePart, elementNum);
        boolean[] longer = new boolean[selected.length + 1];
        System.arraycopy(selected, 0, longer, 0, elementNum);
        System.arraycopy(selected, elementNum, longer, elementNum + 1, selected.length - elementNum);
        if (choiceType != MULTIPLE && selected.length == 0) {
            longer[0] = true;
        }
        selected = longer;
        if (handle != 0) {
            NativeUI.choiceUpdateElement(handle, stringPart, imagePart, elementNum, 0);
        }
    }

    public void set(int elementNum, String stringPart, Image imagePart) {
        if (stringPart == null) {
            throw new NullPointerException();
        }
        strings.setElementAt(stringPart, elementNum);
        images.setElementAt(imagePart, elementNum);
        if (handle != 0) {
            NativeUI.choiceUpdateElement(handle, stringPart, imagePart, elementNum, 1);
        }
    }

    public void delete(int elementNum) {
        strings.removeElementAt(elementNum);
        images.removeElementAt(elementNum);
        boolean wasSelected = selected[elementNum];
        boolean[] shorter = new boolean[selected.length - 1];
        System.arraycopy(selected, 0, shorter, 0, elementNum);
        System.arraycopy(selected, elementNum + 1, shorter, elementNum, shorter.length - elementNum);
        selected = shorter;
        if (handle != 0) {
            NativeUI.choiceUpdateElement(handle, null, null, elementNum, 1);
        }
        if (wasSelected && choiceType != MULTIPLE && shorter.length > 0) {
            setSelectedIndex(elementNum < shorter.length ? elementNum : shorter.length - 1, true);
        }
    }

    public void deleteAll() {
        int count = strings.size();
        strings.removeAllElements();
        images.removeAllElements();
        selected = new boolean[0];
        if (handle != 0 && count > 0) {
            NativeUI.choiceUpdateElement(handle, null, null, 0, count);
        }
    }

    public int getSelectedIndex() {
        return selectedIndex(choiceType, selected);
    }

    // The selected element of a non-MULTIPLE choice, -1 for none (also shared by List).
    static int selectedIndex(int choiceType, boolean[] selected) {
        if (choiceType == MULTIPLE) {
            return -1;
        }
        for (int i = 0; i < selected.length; i++) {
            if (selected[i]) {
                return i;
            }
        }
        return -1;
    }

    public int getSelectedFlags(boolean[] selectedArray) {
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

    public boolean isSelected(int elementNum) {
        return selected[elementNum];
    }

    public void setSelectedIndex(int elementNum, boolean on) {
        if (select(choiceType, selected, elementNum, on) && handle != 0) {
            NativeUI.choiceSetSelectedIndex(handle, elementNum, on);
        }
    }

    // Applies the selection rules of the choice type to the flags (also shared by List): false
    // when nothing changes (a non-MULTIPLE choice ignores unselecting).
    static boolean select(int choiceType, boolean[] selected, int elementNum, boolean on) {
        if (elementNum < 0 || elementNum >= selected.length) {
            throw new IndexOutOfBoundsException();
        }
        if (choiceType != MULTIPLE) {
            if (!on) {
                return false;
            }
            for (int i = 0; i < selected.length; i++) {
                selected[i] = false;
            }
        }
        selected[elementNum] = on;
        return true;
    }

    public void setSelectedFlags(boolean[] selectedArray) {
        if (selectedArray == null) {
            throw new NullPointerException();
        }
        if (selectedArray.length < selected.length) {
            throw new IllegalArgumentException();
        }
        if (choiceType == MULTIPLE) {
            for (int i = 0; i < selected.length; i++) {
                setSelectedIndex(i, selectedArray[i]);
            }
            return;
        }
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

    public void setFitPolicy(int fitPolicy) {
        if (fitPolicy < TEXT_WRAP_DEFAULT || fitPolicy > TEXT_WRAP_OFF) {
            throw new IllegalArgumentException();
        }
        this.fitPolicy = fitPolicy;
    }

    public int getFitPolicy() {
        return fitPolicy;
    }

    public void setFont(int elementNum, Font font) {
        if (elementNum < 0 || elementNum >= strings.size()) {
            throw new IndexOutOfBoundsException();
        }
        this.font = font;
    }

    public Font getFont(int elementNum) {
        if (elementNum < 0 || elementNum >= strings.size()) {
            throw new IndexOutOfBoundsException();
        }
        return font == null ? Font.getDefaultFont() : font;
    }

    int createPeer() {
        return NativeUI.createChoiceGroup(this, selected);
    }
}
