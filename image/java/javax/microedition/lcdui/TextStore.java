package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// The text of a TextBox or a TextField, its maximum size and its input constraints, with the
// rules that every change keeps (the text fits the maximum size and the constraints) and the
// editing operations of its peer, each under the display's lock. The natives read `maxSize` and `constraints` through the
// owner's `store` when the peer is made.
final class TextStore {
    int maxSize;
    int constraints;
    private String text;
    private final Object owner;

    // The constraint modes and every modifier flag.
    private static final int MODIFIERS = TextField.PASSWORD | TextField.UNEDITABLE | TextField.SENSITIVE
            | TextField.NON_PREDICTIVE | TextField.INITIAL_CAPS_WORD | TextField.INITIAL_CAPS_SENTENCE;
    // What a phone number may hold besides digits (the set is the device's to choose).
    private static final String PHONE_CHARACTERS = "+-()#*pw. ";

    TextStore(Object owner, String text, int maxSize, int constraints) {
        this.owner = owner;
        if (maxSize <= 0) {
            throw new IllegalArgumentException();
        }
        String start = text == null ? "" : text;
        checkConstraints(constraints);
        if (start.length() > maxSize || !fits(start, constraints)) {
            throw new IllegalArgumentException();
        }
        this.text = start;
        this.maxSize = maxSize;
        this.constraints = constraints;
    }

    private static void checkConstraints(int c) {
        if ((c & TextField.CONSTRAINT_MASK) > TextField.DECIMAL || (c & ~(TextField.CONSTRAINT_MASK | MODIFIERS)) != 0) {
            throw new IllegalArgumentException();
        }
    }

    // Whether a text is a value of the constraints' mode: an integer for NUMERIC, a decimal
    // number for DECIMAL, the characters of a phone number for PHONENUMBER, anything otherwise
    // (the platform has its word too).
    private boolean fits(String s, int c) {
        int mode = c & TextField.CONSTRAINT_MASK;
        boolean numeric = mode == TextField.NUMERIC || mode == TextField.DECIMAL;
        boolean point = false;
        for (int i = 0; i < s.length(); i++) {
            char ch = s.charAt(i);
            boolean digit = ch >= '0' && ch <= '9';
            if (numeric) {
                if (digit || (ch == '-' && i == 0)) {
                    continue;
                }
                if (ch == '.' && mode == TextField.DECIMAL && !point) {
                    point = true;
                    continue;
                }
                return false;
            }
            if (mode == TextField.PHONENUMBER && !digit && PHONE_CHARACTERS.indexOf(ch) < 0) {
                return false;
            }
        }
        return (owner instanceof TextBox ? NativeUI.textBoxIsValid() : NativeUI.textFieldIsValid()) != 0;
    }

    // The owner's peer handle (0: not shown).
    private int peer() {
        return owner instanceof TextBox ? ((TextBox) owner).peer : ((TextField) owner).handle;
    }

    String getString() {
        return text;
    }

    int size() {
        return text.length();
    }

    int getChars(char[] data) {
        synchronized (Display.LOCK) {
            if (data == null) {
                throw new NullPointerException();
            }
            if (data.length < text.length()) {
                throw new ArrayIndexOutOfBoundsException();
            }
            text.getChars(0, text.length(), data, 0);
            return text.length();
        }
    }

    void setString(String s) {
        synchronized (Display.LOCK) {
            replace(0, text.length(), s == null ? "" : s);
        }
    }

    // null data empties the text whatever the offset and length.
    void setChars(char[] data, int offset, int length) {
        synchronized (Display.LOCK) {
            if (data == null) {
                setString(null);
                return;
            }
            checkRange(data, offset, length);
            setString(new String(data, offset, length));
        }
    }

    // A position outside the text inserts at its nearest end.
    void insert(String src, int position) {
        synchronized (Display.LOCK) {
            if (src == null) {
                throw new NullPointerException();
            }
            int at = position < 0 ? 0 : (position > text.length() ? text.length() : position);
            replace(at, 0, src);
        }
    }

    void insert(char[] data, int offset, int length, int position) {
        synchronized (Display.LOCK) {
            if (data == null) {
                throw new NullPointerException();
            }
            checkRange(data, offset, length);
            insert(new String(data, offset, length), position);
        }
    }

    void delete(int offset, int length) {
        synchronized (Display.LOCK) {
            if (offset < 0 || length < 0 || offset > text.length() - length) {
                throw new StringIndexOutOfBoundsException();
            }
            replace(offset, length, "");
        }
    }

    private static void checkRange(char[] data, int offset, int length) {
        if (offset < 0 || length < 0 || offset > data.length - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
    }

    // A smaller maximum cuts the text, on the peer too before the editor takes the new limit, so
    // that the next key cannot bring the cut characters back.
    int setMaxSize(int size) {
        synchronized (Display.LOCK) {
            if (size <= 0) {
                throw new IllegalArgumentException();
            }
            if (text.length() > size) {
                String cut = text.substring(0, size);
                if (!fits(cut, constraints)) {
                    throw new IllegalArgumentException();
                }
                int removed = text.length() - size;
                text = cut;
                if (peer() != 0) {
                    replaceOnPeer(size, removed, "");
                }
            }
            maxSize = size;
            int p = peer();
            if (p != 0) {
                if (owner instanceof TextBox) {
                    NativeUI.textBoxSetMaxSize(p, size);
                } else {
                    NativeUI.textFieldSetMaxSize(p, size);
                }
            }
            return size;
        }
    }

    // A text that does not fit the new constraints is emptied.
    void setConstraints(int c) {
        synchronized (Display.LOCK) {
            checkConstraints(c);
            if (!fits(text, c)) {
                int length = text.length();
                text = "";
                if (peer() != 0) {
                    replaceOnPeer(0, length, "");
                }
            }
            constraints = c;
            int p = peer();
            if (p != 0) {
                if (owner instanceof TextBox) {
                    NativeUI.textBoxSetConstraints(p, c);
                } else {
                    NativeUI.textFieldSetConstraints(p, c);
                }
            }
        }
    }

    void setInitialInputMode() {
        synchronized (Display.LOCK) {
            int p = peer();
            if (p != 0) {
                if (owner instanceof TextBox) {
                    NativeUI.textBoxSetInitialInputMode(p, 0);
                } else {
                    NativeUI.textFieldSetInitialInputMode(p, 0);
                }
            }
        }
    }

    int getCaretPosition() {
        synchronized (Display.LOCK) {
            int p = peer();
            if (p == 0) {
                return text.length();
            }
            return owner instanceof TextBox ? NativeUI.textBoxGetCaretPosition(p) : NativeUI.textFieldGetCaretPosition(p);
        }
    }

    // Replaces length characters from position by s, in Java's copy and on the peer.
    private void replace(int position, int length, String s) {
        String next = text.substring(0, position).concat(s).concat(text.substring(position + length));
        if (next.length() > maxSize || !fits(next, constraints)) {
            throw new IllegalArgumentException();
        }
        text = next;
        if (peer() != 0) {
            replaceOnPeer(position, length, s);
        }
    }

    private void replaceOnPeer(int position, int length, String s) {
        if (owner instanceof TextBox) {
            NativeUI.textBoxReplaceText(peer(), position, length, s);
        } else {
            NativeUI.textFieldReplaceText(peer(), position, length, s);
        }
    }

    // The peer's text after the user's edit: false when it is the text Java has already. The
    // editor keeps the maximum size; a longer text from it is cut to the size Java promises.
    boolean userText(String s) {
        synchronized (Display.LOCK) {
            String next = s == null ? "" : s;
            if (next.length() > maxSize) {
                next = next.substring(0, maxSize);
            }
            if (next.equals(text)) {
                return false;
            }
            text = next;
            return true;
        }
    }
}
