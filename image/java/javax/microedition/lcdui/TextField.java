package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An editable text item of a Form, within a maximum size and input constraints. While its form is
// shown its peer edits the text and pushes it back (textChanged); the form's ItemStateListener
// hears of every change the user makes.
public class TextField extends Item {
    public static final int ANY = 0;
    public static final int EMAILADDR = 1;
    public static final int NUMERIC = 2;
    public static final int PHONENUMBER = 3;
    public static final int URL = 4;
    public static final int DECIMAL = 5;
    public static final int PASSWORD = 0x10000;
    public static final int UNEDITABLE = 0x20000;
    public static final int SENSITIVE = 0x40000;
    public static final int NON_PREDICTIVE = 0x80000;
    public static final int INITIAL_CAPS_WORD = 0x100000;
    public static final int INITIAL_CAPS_SENTENCE = 0x200000;
    public static final int CONSTRAINT_MASK = 0xFFFF;

    // Read by the natives: the maximum size and the constraints.
    final TextStore store;

    public TextField(String label, String text, int maxSize, int constraints) {
        super(label);
        store = new TextStore(this, text, maxSize, constraints);
    }

    public String getString() {
        return store.getString();
    }

    public void setString(String text) {
        store.setString(text);
    }

    public int getChars(char[] data) {
        return store.getChars(data);
    }

    public void setChars(char[] data, int offset, int length) {
        store.setChars(data, offset, length);
    }

    public void insert(String src, int position) {
        store.insert(src, position);
    }

    public void insert(char[] data, int offset, int length, int position) {
        store.insert(data, offset, length, position);
    }

    public void delete(int offset, int length) {
        store.delete(offset, length);
    }

    public int getMaxSize() {
        return store.maxSize;
    }

    public int setMaxSize(int maxSize) {
        return store.setMaxSize(maxSize);
    }

    public int size() {
        return store.size();
    }

    public int getCaretPosition() {
        return store.getCaretPosition();
    }

    public void setConstraints(int constraints) {
        store.setConstraints(constraints);
    }

    public int getConstraints() {
        return store.constraints;
    }

    public void setInitialInputMode(String characterSubset) {
        store.setInitialInputMode();
    }

    // The peer's text after a change by the user; a commit of the text Java has is no change.
    void textChanged(String s) {
        Form form = owner;
        if (store.userText(s) && form != null) {
            form.itemStateChanged(this);
        }
    }

    // One line across the form.
    long size(boolean preferred) {
        return size(KIND_TEXT_FIELD, null, 0, 0, 0);
    }

    int createPeer() {
        return NativeUI.createTextField(this, store.getString());
    }
}
