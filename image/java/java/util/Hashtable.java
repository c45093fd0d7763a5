package java.util;

// Buckets by (hashCode & 0x7FFFFFFF) % capacity, new entries at the head of their chain, the table
// rehashed to 2 x capacity + 1 when the count reaches three quarters of the capacity, and
// enumerations walking the buckets from the last to the first: the order in which keys come out is
// the one Java programs have always seen.
public class Hashtable {
    private HashtableEntry[] table;
    private int count;
    private int threshold;

    public Hashtable(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException();
        }
        if (initialCapacity == 0) {
            initialCapacity = 1;
        }
        table = new HashtableEntry[initialCapacity];
        threshold = thresholdOf(initialCapacity);
    }

    public Hashtable() {
        this(11);
    }

    // capacity x 0.75, rounded down.
    private static int thresholdOf(int capacity) {
        return (int) ((long) capacity * 3 / 4);
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public synchronized Enumeration keys() {
        return new HashtableEnumeration(table, true);
    }

    public synchronized Enumeration elements() {
        return new HashtableEnumeration(table, false);
    }

    // Whether some key maps to value; NullPointerException for null.
    public synchronized boolean contains(Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        HashtableEntry[] tab = table;
        for (int i = tab.length; i-- > 0;) {
            for (HashtableEntry e = tab[i]; e != null; e = e.next) {
                if (e.value.equals(value)) {
                    return true;
                }
            }
        }
        return false;
    }

    public synchronized boolean containsKey(Object key) {
        return find(key) != null;
    }

    public synchronized Object get(Object key) {
        HashtableEntry e = find(key);
        return e != null ? e.value : null;
    }

    private HashtableEntry find(Object key) {
        int hash = key.hashCode();
        HashtableEntry[] tab = table;
        for (HashtableEntry e = tab[(hash & 0x7FFFFFFF) % tab.length]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return e;
            }
        }
        return null;
    }

    protected void rehash() {
        HashtableEntry[] old = table;
        int oldCapacity = old.length;
        int newCapacity = oldCapacity * 2 + 1;
        if (newCapacity < 0) {
            newCapacity = Integer.MAX_VALUE;
        }
        HashtableEntry[] tab = new HashtableEntry[newCapacity];
        threshold = thresholdOf(newCapacity);
        table = tab;
        for (int i = oldCapacity; i-- > 0;) {
            for (HashtableEntry e = old[i]; e != null;) {
                HashtableEntry following = e.next;
                int index = (e.hash & 0x7FFFFFFF) % newCapacity;
                e.next = tab[index];
                tab[index] = e;
                e = following;
            }
        }
    }

    // The previous value of the key, or null; NullPointerException for a null key or value.
    public synchronized Object put(Object key, Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        int hash = key.hashCode();
        HashtableEntry[] tab = table;
        int index = (hash & 0x7FFFFFFF) % tab.length;
        for (HashtableEntry e = tab[index]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                Object old = e.value;
                e.value = value;
                return old;
            }
        }
        if (count >= threshold) {
            rehash();
            tab = table;
            index = (hash & 0x7FFFFFFF) % tab.length;
        }
        tab[index] = new HashtableEntry(hash, key, value, tab[index]);
        count++;
        return null;
    }

    public synchronized Object remove(Object key) {
        int hash = key.hashCode();
        HashtableEntry[] tab = table;
        int index = (hash & 0x7FFFFFFF) % tab.length;
        for (HashtableEntry e = tab[index], prev = null; e != null; prev = e, e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                if (prev != null) {
                    prev.next = e.next;
                } else {
                    tab[index] = e.next;
                }
                count--;
                return e.value;
            }
        }
        return null;
    }

    public synchronized void clear() {
        HashtableEntry[] tab = table;
        for (int i = tab.length; --i >= 0;) {
            tab[i] = null;
        }
        count = 0;
    }

    // "{key=value, ...}" in enumeration order; the table itself shows as "(this Map)".
    public synchronized String toString() {
        StringBuffer sb = new StringBuffer();
        sb.append('{');
        boolean first = true;
        HashtableEntry[] tab = table;
        for (int i = tab.length; i-- > 0;) {
            for (HashtableEntry e = tab[i]; e != null; e = e.next) {
                if (!first) {
                    sb.append(", ");
                }
                first = false;
                sb.append(e.key == this ? "(this Map)" : e.key.toString());
                sb.append('=');
                sb.append(e.value == this ? "(this Map)" : e.value.toString());
            }
        }
        sb.append('}');
        return sb.toString();
    }
}

final class HashtableEntry implements com.vorn.kernel.Copyable {
    final int hash;
    final Object key;
    Object value;
    HashtableEntry next;

    HashtableEntry(int hash, Object key, Object value, HashtableEntry next) {
        this.hash = hash;
        this.key = key;
        this.value = value;
        this.next = next;
    }
}

final class HashtableEnumeration implements Enumeration {
    private final HashtableEntry[] table;
    private final boolean keys;
    private int index;
    private HashtableEntry entry;

    HashtableEnumeration(HashtableEntry[] table, boolean keys) {
        this.table = table;
        this.keys = keys;
        this.index = table.length;
    }

    public boolean hasMoreElements() {
        while (entry == null && index > 0) {
            entry = table[--index];
        }
        return entry != null;
    }

    public Object nextElement() {
        while (entry == null && index > 0) {
            entry = table[--index];
        }
        if (entry == null) {
            throw new NoSuchElementException("Hashtable Enumerator");
        }
        HashtableEntry e = entry;
        entry = e.next;
        return keys ? e.key : e.value;
    }
}
