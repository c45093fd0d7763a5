package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

import java.util.Vector;

// An Item of choices in a Form. Its element strings and images and its selection flags are read
// by the natives when the peer is made; later changes are sent to the peer, and the user's
// selections come back as choice events, which the Form's ItemStateListener hears of.
public class ChoiceGroup extends Item implements Choice {
    final int choiceType;
    private final ChoiceStore store;
    // The store's vectors, read by the natives.
    private final Vector strings;
    private final Vector images;

    public ChoiceGroup(String label, int choiceType) {
        this(label, choiceType, new String[0], null);
    }

    public ChoiceGroup(String label, int choiceType, String[] stringElements, Image[] imageElements) {
        super(label);
        if (choiceType != EXCLUSIVE && choiceType != MULTIPLE && choiceType != POPUP) {
            throw new IllegalArgumentException();
        }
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
        this.choiceType = choiceType;
        store = new ChoiceStore(this, choiceType);
        strings = store.strings;
        images = store.images;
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

    // The user chose a row (the peer shows the new selection already); the Form's listener hears
    // of a change, never of the MIDlet's own changes.
    void rowSelected(int row, boolean on) {
        Form form = owner;
        if (store.userSelected(row, on) && form != null) {
            form.itemStateChanged(this);
        }
    }

    // A row per element across the form, one for a POPUP group.
    long size(boolean preferred) {
        return size(KIND_CHOICE_GROUP, null, 0, store.type, store.size());
    }

    int createPeer() {
        return NativeUI.createChoiceGroup(this, store.selected);
    }
}
