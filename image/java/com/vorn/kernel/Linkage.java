package com.vorn.kernel;

// What code of a MIDlet suite meets where it refers to a class or member that is not there, or
// that it may not reach: the suite's classes are linked when they are installed, and each such
// reference is linked to a call of one of these, which makes the error the instruction then throws,
// as a JVM throws it when it resolves the reference on the instruction's first run. Code that
// never runs such an instruction (a vendor API probed inside try/catch) runs as it would anywhere.
public final class Linkage {
    private Linkage() {
    }

    static Error noClass(String name) {
        return new NoClassDefFoundError(name);
    }

    static Error noField(String name) {
        return new NoSuchFieldError(name);
    }

    static Error noMethod(String name) {
        return new NoSuchMethodError(name);
    }

    static Error illegalAccess(String what) {
        return new IllegalAccessError(what);
    }

    static Error incompatible(String what) {
        return new IncompatibleClassChangeError(what);
    }

    static Error abstractMethod(String what) {
        return new AbstractMethodError(what);
    }

    static Error instantiation(String what) {
        return new InstantiationError(what);
    }

    // An array's clone(): a new array of its class with its elements (the language lets every
    // array be cloned; the class library's Object has no clone of its own).
    static native Object cloneArray(Object array);
}
