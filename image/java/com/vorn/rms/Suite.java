package com.vorn.rms;

// A MIDlet suite as its record stores see it: the MIDlet-Vendor and MIDlet-Name that name it to
// other suites, and the folder under "File.basedir" that holds its stores (the application
// manager's storage folder of that name and vendor).
public final class Suite {
    // The vendor and name of the image's own MIDlets (the demos), which belong to no built suite.
    static final String IMAGE_VENDOR = "vorn";
    static final String IMAGE_NAME = "vorn demos";

    public final String vendor;
    public final String name;
    public final String folder;  // a device path ending with "/"

    private Suite(String vendor, String name) {
        this(vendor, name, com.vorn.ams.Suite.storageFolder(name, vendor));
    }

    private Suite(String vendor, String name, String storage) {
        this.vendor = vendor;
        this.name = name;
        this.folder = baseFolder().concat(storage).concat("/");
    }

    // The suite of the running MIDlet; the image's own when a MIDlet of the image runs.
    public static Suite current() {
        com.vorn.ams.Suite running = com.vorn.ams.Suite.current();
        if (running == null) {
            return new Suite(IMAGE_VENDOR, IMAGE_NAME);
        }
        // The folder it was installed in, whatever another suite's name looks like.
        return new Suite(running.getVendor(), running.getName(), running.getStorageFolder());
    }

    // The suite of that vendor and name, whether or not it is built in: its folder holds its
    // stores, and a suite that never ran has none, so opening one of them finds nothing.
    public static Suite find(String vendor, String name) {
        return new Suite(vendor, name);
    }

    public boolean sameAs(Suite other) {
        return other != null && folder.equals(other.folder);
    }

    // "File.basedir" with a closing "/".
    static String baseFolder() {
        String base = System.getProperty("File.basedir");
        if (base == null || base.length() == 0) {
            base = "/";
        }
        return base.endsWith("/") ? base : base.concat("/");
    }
}
