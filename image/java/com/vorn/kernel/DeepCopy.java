package com.vorn.kernel;

import java.util.Hashtable;
import java.util.Vector;

// Deep copies of upcall arguments for the task that receives them. Not copied: null, objects of the
// class image and the main task. Copied: Strings (a new array), arrays (elements deep-copied for
// references), and objects of Copyable classes, Boolean, Byte, Integer, Long, Short, Vector,
// Hashtable and Throwable (field by field, references deep-copied). Anything else raises
// java/lang/Error. An object reached twice is copied once, so shared parts stay shared and cycles
// end.
final class DeepCopy {
    // Originals and their copies, by identity hash (open addressing); work lists the copies whose
    // references still point at originals.
    private Object[] originals;
    private Object[] copies;
    private int count;
    private Object[] work;
    private int workCount;
    private final Object task;

    private DeepCopy(Object task) {
        this.task = task;
        originals = new Object[16];
        copies = new Object[16];
        work = new Object[8];
    }

    static Object copy(Object o, Object task) {
        if (isShared(o, task)) {
            return o;
        }
        DeepCopy c = new DeepCopy(task);
        Object result = c.copyOf(o);
        while (c.workCount > 0) {
            Object copy = c.work[--c.workCount];
            c.work[c.workCount] = null;
            int n = referenceCount(copy);
            for (int i = 0; i < n; i++) {
                Object r = getReference(copy, i);
                if (!isShared(r, task)) {
                    setReference(copy, i, c.copyOf(r));
                }
            }
        }
        return result;
    }

    private static boolean isShared(Object o, Object task) {
        return o == null || inImage(o) || o == task || o == EventDispatcher.currentMainTask();
    }

    private Object copyOf(Object o) {
        int slot = find(o);
        if (originals[slot] == o) {
            return copies[slot];
        }
        Object copy;
        boolean hasReferences;
        if (o instanceof String) {
            copy = new String(((String) o).toCharArray());
            hasReferences = false;
        } else if (o.getClass().isArray()) {
            copy = shallowCopy(o);
            hasReferences = referenceCount(copy) > 0;
        } else if (o instanceof Copyable || o instanceof Boolean || o instanceof Byte || o instanceof Integer
                   || o instanceof Long || o instanceof Short || o instanceof Vector || o instanceof Hashtable
                   || (o instanceof Throwable && !excluded(o))) {
            copy = shallowCopy(o);
            hasReferences = referenceCount(copy) > 0;
        } else {
            throw new Error("Attempt to deep copy non-Copyable object of type ".concat(o.getClass().getName()));
        }
        record(o, copy);
        if (hasReferences) {
            if (workCount == work.length) {
                Object[] larger = new Object[work.length * 2];
                System.arraycopy(work, 0, larger, 0, workCount);
                work = larger;
            }
            work[workCount++] = copy;
        }
        return copy;
    }

    // The kernel's preallocated stack-overflow error stays the one object of its class.
    private static boolean excluded(Object o) {
        return o.getClass().getName().equals("java.lang.StackOverflow");
    }

    private int find(Object o) {
        int length = originals.length;
        int slot = System.identityHashCode(o) & (length - 1);
        while (originals[slot] != null && originals[slot] != o) {
            slot = (slot + 1) & (length - 1);
        }
        return slot;
    }

    private void record(Object o, Object copy) {
        if (2 * (count + 1) > originals.length) {
            Object[] oldOriginals = originals;
            Object[] oldCopies = copies;
            originals = new Object[oldOriginals.length * 2];
            copies = new Object[oldOriginals.length * 2];
            for (int i = 0; i < oldOriginals.length; i++) {
                if (oldOriginals[i] != null) {
                    int s = find(oldOriginals[i]);
                    originals[s] = oldOriginals[i];
                    copies[s] = oldCopies[i];
                }
            }
        }
        int slot = find(o);
        originals[slot] = o;
        copies[slot] = copy;
        count++;
    }

    // Whether the object lies in the class image (its literals, constant arrays, Class objects).
    private static native boolean inImage(Object o);

    // A new object of the same class (an array of the same class and length) with the same field
    // values or elements; a finalizable class's copy joins the finalisation list.
    private static native Object shallowCopy(Object o);

    // The number of reference fields (reference array: elements) and access to them by number.
    private static native int referenceCount(Object o);

    private static native Object getReference(Object o, int index);

    private static native void setReference(Object o, int index, Object value);
}
