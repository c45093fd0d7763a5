package com.vorn.ams;

// The running suite as the application manager sets it, for tests that call the push registry
// without running a MIDlet.
public final class TestSuites {
    private TestSuites() {
    }

    // The suite of the image that holds the class becomes the running one (none: null).
    public static void enter(String className) throws ClassNotFoundException {
        Suite.setCurrent(className == null ? null : Suite.of(Class.forName(className)));
    }
}
