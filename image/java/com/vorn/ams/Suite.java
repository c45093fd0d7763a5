package com.vorn.ams;

import com.vorn.zip.CRC32;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.io.UnsupportedEncodingException;

// A MIDlet suite: its identity (MIDlet-Name, MIDlet-Vendor, MIDlet-Version), its attributes (the
// manifest's, with the JAD's in their place where both give one), its MIDlets, its push
// registrations (MIDlet-Push-<n>), the folder under "File.basedir" that keeps its stored data, and
// its resources (the JAR's entries but its class files and folders).
// The suite whose MIDlet runs is in the class image with its classes: the image builder lays it
// out as read-only tables; a resource's bytes are an array of the image, which is never written:
// streams read it in place, and getResource hands out copies. The suites the launcher lists are
// read from the suite database and have their attributes only.
public final class Suite {
    // The image's table: per suite an Object[] of its attributes (names and values in turn), its
    // resources' names (in String order), their bytes (in the same order) and its classes' names
    // (in String order, '.' separators).
    private static native Object[] table();

    private static final String[] NONE = new String[0];

    private static Suite[] suites;
    private static Suite current;

    private final String[] attributes;
    private final String[] resourceNames;
    private final byte[][] resources;
    private final String[] classNames;
    private String storageFolder;

    private Suite(Object[] row) {
        attributes = (String[]) row[0];
        resourceNames = (String[]) row[1];
        resources = (byte[][]) row[2];
        classNames = (String[]) row[3];
    }

    private Suite(String[] attributes, String storageFolder) {
        this.attributes = attributes;
        this.resourceNames = NONE;
        this.resources = new byte[0][];
        this.classNames = NONE;
        this.storageFolder = storageFolder;
    }

    // An installed suite as the suite database keeps it: its attributes, no classes or resources.
    static Suite installed(String[] attributes, String storageFolder) {
        return new Suite(attributes, storageFolder);
    }

    // The suites in the class image: the one whose MIDlet this run is for (none in a run of the
    // launcher or of the image's own MIDlets), in the order they were built in.
    public static Suite[] all() {
        Suite[] list = list();
        Suite[] copy = new Suite[list.length];
        System.arraycopy(list, 0, copy, 0, copy.length);
        return copy;
    }

    private static synchronized Suite[] list() {
        if (suites == null) {
            Object[] rows = table();
            Suite[] made = new Suite[rows.length];
            for (int i = 0; i < rows.length; i++) {
                made[i] = new Suite((Object[]) rows[i]);
            }
            suites = made;
        }
        return suites;
    }

    // The suite of the MIDlet the application manager runs now, or null while none of a suite runs.
    public static Suite current() {
        return current;
    }

    static void setCurrent(Suite s) {
        current = s;
    }

    // The suite that holds the class, or null for a class of the library.
    public static Suite of(Class c) {
        if (c == null) {
            throw new NullPointerException();
        }
        String name = c.getName();
        Suite[] list = list();
        for (int i = 0; i < list.length; i++) {
            if (find(list[i].classNames, name) >= 0) {
                return list[i];
            }
        }
        return null;
    }

    public String getName() {
        return getAttribute("MIDlet-Name");
    }

    public String getVendor() {
        return getAttribute("MIDlet-Vendor");
    }

    public String getVersion() {
        return getAttribute("MIDlet-Version");
    }

    // The attribute's value, or null when the suite has none of that name (names compare exactly).
    public String getAttribute(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        for (int i = 0; i < attributes.length; i += 2) {
            if (attributes[i].equals(name)) {
                return attributes[i + 1];
            }
        }
        return null;
    }

    // The attributes' names, in the order the manifest and then the JAD give them.
    public String[] getAttributeNames() {
        String[] names = new String[attributes.length / 2];
        for (int i = 0; i < names.length; i++) {
            names[i] = attributes[2 * i];
        }
        return names;
    }

    // The MIDlets, from MIDlet-1 on: each one's name, icon (a resource name, "" for none) and class.
    public int getMidletCount() {
        int n = 0;
        while (getAttribute("MIDlet-".concat(Integer.toString(n + 1))) != null) {
            n++;
        }
        return n;
    }

    public String getMidletName(int index) {
        return midletField(index, 0);
    }

    public String getMidletIcon(int index) {
        return midletField(index, 1);
    }

    public String getMidletClass(int index) {
        return midletField(index, 2);
    }

    // The values of MIDlet-Push-1, MIDlet-Push-2, ... up to the first missing one: each
    // "connection, MIDlet class, allowed sender" (the push registry's static registrations).
    public String[] getPushAttributes() {
        int n = 0;
        while (getAttribute("MIDlet-Push-".concat(Integer.toString(n + 1))) != null) {
            n++;
        }
        String[] values = new String[n];
        for (int i = 0; i < n; i++) {
            values[i] = getAttribute("MIDlet-Push-".concat(Integer.toString(i + 1)));
        }
        return values;
    }

    // The name of the folder under "File.basedir" that keeps this suite's stored data (its
    // record stores): the installed suite's, for a suite of the image the one its name and vendor
    // give.
    public synchronized String getStorageFolder() {
        if (storageFolder == null) {
            storageFolder = storageFolder(getName(), getVendor());
        }
        return storageFolder;
    }

    // The suite of the image runs from that installed suite's folder.
    synchronized void placedIn(String storage) {
        storageFolder = storage;
    }

    // The storage folder of the suite of exactly that name and vendor (a record store shared with
    // AUTHMODE_ANY is found by the name and vendor of its suite): the installed suite's folder,
    // whose suite.txt says who owns it. A suite that is not installed (the image's own MIDlets)
    // has the folder named after its vendor and name: their letters and digits (others become
    // '-', each part cut to 32 characters) and the CRC-32 of the exact vendor and name; no such
    // name is ever an installed suite's, which keeps the stores of another identity apart.
    public static String storageFolder(String name, String vendor) {
        if (name == null || vendor == null) {
            throw new NullPointerException();
        }
        Suite installed = SuiteDatabase.find(name, vendor);
        if (installed != null) {
            return installed.getStorageFolder();
        }
        String named = namedFolder(name, vendor);
        // A database of an earlier build has installed suites in folders of such names: one that
        // belongs to another identity holds nothing of this one's.
        return SuiteDatabase.number(named) == 0 ? named : NO_FOLDER;
    }

    // A folder name no suite's storage ever has.
    private static final String NO_FOLDER = "suite-0";

    private static String namedFolder(String name, String vendor) {
        byte[] identity;
        try {
            identity = vendor.concat("\n").concat(name).getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
        String hash = Integer.toHexString(CRC32.crc32(identity, 0, identity.length));
        StringBuffer folder = new StringBuffer();
        appendReadable(folder, vendor);
        folder.append('_');
        appendReadable(folder, name);
        folder.append('_');
        for (int i = hash.length(); i < 8; i++) {
            folder.append('0');
        }
        return folder.append(hash).toString();
    }

    // The resource of that name as a stream, or null when the suite has none. The name is
    // absolute, with or without its leading '/'; names with an empty, "." or ".." part and
    // folders name no resource.
    public InputStream getResourceAsStream(String name) {
        byte[] bytes = resourceBytes(name);
        return bytes == null ? null : new ByteArrayInputStream(bytes);
    }

    // A copy of the resource's bytes, or null when the suite has none of that name.
    public byte[] getResource(String name) {
        byte[] bytes = resourceBytes(name);
        if (bytes == null) {
            return null;
        }
        byte[] copy = new byte[bytes.length];
        System.arraycopy(bytes, 0, copy, 0, bytes.length);
        return copy;
    }

    // The image's read-only array of the resource, or null.
    private byte[] resourceBytes(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        String key = name.startsWith("/") ? name.substring(1) : name;
        if (!isPlainName(key)) {
            return null;
        }
        int at = find(resourceNames, key);
        return at < 0 ? null : resources[at];
    }

    // An absolute resource name with the package of the class before a relative one: "/a/b.png"
    // stays, and "b.png" of com.x.Game is "/com/x/b.png".
    public static String absoluteName(Class c, String name) {
        if (name.startsWith("/")) {
            return name;
        }
        String className = c.getName();
        int dot = className.lastIndexOf('.');
        if (dot < 0) {
            return "/".concat(name);
        }
        return "/".concat(className.substring(0, dot).replace('.', '/')).concat("/").concat(name);
    }

    // Names whose parts are all non-empty and neither "." nor "..".
    private static boolean isPlainName(String name) {
        int start = 0;
        while (true) {
            int end = name.indexOf('/', start);
            String part = end < 0 ? name.substring(start) : name.substring(start, end);
            if (part.length() == 0 || part.equals(".") || part.equals("..")) {
                return false;
            }
            if (end < 0) {
                return true;
            }
            start = end + 1;
        }
    }

    // Bisection over names in String order: the index, or -1.
    private static int find(String[] names, String name) {
        int low = 0;
        int high = names.length - 1;
        while (low <= high) {
            int mid = (low + high) >>> 1;
            int c = names[mid].compareTo(name);
            if (c == 0) {
                return mid;
            }
            if (c < 0) {
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        return -1;
    }

    // The field of MIDlet-<index + 1>: 0 the name, 1 the icon, 2 the class.
    private String midletField(int index, int field) {
        String value = getAttribute("MIDlet-".concat(Integer.toString(index + 1)));
        if (value == null) {
            throw new IndexOutOfBoundsException();
        }
        int start = 0;
        for (int i = 0; i < field; i++) {
            start = value.indexOf(',', start) + 1;
        }
        int end = field < 2 ? value.indexOf(',', start) : value.length();
        return value.substring(start, end).trim();
    }

    private static void appendReadable(StringBuffer out, String text) {
        int n = Math.min(text.length(), 32);
        for (int i = 0; i < n; i++) {
            char ch = text.charAt(i);
            boolean plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
            out.append(plain ? ch : '-');
        }
    }
}
