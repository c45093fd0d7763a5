package com.vorn.push;

import com.vorn.ams.Suite;
import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;

// The class library's side of the push registry: the running suite, the natives, and the listener
// of push events (upcall type 1100, the entry as sub-code) that has the application manager launch
// the registration's MIDlet.
public final class Push {
    public static final int EVENT_TYPE = 1100;

    // The identifier of the running MIDlet suite, set by the application manager (null when none
    // runs), and the suite's number, written as the registrations' id.
    public static String runningSuite;
    public static int suiteNumber;

    private static Listener listener;

    private Push() {
    }

    // ClassNotFoundException unless a MIDlet-<n> attribute of the running suite names the class:
    // a registration launches one of the suite's own MIDlets, never another class, nor a MIDlet of
    // the library or of another suite.
    public static void checkMidlet(String midlet) throws ClassNotFoundException {
        Suite s = Suite.current();
        for (int i = 0, n = s == null ? 0 : s.getMidletCount(); i < n; i++) {
            if (midlet.equals(s.getMidletClass(i))) {
                return;
            }
        }
        throw new ClassNotFoundException(midlet.concat(" is none of the suite's MIDlets"));
    }

    public static String suite() {
        if (runningSuite == null) {
            throw new IllegalStateException("No MIDlet suite is running");
        }
        return runningSuite;
    }

    // The id field: the suite number as four lower-case hexadecimal digits.
    public static String idText() {
        String hex = "0000".concat(Integer.toHexString(suiteNumber & 0xFFFF));
        return hex.substring(hex.length() - 4);
    }

    // Announces registrations that need their MIDlet to the launcher (null: none any more).
    public static synchronized void setLauncher(Launcher launcher) {
        if (listener != null) {
            EventDispatcher.removeListener(listener);
            listener = null;
            stopNotifier();
        }
        if (launcher != null) {
            listener = new Listener(launcher);
            EventDispatcher.addListener(listener, EVENT_TYPE);
            startNotifier();
        }
    }

    // Launches the MIDlet of a registration for the application manager.
    public interface Launcher {
        // True when the MIDlet was (or will be) launched for the registration.
        boolean launch(String connection, String midlet, String suite);
    }

    static final class Listener extends EventListener {
        private final Launcher launcher;

        Listener(Launcher launcher) {
            this.launcher = launcher;
        }

        public void handleEvent(int eventType, int entry, Object arguments) {
            boolean launched = false;
            try {
                launched = launcher.launch(getEntryField(entry, 0), getEntryField(entry, 2), getEntryField(entry, 3));
            } finally {
                if (launched) {
                    consumeEntry(entry);
                } else {
                    releaseEntry(entry);
                }
            }
        }
    }

    public static native int registerConnection(String connection, String filter, String midlet, String suite,
            String id, int immediate);

    public static native int unregisterConnection(String connection, String suite);

    public static native long registerAlarm(long time, String text, int doIt);

    public static native int listConnections(int readyOnly, int includeAlarms, String suite, int[] entries);

    public static native int listEntries(int[] entries);

    public static native String getEntryField(int entry, int field);

    public static native String getFieldForConnection(String connection, int field, String suite);

    public static native void consumeEntry(int entry);

    public static native void releaseEntry(int entry);

    public static native void startNotifier();

    public static native void stopNotifier();

    public static native void markSuite(String suite, int updating);

    // Commits (or rolls back) the suite's marked registrations and saves the registry: 1 when it is
    // on the disk, 0 when saving failed (the registry stays to be saved again).
    public static native int applyMarks(String suite, int commit, int immediate);
}
