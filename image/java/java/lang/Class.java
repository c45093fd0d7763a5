package java.lang;

public final class Class {
    // The layout the kernel reads: the Class objects of the image and those made at run time.
    private int flags;
    private int typeId;
    private Class superclass;
    private Object interfaces;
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

    public native String getName();
}
