package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// An editable text item of a Form. While its form is shown its peer edits the text and pushes
// every change back (textChanged), which the form's ItemStateListener hears of.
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

    private String text;
    private int maxSize;
    private int constraints;

    public TextField(String label, String text, int maxSize, int constraints) {
        super(label);
        if (maxSize <= 0 || (constraints & CONSTRAINT_MASK) > DECIMAL || constraints < 0) {
            throw new IllegalArgumentException();
        }
        String start = text == null ? "" : text;
        if (start.length() > maxSize) {
            throw new IllegalArgumentException();
        }
        this.text = start;
        this.maxSize = maxSize;
        this.constraints = constraints;
    }

    public String getString() {
        return text;
    }

    public int getChars(char[] data) {
        if (data.length < text.length()) {
            throw new ArrayIndexOutOfBoundsException();
        }
        text.getChars(0, text.length(), data, 0);
        return text.length();
    }

    public void setString(String s) {
        replace(0, text.length(), s == null ? "" : s);
    }

    public void setChars(char[] data, int offset, int length) {
        if (data == null) {
            setString(null);
            return;
        }
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        setString(new String(data, offset, length));
    }

    public void insert(String src, int position) {
        if (src == null) {
            throw new NullPointerException();
        }
        int at = position < 0 ? 0 : (position > text.length() ? text.length() : position);
        replace(at, 0, src);
    }

    public void insert(char[] data, int offset, int length, int position) {
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        insert(new String(data, offset, length), position);
    }

    public void delete(int offset, int length) {
        if (offset < 0 || length < 0 || offset > text.length() - length) {
            throw new StringIndexOutOfBoundsException();
        }
        replace(offset, length, "");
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
        if (handle != 0) {
            NativeUI.textFieldSetMaxSize(handle, size);
        }
        return size;
    }

    public int size() {
        return text.length();
    }

    public int getCaretPosition() {
        return handle != 0 ? NativeUI.textFieldGetCaretPosition(handle) : text.length();
    }

    public int getConstraints() {
        return constraints;
    }

    public void setConstraints(int c) {
        if ((c & CONSTRAINT_MASK) > DECIMAL || c < 0) {
            throw new IllegalArgumentException();
        }
        constraints = c;
        if (handle != 0) {
            NativeUI.textFieldSetConstraints(handle, c);
        }
    }

    public void setInitialInputMode(String characterSubset) {
        if (handle != 0) {
            NativeUI.textFieldSetInitialInputMode(handle, 0);
        }
    }

    // Replaces length characters from position by s, in Java's copy and on the peer.
    private void replace(int position, int length, String s) {
        if (text.length() - length + s.length() > maxSize) {
            throw new IllegalArgumentException();
        }
        StringBuffer b = new StringBuffer(text.length() - length + s.length());
        b.append(text.substring(0, position)).append(s).append(text.substring(position + length));
        text = b.toString();
        if (handle != 0) {
            NativeUI.textFieldReplaceText(handle, position, length, s);
        }
    }

    // The peer's text after a change by the user.
    void textChanged(String s) {
        text = s == null ? "" : s;
        if (owner != null) {
            owner.itemStateChanged(this);
        }
    }

    int createPeer() {
        return NativeUI.createTextField(this, text);
    }
}
