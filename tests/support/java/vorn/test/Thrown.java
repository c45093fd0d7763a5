package vorn.test;

// A call of a Java test class that must throw: run holds the call, expect names the exception it
// must throw (by its simple class name).
public abstract class Thrown {
    public abstract void run() throws Exception;

    // null when run threw that exception; else `what` and what happened instead.
    public String expect(String what, String exception) {
        try {
            run();
            return what.concat(": nothing thrown, ").concat(exception).concat(" expected");
        } catch (Throwable t) {
            String name = t.getClass().getName();
            name = name.substring(name.lastIndexOf('.') + 1);
            return name.equals(exception) ? null
                    : what.concat(": ").concat(t.toString()).concat(", ").concat(exception).concat(" expected");
        }
    }
}
