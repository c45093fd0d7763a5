package java.lang;

// toString shares the array with the String it makes: shared counts the leading characters that
// such a String may see, and a change below that point copies the array first.
public final class StringBuffer {
    private char[] value;
    private int count;
    private int shared;

    public StringBuffer() {
        this(16);
    }

    public StringBuffer(int length) {
        if (length < 0) {
            throw new NegativeArraySizeException();
        }
        value = new char[length];
    }

    public StringBuffer(String str) {
        this(str.length() + 16);
        append(str);
    }

    public int length() {
        return count;
    }

    public int capacity() {
        return value.length;
    }

    public void ensureCapacity(int minimumCapacity) {
        if (minimumCapacity > value.length) {
            expandCapacity(minimumCapacity);
        }
    }

    // A new array of max((old length + 1) x 2, needed) holding the characters in use.
    private void expandCapacity(int needed) {
        int newLength = (value.length + 1) * 2;
        if (newLength < 0) {
            newLength = Integer.MAX_VALUE;
        }
        if (needed > newLength) {
            newLength = needed;
        }
        char[] newValue = new char[newLength];
        System.arraycopy(value, 0, newValue, 0, count);
        value = newValue;
        shared = 0;
    }

    // Before the characters from position from on change: a String made by toString keeps its
    // own.
    private void beforeWrite(int from) {
        if (from < shared) {
            char[] copy = new char[value.length];
            System.arraycopy(value, 0, copy, 0, count);
            value = copy;
            shared = 0;
        }
    }

    // Room for count + extra characters (checked against int overflow), about to be written from
    // position from on.
    private void reserve(int extra, int from) {
        int needed = count + extra;
        if (needed < 0) {
            throw new OutOfMemoryError();
        }
        if (needed > value.length) {
            expandCapacity(needed);
        }
        beforeWrite(from);
    }

    public void setLength(int newLength) {
        if (newLength < 0) {
            throw new StringIndexOutOfBoundsException(newLength);
        }
        if (newLength > value.length) {
            expandCapacity(newLength);
        }
        if (newLength > count) {
            beforeWrite(count);
            for (int i = count; i < newLength; i++) {
                value[i] = 0;
            }
        }
        count = newLength;
    }

    public char charAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        return value[index];
    }

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0 || srcEnd > count || srcBegin > srcEnd) {
            throw new StringIndexOutOfBoundsException();
        }
        System.arraycopy(value, srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public void setCharAt(int index, char ch) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException(index);
        }
        beforeWrite(index);
        value[index] = ch;
    }

    public StringBuffer append(Object obj) {
        return append(String.valueOf(obj));
    }

    // null appends "null".
    public StringBuffer append(String str) {
        if (str == null) {
            str = "null";
        }
        int length = str.length();
        reserve(length, count);
        str.getChars(0, length, value, count);
        count += length;
        return this;
    }

    public StringBuffer append(char[] str) {
        return append(str, 0, str.length);
    }

    public StringBuffer append(char[] str, int offset, int len) {
        if (offset < 0 || len < 0 || offset > str.length - len) {
            throw new IndexOutOfBoundsException();
        }
        reserve(len, count);
        System.arraycopy(str, offset, value, count, len);
        count += len;
        return this;
    }

    public StringBuffer append(boolean b) {
        return append(b ? "true" : "false");
    }

    public StringBuffer append(char c) {
        reserve(1, count);
        value[count++] = c;
        return this;
    }

    public StringBuffer append(int i) {
        return append(Integer.toString(i, 10));
    }

    public StringBuffer append(long l) {
        return append(Long.toString(l, 10));
    }

    public StringBuffer append(float f) {
        return append(Float.toString(f));
    }

    public StringBuffer append(double d) {
        return append(Double.toString(d));
    }

    // Removes [start, min(end, length)).
    public StringBuffer delete(int start, int end) {
        if (end > count) {
            end = count;
        }
        if (start < 0 || start > end) {
            throw new StringIndexOutOfBoundsException();
        }
        int len = end - start;
        if (len > 0) {
            beforeWrite(start);
            System.arraycopy(value, end, value, start, count - end);
            count -= len;
        }
        return this;
    }

    public StringBuffer deleteCharAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        return delete(index, index + 1);
    }

    public StringBuffer insert(int offset, Object obj) {
        return insert(offset, String.valueOf(obj));
    }

    public StringBuffer insert(int offset, String str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        openGap(offset, len);
        str.getChars(0, len, value, offset);
        return this;
    }

    public StringBuffer insert(int offset, char[] str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        int len = str.length;
        openGap(offset, len);
        System.arraycopy(str, 0, value, offset, len);
        return this;
    }

    public StringBuffer insert(int offset, boolean b) {
        return insert(offset, b ? "true" : "false");
    }

    public StringBuffer insert(int offset, char c) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        openGap(offset, 1);
        value[offset] = c;
        return this;
    }

    public StringBuffer insert(int offset, int i) {
        return insert(offset, Integer.toString(i, 10));
    }

    public StringBuffer insert(int offset, long l) {
        return insert(offset, Long.toString(l, 10));
    }

    public StringBuffer insert(int offset, float f) {
        return insert(offset, Float.toString(f));
    }

    public StringBuffer insert(int offset, double d) {
        return insert(offset, Double.toString(d));
    }

    // Moves [offset, count) up by len and counts the gap in.
    private void openGap(int offset, int len) {
        reserve(len, offset);
        System.arraycopy(value, offset, value, offset + len, count - offset);
        count += len;
    }

    public StringBuffer reverse() {
        beforeWrite(0);
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            char c = value[i];
            value[i] = value[j];
            value[j] = c;
        }
        return this;
    }

    // A String over this buffer's array (no copy); shared is raised to count.
    public String toString() {
        if (count > shared) {
            shared = count;
        }
        return new String(0, count, value);
    }
}
