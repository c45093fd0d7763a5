package java.lang;

import com.vorn.io.Encodings;

import java.io.UnsupportedEncodingException;

// The characters of a String begin at value + offset: offset is the byte offset 16 + 2 x the first
// index when value is set; the literals of the class image have no array (value null) and their
// offset is the absolute address of their characters in the image's pool. So only the kernel reads
// characters directly (the native methods below); everything else is built on them. Strings made
// here get an array of their own, or share the array of the String or buffer they come from.
public final class String {
    private char[] value;
    private int offset;
    private int count;
    private String next;  // the intern chain
    private byte interned;
    private byte flag;

    // Strings interned at run time (the image's own literals are in the image's table), in
    // buckets by hashCode, chained through next.
    private static String[] runtimeInterned;
    private static int runtimeInternedCount;

    public String() {
        value = new char[0];
        offset = 16;
    }

    public String(String original) {
        count = original.count;
        if (original.value != null) {
            value = original.value;
            offset = original.offset;
        } else {
            value = new char[count];
            offset = 16;
            original.getChars(0, count, value, 0);
        }
    }

    public String(char[] value) {
        this(value, 0, value.length);
    }

    public String(char[] value, int offset, int count) {
        if (offset < 0 || count < 0 || offset > value.length - count) {
            throw new StringIndexOutOfBoundsException();
        }
        char[] copy = new char[count];
        System.arraycopy(value, offset, copy, 0, count);
        this.value = copy;
        this.offset = 16;
        this.count = count;
    }

    // Shares the array (StringBuffer.toString, substring).
    String(int index, int count, char[] value) {
        this.value = value;
        this.offset = 16 + 2 * index;
        this.count = count;
    }

    public String(byte[] bytes, int off, int len, String enc) throws UnsupportedEncodingException {
        char[] chars = Encodings.decode(bytes, off, len, enc);
        value = chars;
        offset = 16;
        count = chars.length;
    }

    public String(byte[] bytes, String enc) throws UnsupportedEncodingException {
        this(bytes, 0, bytes.length, enc);
    }

    public String(byte[] bytes, int off, int len) {
        char[] chars = Encodings.decode(bytes, off, len);
        value = chars;
        offset = 16;
        count = chars.length;
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    public String(StringBuffer buffer) {
        this(buffer.toString());
    }

    public int length() {
        return count;
    }

    // StringIndexOutOfBoundsException when index, taken unsigned, is not below the length.
    public native char charAt(int index);

    public native void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin);

    public byte[] getBytes(String enc) throws UnsupportedEncodingException {
        return Encodings.encode(this, enc);
    }

    public byte[] getBytes() {
        return Encodings.encode(this);
    }

    // True for the same object; false for null and for other classes; else the lengths and the
    // characters compared.
    public native boolean equals(Object anObject);

    public boolean equalsIgnoreCase(String anotherString) {
        return anotherString != null && anotherString.count == count
            && regionMatches(true, 0, anotherString, 0, count);
    }

    public native int compareTo(String anotherString);

    public boolean regionMatches(int toffset, String other, int ooffset, int len) {
        return regionMatches(false, toffset, other, ooffset, len);
    }

    // False when an offset is negative or a region passes the end of its string; otherwise true
    // for len <= 0. Ignoring case, two characters match when equal or equal after
    // Character.toUpperCase.
    public native boolean regionMatches(boolean ignoreCase, int toffset, String other, int ooffset,
                                        int len);

    public boolean startsWith(String prefix, int toffset) {
        return regionMatches(false, toffset, prefix, 0, prefix.count);
    }

    public boolean startsWith(String prefix) {
        return regionMatches(false, 0, prefix, 0, prefix.count);
    }

    public boolean endsWith(String suffix) {
        return regionMatches(false, count - suffix.count, suffix, 0, suffix.count);
    }

    // s[0] x 31^(n-1) + ... + s[n-1], computed on every call.
    public native int hashCode();

    public int indexOf(int ch) {
        return indexOf(ch, 0);
    }

    // A negative start counts from 0, a start at or past the end finds nothing.
    public native int indexOf(int ch, int fromIndex);

    public int lastIndexOf(int ch) {
        return lastIndexOf(ch, count - 1);
    }

    // The search starts at min(fromIndex, length - 1).
    public native int lastIndexOf(int ch, int fromIndex);

    public int indexOf(String str) {
        return indexOf(str, 0);
    }

    public native int indexOf(String str, int fromIndex);

    public String substring(int beginIndex) {
        return substring(beginIndex, count);
    }

    // The same String for the whole range; otherwise a String that shares the array (a literal's
    // characters are copied).
    public String substring(int beginIndex, int endIndex) {
        if (beginIndex < 0 || endIndex > count || beginIndex > endIndex) {
            throw new StringIndexOutOfBoundsException();
        }
        if (beginIndex == 0 && endIndex == count) {
            return this;
        }
        int length = endIndex - beginIndex;
        if (value != null) {
            return new String(index() + beginIndex, length, value);
        }
        char[] chars = new char[length];
        getChars(beginIndex, endIndex, chars, 0);
        return new String(0, chars.length, chars);
    }

    public String concat(String str) {
        if (str.count == 0) {
            return this;
        }
        char[] chars = new char[count + str.count];
        getChars(0, count, chars, 0);
        str.getChars(0, str.count, chars, count);
        return new String(0, chars.length, chars);
    }

    // The same String when oldChar does not occur; else a new String with an array of its own.
    public String replace(char oldChar, char newChar) {
        int first = indexOf(oldChar, 0);
        if (first < 0) {
            return this;
        }
        char[] chars = toCharArray();
        for (int i = first; i < chars.length; i++) {
            if (chars[i] == oldChar) {
                chars[i] = newChar;
            }
        }
        return new String(0, chars.length, chars);
    }

    // The same String when no character changes.
    public String toLowerCase() {
        int first = 0;
        while (first < count && !Character.isUpperCase(charAt(first))) {
            first++;
        }
        if (first == count) {
            return this;
        }
        char[] chars = toCharArray();
        for (int i = first; i < chars.length; i++) {
            chars[i] = Character.toLowerCase(chars[i]);
        }
        return new String(0, chars.length, chars);
    }

    // The same String when every character is upper case already; else a new String whose
    // characters from the first that is not are converted (so "ABC1" gives a new "ABC1").
    public String toUpperCase() {
        int first = 0;
        while (first < count && Character.isUpperCase(charAt(first))) {
            first++;
        }
        if (first == count) {
            return this;
        }
        char[] chars = toCharArray();
        for (int i = first; i < chars.length; i++) {
            chars[i] = Character.toUpperCase(chars[i]);
        }
        return new String(0, chars.length, chars);
    }

    // Without the characters up to ' ' at both ends; the same String when there are none.
    public String trim() {
        int begin = 0;
        int end = count;
        while (begin < end && charAt(begin) <= ' ') {
            begin++;
        }
        while (end > begin && charAt(end - 1) <= ' ') {
            end--;
        }
        return substring(begin, end);
    }

    public String toString() {
        return this;
    }

    public char[] toCharArray() {
        char[] chars = new char[count];
        getChars(0, count, chars, 0);
        return chars;
    }

    // The image's literal "null" for null.
    public static String valueOf(Object obj) {
        return obj == null ? "null" : obj.toString();
    }

    public static String valueOf(char[] data) {
        return new String(data);
    }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        char[] one = {c};
        return new String(0, 1, one);
    }

    public static String valueOf(int i) {
        return Integer.toString(i, 10);
    }

    public static String valueOf(long l) {
        return Long.toString(l, 10);
    }

    public static String valueOf(float f) {
        return Float.toString(f);
    }

    public static String valueOf(double d) {
        return Double.toString(d);
    }

    // The image's literal when there is one (the library's, or the running suite's), else the
    // String already interned at run time, else this String, which is interned from now on.
    public String intern() {
        int hash = hashCode();
        for (String s = imageInternTable()[hash & 1023]; s != null; s = s.next) {
            if (s.equals(this)) {
                return s;
            }
        }
        String[] suite = suiteInternTable();
        if (suite != null) {
            for (String s = suite[hash & 1023]; s != null; s = s.next) {
                if (s.equals(this)) {
                    return s;
                }
            }
        }
        String[] table = runtimeInterned;
        if (table != null) {
            for (String s = table[hash & (table.length - 1)]; s != null; s = s.next) {
                if (s.equals(this)) {
                    return s;
                }
            }
        }
        if (table == null || runtimeInternedCount >= table.length) {
            table = growInternTable(table);
        }
        int bucket = hash & (table.length - 1);
        next = table[bucket];
        table[bucket] = this;
        interned = 1;
        runtimeInternedCount++;
        return this;
    }

    private static String[] growInternTable(String[] old) {
        String[] table = new String[old == null ? 64 : old.length * 2];
        if (old != null) {
            for (int b = 0; b < old.length; b++) {
                String s = old[b];
                while (s != null) {
                    String following = s.next;
                    int bucket = s.hashCode() & (table.length - 1);
                    s.next = table[bucket];
                    table[bucket] = s;
                    s = following;
                }
            }
        }
        runtimeInterned = table;
        return table;
    }

    // The first index of the characters in value (value set).
    private int index() {
        return (offset - 16) >> 1;
    }

    // The image's intern table: 1024 buckets of literals by hashCode() & 1023, chained through
    // next.
    private static native String[] imageInternTable();

    // The running suite's literals that the library does not hold, in the same layout; null while
    // no suite runs.
    private static native String[] suiteInternTable();
}
