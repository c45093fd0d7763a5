package java.lang;

public final class String {
    // value + offset addresses the characters; see the object model.
    private char[] value;
    private int offset;
    private int count;
    private String next;
    private byte interned;
    private byte flag;

    private String() {
    }

    public int length() {
        return count;
    }

    public String toString() {
        return this;
    }
}
