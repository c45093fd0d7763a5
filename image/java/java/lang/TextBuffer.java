package java.lang;

// The characters of a StringBuffer or a StringBuilder (what class files compiled for Java 5 and
// later use for string concatenation): both classes are this code, each returning itself from its
// appends and inserts. toString shares the array with the String it makes: shared counts the
// leading characters that such a String may see, and a change below that point copies the array
// first.
abstract class TextBuffer {
    private char[] value;
    private int count;
    private int shared;

    TextBuffer(int length) {
        if (length < 0) {
            throw new NegativeArraySizeException();
        }
        value = new char[length];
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

    // null appends "null".
    final void appendString(String str) {
        if (str == null) {
            str = "null";
        }
        int length = str.length();
        reserve(length, count);
        str.getChars(0, length, value, count);
        count += length;
    }

    final void appendChars(char[] str, int offset, int len) {
        if (offset < 0 || len < 0 || offset > str.length - len) {
            throw new IndexOutOfBoundsException();
        }
        reserve(len, count);
        System.arraycopy(str, offset, value, count, len);
        count += len;
    }

    final void appendChar(char c) {
        reserve(1, count);
        value[count++] = c;
    }

    // Removes [start, min(end, length)).
    final void deleteRange(int start, int end) {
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
    }

    final void deleteChar(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        deleteRange(index, index + 1);
    }

    final void insertString(int offset, String str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        openGap(offset, len);
        str.getChars(0, len, value, offset);
    }

    final void insertChars(int offset, char[] str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        int len = str.length;
        openGap(offset, len);
        System.arraycopy(str, 0, value, offset, len);
    }

    final void insertChar(int offset, char c) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        openGap(offset, 1);
        value[offset] = c;
    }

    // Moves [offset, count) up by len and counts the gap in.
    private void openGap(int offset, int len) {
        reserve(len, offset);
        System.arraycopy(value, offset, value, offset + len, count - offset);
        count += len;
    }

    final void reverseChars() {
        beforeWrite(0);
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            char c = value[i];
            value[i] = value[j];
            value[j] = c;
        }
    }

    // A String over this buffer's array (no copy); shared is raised to count.
    public String toString() {
        if (count > shared) {
            shared = count;
        }
        return new String(0, count, value);
    }
}
