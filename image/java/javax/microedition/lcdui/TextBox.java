package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A Screen for entering and editing text. While shown its peer is the form window's current
// TextBox, named by its handle.
public class TextBox extends Screen {
    private String text;
    private int maxSize;
    private int constraints;
    private int peer;

    public TextBox(String title, String text, int maxSize, int constraints) {
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        if (text != null && text.length() > maxSize) {
            throw new IllegalArgumentException();
        }
        this.title = title;
        this.text = text == null ? "" : text;
        this.maxSize = maxSize;
        this.constraints = constraints;
    }

    public String getString() {
        return text;
    }

    public void setString(String s) {
        String next = s == null ? "" : s;
        if (next.length() > maxSize) {
            throw new IllegalArgumentException();
        }
        int oldLength = text.length();
        text = next;
        if (isShown() && peer != 0) {
            NativeUI.textBoxReplaceText(peer, 0, oldLength, next);
        }
    }

    public int size() {
        return text.length();
    }

    public int getMaxSize() {
        return maxSize;
    }

    public int setMaxSize(int size) {
        if (size <= 0) {
            throw new IllegalArgumentException();
        }
        maxSize = size;
        if (text.length() > size) {
            text = text.substring(0, size);
        }
        if (isShown() && peer != 0) {
            NativeUI.textBoxSetMaxSize(peer, size);
        }
        return size;
    }

    public int getConstraints() {
        return constraints;
    }

    public void setConstraints(int c) {
        constraints = c;
        if (isShown() && peer != 0) {
            NativeUI.textBoxSetConstraints(peer, c);
        }
    }

    public void setInitialInputMode(String characterSubset) {
        if (isShown() && peer != 0) {
            NativeUI.textBoxSetInitialInputMode(peer, 0);
        }
    }

    public int getCaretPosition() {
        return isShown() && peer != 0 ? NativeUI.textBoxGetCaretPosition(peer) : text.length();
    }

    // The peer's text after a change by the user.
    void textChanged(String s) {
        text = s == null ? "" : s;
    }

    int show() {
        peer = NativeUI.showTextBox(this, text);
        return peer;
    }

    void hidden() {
        peer = 0;
    }
}
