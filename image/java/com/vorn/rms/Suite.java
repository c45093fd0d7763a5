package com.vorn.rms;

// A MIDlet suite as its record stores see it: the MIDlet-Vendor and MIDlet-Name that name it to
// other suites, and the folder under "File.basedir" that holds its stores.
public final class Suite {
    // The vendor and name of the suite of the classes built into the image.
    static final String IMAGE_VENDOR = "vorn";
    static final String IMAGE_NAME = "vorn demos";
    static final String IMAGE_FOLDER = "builtin/";

    public final String vendor;
    public final String name;
    public final String folder;  // a device path ending with "/"

    Suite(String vendor, String name, String folder) {
        this.vendor = vendor;
        this.name = name;
        this.folder = folder;
    }

    // The suite of the running MIDlet: the classes of the image form one suite.
    public static Suite current() {
        return new Suite(IMAGE_VENDOR, IMAGE_NAME, baseFolder().concat(IMAGE_FOLDER));
    }

    // The installed suite of that vendor and name, or null.
    public static Suite find(String vendor, String name) {
        Suite s = current();
        return s.vendor.equals(vendor) && s.name.equals(name) ? s : null;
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
