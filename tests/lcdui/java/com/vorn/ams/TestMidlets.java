package com.vorn.ams;

// For the tests that need a MIDlet of their own outside a run of the application manager (to get a
// Display): the MIDlet constructor lets the next MIDlet of the class be made on this thread, as it
// does for the manager (null: none).
public final class TestMidlets {
    private TestMidlets() {
    }

    public static void expect(Class c) {
        Manager.expect(c);
    }
}
