package java.lang;

import java.util.Vector;

public final class Class {
    // Class flags (beside the Java access flags in bits 0-15).
    private static final int PUBLIC = 0x0001;
    private static final int INTERFACE = 0x0200;
    // The image component of a MIDlet suite's classes, in the upper half of their type ids.
    private static final int SUITE_COMPONENT = 1;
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

    // The states of a suite's class, kept in its one-byte class static.
    private static final int NEW = 0;
    private static final int BUSY = 1;
    private static final int READY = 2;
    private static final int FAILED = 3;

    // The classes whose static initialiser runs now, and the thread that runs each: the lock of
    // every state change, waited on by threads that need a class another thread makes ready.
    private static final Vector busy = new Vector();

    // The class of that name ('.' separators), ready for use; ClassNotFoundException when there
    // is none. Code of a MIDlet suite finds its suite's classes and the public classes of the
    // platform's APIs, not the platform's own (what it could not link either); a name with '/'
    // names no class. An array class goes by the name getName gives it ("[I", "[[Ljava.lang.String;"),
    // the same Class as getClass() of such an array; its element class is not initialised, and an
    // array of a class that cannot be loaded throws the class's NoClassDefFoundError, as making
    // such an array does.
    public static Class forName(String className) throws ClassNotFoundException {
        if (className == null) {
            throw new NullPointerException();
        }
        if (className.indexOf('/') >= 0 || (className.startsWith("[") && !isArrayName(className))) {
            throw new ClassNotFoundException(className);
        }
        Class c = lookUp(className);
        if (callerIsSuite() && !c.linkableBySuite()) {
            throw new ClassNotFoundException(className);
        }
        initialize(c);
        return c;
    }

    // Whether the name has the form of an array class's: one to 255 '[', then a primitive type's
    // letter ending the name, or 'L', a class name and the ';' that ends the name.
    private static boolean isArrayName(String name) {
        int length = name.length();
        int dims = 0;
        while (dims < length && name.charAt(dims) == '[') {
            dims++;
        }
        if (dims > 255 || dims == length) {
            return false;
        }
        char element = name.charAt(dims);
        if (element != 'L') {
            return dims + 1 == length && "ZCFDBSIJ".indexOf(element) >= 0;
        }
        int end = length - 1;
        return end > dims + 1 && name.indexOf(';', dims) == end && name.indexOf('[', dims) < 0;
    }

    // A new instance made by the public no-argument constructor. InstantiationException for
    // interfaces, abstract, array and primitive classes and classes without such a constructor;
    // IllegalAccessException when the class or the constructor is not public, and for code of a
    // MIDlet suite when the class is one of the platform's own.
    public Object newInstance() throws InstantiationException, IllegalAccessException {
        if (callerIsSuite() && !linkableBySuite()) {
            throw new IllegalAccessException(getName());
        }
        instantiate(true);
        initialize(this);
        return instantiate(false);
    }

    // Whether code of a MIDlet suite may name this class: a class of the suite, or a public class
    // of the platform's APIs (com.vorn.* is the platform's own, but for com.vorn.Extensions); an
    // array as its element class.
    private boolean linkableBySuite() {
        Class c = this;
        while ((c.flags & ARRAY) != 0) {
            c = c.superclass;
        }
        if ((c.flags & PRIMITIVE) != 0 || (c.typeId >>> 16) == SUITE_COMPONENT) {
            return true;
        }
        if ((c.flags & PUBLIC) == 0) {
            return false;
        }
        String name = c.getName();
        return !name.startsWith("com.vorn.") || name.equals("com.vorn.Extensions");
    }

    // Whether the method that called the caller of this one belongs to a MIDlet suite.
    private static native boolean callerIsSuite();

    public native String getName();

    // A resource of the suite that holds this class, or for a class of the platform of the suite
    // whose MIDlet runs: name is absolute when it starts with '/', else relative to the class's
    // package. null when the suite has none of that name (names with "." or ".." parts, folders
    // and class files name none) or no suite runs.
    public java.io.InputStream getResourceAsStream(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        com.vorn.ams.Suite s = com.vorn.ams.Suite.of(this);
        if (s == null) {
            s = com.vorn.ams.Suite.current();
        }
        return s == null ? null : s.getResourceAsStream(com.vorn.ams.Suite.absoluteName(this, name));
    }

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

    // Makes a class of a suite ready for use, as the JVM does on a class's first active use: its
    // superclass first, then its static initialiser, once; a thread that finds another making
    // the class ready waits for it, and the thread making it ready goes on at once (a use from
    // inside the initialiser). An initialiser that throws leaves the class failed: the Error it
    // threw (or an Error naming the exception, which keeps the exception's backtrace) reaches
    // this use, and NoClassDefFoundError every later one. The engine calls this before the
    // instructions that use a class of a suite that may not be ready yet; the classes of the
    // library are ready when the VM starts.
    private static void initialize(Class c) {
        if (c.classStatic == 0 || initState(c) == READY) {
            return;
        }
        Thread self = Thread.currentThread();
        synchronized (busy) {
            while (true) {
                int state = initState(c);
                if (state == READY) {
                    return;
                }
                if (state == FAILED) {
                    throw new NoClassDefFoundError(c.getName());
                }
                if (state == NEW) {
                    break;
                }
                int at = busy.indexOf(c);
                if (busy.elementAt(at + 1) == self) {
                    return;
                }
                try {
                    busy.wait();
                } catch (InterruptedException e) {
                    // the class is still needed
                }
            }
            setInitState(c, BUSY);
            busy.addElement(c);
            busy.addElement(self);
        }
        Error failure = null;
        try {
            Class s = c.superclass;
            if (s != null && (c.flags & INTERFACE) == 0) {
                initialize(s);
            }
            if (c.staticInitialiser != 0) {
                runStaticInitialiser(c);
            }
        } catch (Error e) {
            failure = e;
        } catch (Throwable t) {
            failure = new Error("static initializer of ".concat(c.getName()).concat(": ").concat(t.toString()));
            failure.takeBacktrace(t);
        }
        synchronized (busy) {
            int at = busy.indexOf(c);
            busy.removeElementAt(at);
            busy.removeElementAt(at);
            setInitState(c, failure == null ? READY : FAILED);
            busy.notifyAll();
        }
        if (failure != null) {
            throw failure;
        }
    }

    private static native Class lookUp(String className) throws ClassNotFoundException;

    // With check, only the checks of newInstance (it throws or returns null); else the instance.
    private native Object instantiate(boolean check) throws InstantiationException, IllegalAccessException;

    private static native int initState(Class c);

    private static native void setInitState(Class c, int state);

    // Runs the class's static initialiser: a Java call like any other (the engine makes it one).
    private static native void runStaticInitialiser(Class c);

    public String toString() {
        String name = getName();
        if ((flags & INTERFACE) != 0) {
            return "interface ".concat(name);
        }
        return (flags & PRIMITIVE) != 0 ? name : "class ".concat(name);
    }
}
