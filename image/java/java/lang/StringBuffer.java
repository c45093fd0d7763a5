package java.lang;

// A growing string of characters (TextBuffer holds the characters and the code).
public final class StringBuffer extends TextBuffer {
    public StringBuffer() {
        super(16);
    }

    public StringBuffer(int length) {
        super(length);
    }

    public StringBuffer(String str) {
        super(str.length() + 16);
        appendString(str);
    }

    public StringBuffer append(Object obj) {
        appendString(String.valueOf(obj));
        return this;
    }

    public StringBuffer append(String str) {
        appendString(str);
        return this;
    }

    public StringBuffer append(char[] str) {
        appendChars(str, 0, str.length);
        return this;
    }

    public StringBuffer append(char[] str, int offset, int len) {
        appendChars(str, offset, len);
        return this;
    }

    public StringBuffer append(boolean b) {
        appendString(b ? "true" : "false");
        return this;
    }

    public StringBuffer append(char c) {
        appendChar(c);
        return this;
    }

    public StringBuffer append(int i) {
        appendString(Integer.toString(i, 10));
        return this;
    }

    public StringBuffer append(long l) {
        appendString(Long.toString(l, 10));
        return this;
    }

    public StringBuffer append(float f) {
        appendString(Float.toString(f));
        return this;
    }

    public StringBuffer append(double d) {
        appendString(Double.toString(d));
        return this;
    }

    public StringBuffer delete(int start, int end) {
        deleteRange(start, end);
        return this;
    }

    public StringBuffer deleteCharAt(int index) {
        deleteChar(index);
        return this;
    }

    public StringBuffer insert(int offset, Object obj) {
        insertString(offset, String.valueOf(obj));
        return this;
    }

    public StringBuffer insert(int offset, String str) {
        insertString(offset, str);
        return this;
    }

    public StringBuffer insert(int offset, char[] str) {
        insertChars(offset, str);
        return this;
    }

    public StringBuffer insert(int offset, boolean b) {
        insertString(offset, b ? "true" : "false");
        return this;
    }

    public StringBuffer insert(int offset, char c) {
        insertChar(offset, c);
        return this;
    }

    public StringBuffer insert(int offset, int i) {
        insertString(offset, Integer.toString(i, 10));
        return this;
    }

    public StringBuffer insert(int offset, long l) {
        insertString(offset, Long.toString(l, 10));
        return this;
    }

    public StringBuffer insert(int offset, float f) {
        insertString(offset, Float.toString(f));
        return this;
    }

    public StringBuffer insert(int offset, double d) {
        insertString(offset, Double.toString(d));
        return this;
    }

    public StringBuffer reverse() {
        reverseChars();
        return this;
    }

    // Declared here as well, so that compiled string concatenation names this class.
    public String toString() {
        return super.toString();
    }
}
