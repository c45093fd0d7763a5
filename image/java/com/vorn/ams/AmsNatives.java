package com.vorn.ams;

import java.io.IOException;

// The application manager's natives: its upcall queue (install requests from a second instance
// and run-state changes, event type 210), the browser, the translator of installed suites and the
// request for the next VM run. (The launcher's menu natives are the Manager's.)
public final class AmsNatives {
    private AmsNatives() {
    }

    // False when the queue cannot be created.
    public static native boolean createUpcallQueue();

    public static native boolean freeUpcallQueue();

    // Opens the device's browser.
    public static native void launchBrowser();

    // The translator: checks and translates the suite whose JAR (and JAD: null for none) lie at
    // these device paths into a suite image written to `image`. Returns {String[] attributes
    // (names and values in turn: the manifest's, the JAD's in their place), byte[][] icons (of
    // MIDlet-1, MIDlet-2, ..., then of MIDlet-Icon; null where there is none), String the line
    // that names the JAR's classes that were set aside (its copies of the library's classes, the
    // classes it would add to the library's packages), or null}. IOException with the reason when
    // the suite cannot be installed, naming the JAR and JAD by the names given (the files the user
    // named, of which these are copies).
    static native Object[] translate(String jar, String jad, String image, String jarName, String jadName)
            throws IOException;

    // The attributes of a JAD (a device path), names and values in turn; IOException with the
    // reason, naming the JAD by the name given, when it is none.
    static native String[] readJad(String jad, String jadName) throws IOException;

    // What a JAD's MIDlet-Jar-URL names: {the http or https URL ("" for none), the name of the
    // JAR's file beside the JAD (for a URL its last segment)}; IOException naming `where` and why
    // the value names no JAR that may be read.
    static native String[] jarOfJad(String value, String where) throws IOException;

    // 0 when the suite image at that device path can be placed by this program; 1 when it is
    // missing, damaged or was made for another build of the class library (translate again).
    static native int checkImage(String image);

    // What the next VM run is for: the suite image it places (null: none), the MIDlet class it runs
    // (null: the launcher) with its suite's storage folder, and how it ends (Manager.AFTER_...).
    // False when the image cannot be read.
    // An install request that waited for a MIDlet's end goes with it (install: its URL, or null).
    static native boolean setNextRun(String image, String midlet, String storage, int after, String install);

    // What this run is for, as the previous run asked: {MIDlet class or null, storage folder or
    // null, after as a decimal number, install URL or null}; null when it asked for nothing. Given
    // once a run.
    static native String[] takeRunRequest();

    // Why the suite image this run was for could not be placed; null when there is no problem.
    static native String suiteImageProblem();

    // Whether a method of this run's suite's compiled code was found damaged (and not run) since
    // the last call.
    static native boolean storedCodeDamaged();

    // Copies a file of the host (a path from vorn's command line) to a device path; IOException
    // with the reason (the file is missing or too large, the device has no room for it, ...).
    static native void copyHostFile(String hostPath, String devicePath) throws IOException;
}
