package com.vorn.ams;

import com.vorn.file.NativeFile;

import java.io.IOException;
import java.io.UnsupportedEncodingException;
import java.util.Vector;

// The suite database under "File.basedir": the file "selector.utf" lists the installed suites, one
// storage folder name a line, in the order they were installed; each suite's folder (named by
// Suite.storageFolder after its name and vendor) keeps what was installed and what the suite
// stored:
//   suite.jar, suite.jad   the JAR and the JAD (when it came with one), as installed
//   suite.img              the suite's classes translated for this program (a suite image)
//   suite.txt              its attributes, one "name: value" a line (the JAD's in place of the
//                          manifest's), which the launcher shows without the suite's image
//   icon-<n>.png           the icon of MIDlet-<n>; icon-0.png the suite's MIDlet-Icon
//   *.rs1, *.rs2 ...       its record stores (javax.microedition.rms), which an update keeps
// An install writes the new files beside the old ones and then puts them in place, so a suite is
// either the old one or the new one.
final class SuiteDatabase {
    static final String LIST = "selector.utf";
    static final String JAR = "suite.jar";
    static final String JAD = "suite.jad";
    static final String IMAGE = "suite.img";
    static final String ATTRIBUTES = "suite.txt";

    private SuiteDatabase() {
    }

    static String base() {
        String base = System.getProperty("File.basedir");
        if (base == null) {
            base = "/Windows/appdb/";
        }
        return base.endsWith("/") ? base : base.concat("/");
    }

    static String folder(String storageFolder) {
        return base().concat(storageFolder).concat("/");
    }

    // The installed suites' storage folders, in install order.
    static String[] installed() {
        String text = readText(base().concat(LIST));
        Vector folders = new Vector();
        if (text != null) {
            int start = 0;
            while (start < text.length()) {
                int end = text.indexOf('\n', start);
                if (end < 0) {
                    end = text.length();
                }
                String name = text.substring(start, end).trim();
                if (name.length() > 0 && !folders.contains(name)
                        && NativeFile.exists(folder(name).concat(ATTRIBUTES)) == NativeFile.FILE) {
                    folders.addElement(name);
                }
                start = end + 1;
            }
        }
        String[] list = new String[folders.size()];
        folders.copyInto(list);
        return list;
    }

    // The suite's place in the list, from 1; 0 when it is not installed.
    static int number(String storage) {
        String[] list = installed();
        for (int i = 0; i < list.length; i++) {
            if (list[i].equals(storage)) {
                return i + 1;
            }
        }
        return 0;
    }

    // The installed suites as the launcher shows them: their attributes, no classes or resources.
    static Suite[] suites() {
        String[] folders = installed();
        Vector found = new Vector();
        for (int i = 0; i < folders.length; i++) {
            String[] attributes = readAttributes(folder(folders[i]).concat(ATTRIBUTES));
            if (attributes != null) {
                found.addElement(Suite.installed(attributes, folders[i]));
            }
        }
        Suite[] list = new Suite[found.size()];
        found.copyInto(list);
        return list;
    }

    // The installed suite of that name and vendor, or null.
    static Suite find(String name, String vendor) {
        String folder = Suite.storageFolder(name, vendor);
        String[] attributes = readAttributes(folder(folder).concat(ATTRIBUTES));
        return attributes == null ? null : Suite.installed(attributes, folder);
    }

    // Puts a translated suite in place: its JAR, JAD (null for none) and image, which lie in the
    // pending-install folder, become the suite's; its attributes and icons are written; the list
    // names it. The suite's record stores and other files stay (an update keeps them). Returns
    // the suite's storage folder name.
    static String put(String[] attributes, byte[][] icons, String jar, String jad, String image) throws IOException {
        String name = attribute(attributes, "MIDlet-Name");
        String vendor = attribute(attributes, "MIDlet-Vendor");
        String storage = Suite.storageFolder(name, vendor);
        String folder = folder(storage);
        makeFolders(folder);
        replace(jar, folder.concat(JAR));
        if (jad != null) {
            replace(jad, folder.concat(JAD));
        } else {
            NativeFile.delete(folder.concat(JAD));
        }
        replace(image, folder.concat(IMAGE));
        for (int i = 0; i < icons.length; i++) {
            String icon = folder.concat("icon-").concat(Integer.toString(i)).concat(".png");
            if (icons[i] != null) {
                writeFile(icon, icons[i]);
            } else {
                NativeFile.delete(icon);
            }
        }
        StringBuffer text = new StringBuffer();
        for (int i = 0; i + 1 < attributes.length; i += 2) {
            text.append(attributes[i]).append(": ").append(attributes[i + 1]).append('\n');
        }
        writeFile(folder.concat(ATTRIBUTES), utf8(text.toString()));
        String[] list = installed();
        boolean listed = false;
        for (int i = 0; i < list.length; i++) {
            listed |= list[i].equals(storage);
        }
        if (!listed) {
            StringBuffer lines = new StringBuffer();
            for (int i = 0; i < list.length; i++) {
                lines.append(list[i]).append('\n');
            }
            lines.append(storage).append('\n');
            writeFile(base().concat(LIST), utf8(lines.toString()));
        }
        return storage;
    }

    // Makes the folder (a path ending with "/") and those above it that are missing.
    static void makeFolders(String folder) throws IOException {
        if (NativeFile.exists(folder) == NativeFile.DIRECTORY) {
            return;
        }
        int parent = folder.lastIndexOf('/', folder.length() - 2);
        if (parent > 0) {
            makeFolders(folder.substring(0, parent + 1));
        }
        if (!NativeFile.mkdir(folder)) {
            throw new IOException("cannot make the folder ".concat(folder));
        }
    }

    // Takes a suite off the device: the list forgets it and its folder goes with everything in it
    // (its record stores and files too).
    static void remove(String storage) throws IOException {
        String[] list = installed();
        StringBuffer lines = new StringBuffer();
        for (int i = 0; i < list.length; i++) {
            if (!list[i].equals(storage)) {
                lines.append(list[i]).append('\n');
            }
        }
        writeFile(base().concat(LIST), utf8(lines.toString()));
        deleteTree(folder(storage));
    }

    // The file of a MIDlet's icon (index 0: the suite's), or null when there is none.
    static String icon(String storage, int index) {
        String path = folder(storage).concat("icon-").concat(Integer.toString(index)).concat(".png");
        return NativeFile.exists(path) == NativeFile.FILE ? path : null;
    }

    static String attribute(String[] attributes, String name) {
        for (int i = 0; i + 1 < attributes.length; i += 2) {
            if (attributes[i].equals(name)) {
                return attributes[i + 1];
            }
        }
        return null;
    }

    // The attributes of a suite.txt: names and values in turn, or null when it cannot be read.
    static String[] readAttributes(String path) {
        String text = readText(path);
        if (text == null) {
            return null;
        }
        Vector pairs = new Vector();
        int start = 0;
        while (start < text.length()) {
            int end = text.indexOf('\n', start);
            if (end < 0) {
                end = text.length();
            }
            String line = text.substring(start, end);
            int colon = line.indexOf(':');
            if (colon > 0) {
                pairs.addElement(line.substring(0, colon));
                pairs.addElement(line.substring(colon + 1).trim());
            }
            start = end + 1;
        }
        String[] attributes = new String[pairs.size()];
        pairs.copyInto(attributes);
        return attributes;
    }

    // A file's bytes as UTF-8 text, or null when it cannot be read.
    static String readText(String path) {
        byte[] bytes = readFile(path);
        if (bytes == null) {
            return null;
        }
        try {
            return new String(bytes, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            return null;
        }
    }

    static byte[] readFile(String path) {
        int size = NativeFile.size(path);
        if (size < 0) {
            return null;
        }
        NativeFile file = new NativeFile(path);
        try {
            file.open(NativeFile.READ);
            byte[] bytes = new byte[size];
            int at = 0;
            while (at < size) {
                int n = file.read(bytes, at, size - at);
                if (n <= 0) {
                    return null;
                }
                at += n;
            }
            return bytes;
        } catch (IOException e) {
            return null;
        } finally {
            try {
                file.close();
            } catch (IOException e) {
                // nothing was written
            }
        }
    }

    // Writes the file whole: into a new file beside it, which then takes its place.
    static void writeFile(String path, byte[] bytes) throws IOException {
        String temporary = path.concat(".new");
        NativeFile.delete(temporary);
        NativeFile file = new NativeFile(temporary);
        file.open(NativeFile.WRITE);
        try {
            file.write(bytes, 0, bytes.length);
        } finally {
            file.close();
        }
        replace(temporary, path);
    }

    // Moves a file over another (which may be missing).
    static void replace(String from, String to) throws IOException {
        NativeFile.delete(to);
        if (!NativeFile.rename(from, to)) {
            throw new IOException("cannot move ".concat(from).concat(" to ").concat(to));
        }
    }

    // Deletes a folder (a path ending with "/") with everything under it.
    static void deleteTree(String folder) {
        if (NativeFile.exists(folder) != NativeFile.DIRECTORY) {
            return;
        }
        Vector entries = new Vector();
        int[] listing = {0, -1};
        char[] out = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n = NativeFile.listNext(folder, listing, out); n > 0; n = NativeFile.listNext(folder, listing, out)) {
                entries.addElement(new String(out, 0, n));
            }
        } catch (IOException e) {
            // what was listed is deleted
        } finally {
            NativeFile.listClose(listing);
        }
        for (int i = 0; i < entries.size(); i++) {
            String entry = (String) entries.elementAt(i);
            if (entry.endsWith("/")) {
                deleteTree(entry);
            } else {
                NativeFile.delete(entry);
            }
        }
        NativeFile.delete(folder);
    }

    static byte[] utf8(String text) {
        try {
            return text.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
    }
}
