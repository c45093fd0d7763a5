package java.lang;

public class Object {
    public Object() {
    }

    // Virtual slots 0, 1 and 2 of every class: hashCode, equals, toString.
    public native int hashCode();

    public boolean equals(Object obj) {
        return this == obj;
    }

    public String toString() {
        return getClass().getName().concat("@").concat(Integer.toHexString(hashCode()));
    }

    public final native Class getClass();
}
