package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A Screen for entering and editing text within a maximum size and input constraints. While shown
// its peer is the form window's current TextBox, named by its handle.
public class TextBox extends Screen {
    // Read by the natives: the maximum size and the constraints.
    final TextStore store;
    int peer;

    public TextBox(String title, String text, int maxSize, int constraints) {
        this.title = title;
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

    // The peer's text after a change by the user.
    void textChanged(String s) {
        store.userText(s);
    }

    int show() {
        peer = NativeUI.showTextBox(this, store.getString());
        return peer;
    }

    void hidden() {
        peer = 0;
    }
}
