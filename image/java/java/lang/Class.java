package java.lang;

public final class Class {
    // Class flags (beside the Java access flags in bits 0-15).
    private static final int INTERFACE = 0x0200;
    private static final int PRIMITIVE = 1 << 24;
    private static final int ARRAY = 1 << 25;

    // The layout the kernel reads: the Class objects of the image and those made at run time.
    private int flags;
    private int typeId;
    private Class superclass;  // for an array class: the element class
    private Class[] interfaces;
    private int instanceSize;
    private short depth;
    private short vtableSlots;
    private int descriptor;
    private int constructor;
    private int staticInitialiser;
    private int classStatic;
    // Classes made at run time only.
    private Object dictionary;
    private short packageId;
    private short classNameId;
    private short dimensions;

    private Class() {
    }

    // The initialised class of that name ('.' separators); ClassNotFoundException when there is
    // none.
    public static native Class forName(String className) throws ClassNotFoundException;

    // A new instance made by the public no-argument constructor. InstantiationException for
    // interfaces, abstract, array and primitive classes and classes without such a constructor;
    // IllegalAccessException when the class or the constructor is not public.
    public native Object newInstance() throws InstantiationException, IllegalAccessException;

    public native String getName();

    public boolean isInterface() {
        return (flags & INTERFACE) != 0;
    }

    public boolean isArray() {
        return (flags & ARRAY) != 0;
    }

    // False for null.
    public boolean isInstance(Object obj) {
        return obj != null && isAssignableFrom(obj.getClass());
    }

    // Whether a reference to an instance of cls may be stored in a variable of this class;
    // NullPointerException for null.
    public native boolean isAssignableFrom(Class cls);

    public String toString() {
        String name = getName();
        if ((flags & INTERFACE) != 0) {
            return "interface ".concat(name);
        }
        return (flags & PRIMITIVE) != 0 ? name : "class ".concat(name);
    }
}
