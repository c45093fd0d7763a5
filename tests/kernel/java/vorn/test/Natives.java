package vorn.test;

// Natives bound by the default name (Natives_twice) and by the natives list.
public class Natives {
    public static native int twice(int n);

    public native long named(long a, Object b);
}
