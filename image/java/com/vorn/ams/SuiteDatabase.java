package com.vorn.ams;

import com.vorn.file.NativeFile;

import java.io.IOException;
import java.io.UnsupportedEncodingException;
import java.util.Vector;

// The suite database under "File.basedir": the file "selector.utf" lists the installed suites, one
// storage folder name a line, in the order they were installed; each suite's folder keeps what was
// installed and what the suite stored:
//   suite.jar, suite.jad   the JAR and the JAD (when it came with one), as installed
//   suite.img              the suite's classes translated for this program (a suite image)
//   suite.txt              its attributes, one "name: value" a line (the JAD's in place of the
//                          manifest's), which the launcher shows without the suite's image; its
//                          MIDlet-Name and MIDlet-Vendor are the suite's identity, which a folder
//                          keeps for good: a lookup by name and vendor compares them exactly
//   icon-<n>.png           the icon of MIDlet-<n>; icon-0.png the suite's MIDlet-Icon
//   push.pending           written with the rest of an install or update, removed once the
//                          suite's push registrations (MIDlet-Push-<n>) are made: while it is
//                          there, the next start makes them (Installer.recoverPush)
//   *.rl0, *.rl1           its record stores (javax.microedition.rms), each a log in one of the
//                          two files, which an update keeps (*.rs0, *.rs1: an earlier build's)
// A new suite's folder is "suite-<n>", n one more than any number in use: a name no vendor can
// choose. (Databases of earlier builds named folders after the vendor and name; they stay as they
// are and are found by the identity in their suite.txt like any other.)
//
// Every change is one transaction that a kill, a full disk or a power cut at any point leaves
// either undone or done, and recover(), run before anything reads the database, finishes or undoes
// what a stopped run left (renames on this platform never replace a file, so each commit is a
// rename to a name that does not exist yet). A file's bytes are on the disk once it is flushed
// (every file here is flushed when written); its name lives in its folder and is on the disk once
// that folder is flushed (NativeFile.flushFolder). A kill leaves what was written in the page
// cache, a power cut only what was flushed, and a folder may keep some of its unflushed changes
// and not others. The steps, and what a power cut at each leaves:
//   the list   (the durable replace of NativeFile.replace, whose steps these are)
//              1. written whole to "selector.tmp": a cut leaves the old list (a selector.tmp is
//                 a list never committed and goes);
//              2. renamed "selector.new" and the folder flushed: committed. Before the flush
//                 returns a cut leaves either name; from then on the new list is the database's
//                 (read in place of selector.utf; the native start-up takes it for a database);
//              3. settling: selector.utf is deleted, selector.new renamed in its place, the folder
//                 flushed; a cut anywhere here leaves selector.new or selector.utf holding the new
//                 list, and recover() settles it again. A committed selector.new is settled before
//                 the next list is written: it is never deleted.
//   install    1. the new suite's files are written into a new, unlisted folder, and that folder
//                 and then the database's folder are flushed: all of it and its name are on the
//                 disk. A cut leaves an unlisted "suite-<n>" folder, which recover() deletes;
//              2. the list that names it is committed (above).
//   update     1. the new files (all that an install writes, and "files" naming them) are
//                 written into "update.tmp" in the suite's folder, which is flushed; a cut leaves
//                 update.tmp, which recover() deletes;
//              2. "update.tmp" is renamed "update" and the suite's folder flushed: committed.
//              3. rolling forward: the installed files that "files" does not name are deleted,
//                 each named one is moved in place (an installed file of its name deleted first:
//                 its replacement is on the disk in "update"), the suite's folder and then
//                 "update" are flushed (the moved names are on the disk before they leave
//                 "update"), and only then "update" goes. A cut leaves "update" with what is still
//                 to move, and recover() repeats the step.
//   remove     1. the folder is renamed "<folder>.removed" and the database's folder flushed:
//                 committed (the launcher no longer finds it). A cut before the flush returns
//                 leaves either name;
//              2. the list that forgets it is committed, and the folder deleted. A cut leaves a
//                 "*.removed" folder, which recover() deletes, or a list that names a folder no
//                 longer there, which recover() writes again.
// Every flush, rename and delete that a commit depends on is checked: a failure before the commit
// undoes what was done and fails the change with the reason (an IOException of one line), the
// database as it was; what follows a commit that reached the disk is finished by recover() when it
// fails. Nothing committed is deleted before what replaces it is on the disk.
final class SuiteDatabase {
    static final String LIST = "selector.utf";
    static final String JAR = "suite.jar";
    static final String JAD = "suite.jad";
    static final String IMAGE = "suite.img";
    static final String ATTRIBUTES = "suite.txt";
    private static final String PUSH_PENDING = "push.pending";

    private static final String LIST_NEW = "selector.new";
    private static final String LIST_TEMPORARY = "selector.tmp";
    // Where a list of an earlier build waited while it replaced selector.utf.
    private static final String LIST_EARLIER = "selector.utf.new";
    private static final String NUMBERED = "suite-";
    private static final String REMOVED = ".removed";
    private static final String UPDATE = "update/";
    private static final String UPDATE_TEMPORARY = "update.tmp/";
    private static final String UPDATE_FILES = "files";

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

    // The listed storage folders, in install order, as the list says (folders missing included).
    private static String[] listed() {
        String base = base();
        String text = readText(base.concat(LIST_NEW));
        if (text == null) {
            text = readText(base.concat(LIST));
        }
        if (text == null) {
            text = readText(base.concat(LIST_EARLIER));
        }
        Vector folders = new Vector();
        if (text != null) {
            int start = 0;
            while (start < text.length()) {
                int end = text.indexOf('\n', start);
                if (end < 0) {
                    end = text.length();
                }
                String name = text.substring(start, end).trim();
                if (name.length() > 0 && !folders.contains(name)) {
                    folders.addElement(name);
                }
                start = end + 1;
            }
        }
        String[] list = new String[folders.size()];
        folders.copyInto(list);
        return list;
    }

    // The installed suites' storage folders, in install order.
    static String[] installed() {
        String[] list = listed();
        Vector folders = new Vector();
        for (int i = 0; i < list.length; i++) {
            if (NativeFile.exists(folder(list[i]).concat(ATTRIBUTES)) == NativeFile.FILE) {
                folders.addElement(list[i]);
            }
        }
        String[] found = new String[folders.size()];
        folders.copyInto(found);
        return found;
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

    // The installed suite of exactly that name and vendor, or null.
    static Suite find(String name, String vendor) {
        Suite[] list = suites();
        for (int i = 0; i < list.length; i++) {
            if (name.equals(list[i].getName()) && vendor.equals(list[i].getVendor())) {
                return list[i];
            }
        }
        return null;
    }

    // Finishes or undoes what a run killed in the middle of a change left behind (see above).
    static synchronized void recover() {
        String base = base();
        if (NativeFile.exists(base) != NativeFile.DIRECTORY) {
            return;
        }
        if (NativeFile.exists(base.concat(LIST_NEW)) == NativeFile.FILE) {
            // When it cannot be settled now, selector.new stays the list, and the next start
            // settles it.
            NativeFile.settle(base.concat(LIST), base.concat(LIST_NEW));
        } else if (NativeFile.exists(base.concat(LIST)) != NativeFile.FILE
                && NativeFile.exists(base.concat(LIST_EARLIER)) == NativeFile.FILE) {
            NativeFile.rename(base.concat(LIST_EARLIER), base.concat(LIST));
            NativeFile.flushFolder(base);
        }
        NativeFile.delete(base.concat(LIST_TEMPORARY));
        String[] list = listed();
        String[] entries = entries(base);
        for (int i = 0; i < entries.length; i++) {
            String entry = entries[i];
            if (!entry.endsWith("/")) {
                continue;
            }
            String name = entry.substring(base.length(), entry.length() - 1);
            if (name.endsWith(REMOVED)) {
                // The rename that committed the remove is on the disk before what it names goes
                // (a killed run may not have flushed it).
                if (NativeFile.flushFolder(base)) {
                    deleteTree(entry);
                }
            } else if (isNumbered(name) && !contains(list, name)) {
                deleteTree(entry);
            } else if (contains(list, name)) {
                deleteTree(entry.concat(UPDATE_TEMPORARY));
                rollForward(entry);
            }
        }
        // A suite removed by a run killed before its list was written stays listed; the list
        // forgets it now.
        Vector kept = new Vector();
        for (int i = 0; i < list.length; i++) {
            if (NativeFile.exists(folder(list[i])) == NativeFile.DIRECTORY) {
                kept.addElement(list[i]);
            }
        }
        if (kept.size() < list.length) {
            String[] rest = new String[kept.size()];
            kept.copyInto(rest);
            try {
                writeList(rest);
            } catch (IOException e) {
                // the folders' absence keeps the launcher from listing them all the same
            }
        }
        // (What was only deleted here is deleted again should a power loss bring it back.)
    }

    // Puts a translated suite in place: its JAR, JAD (null for none) and image, which lie in the
    // pending-install folder, become the suite's; its attributes and icons are written. The
    // installed suite of the same name and vendor is updated (its record stores and other files
    // stay), unless the new one has a lower MIDlet-Version and downgrade is false; any other suite
    // is new and gets a folder of its own. Returns the suite's storage folder name.
    static synchronized String put(String[] attributes, byte[][] icons, String jar, String jad, String image,
                                   boolean downgrade) throws IOException {
        String name = attribute(attributes, "MIDlet-Name");
        String vendor = attribute(attributes, "MIDlet-Vendor");
        Suite installed = find(name, vendor);
        if (installed == null) {
            return putNew(attributes, icons, jar, jad, image);
        }
        String version = attribute(attributes, "MIDlet-Version");
        if (!downgrade && compareVersions(version, installed.getVersion()) < 0) {
            throw new IOException(new StringBuffer("version ").append(version).append(" is older than the installed ")
                    .append(installed.getVersion()).append(" (-downgrade installs it all the same)").toString());
        }
        String storage = installed.getStorageFolder();
        String folder = folder(storage);
        String staged = folder.concat(UPDATE_TEMPORARY);
        deleteTree(staged);
        try {
            if (!NativeFile.mkdir(staged)) {
                throw new IOException("cannot make the folder ".concat(staged));
            }
            String[] names = stage(staged, attributes, icons, jar, jad, image);
            StringBuffer files = new StringBuffer();
            for (int i = 0; i < names.length; i++) {
                files.append(names[i]).append('\n');
            }
            writeFile(staged.concat(UPDATE_FILES), utf8(files.toString()));
            flushFolder(staged);
            // Not committed unless its name is on the disk: the update goes back to its temporary
            // name, and then away.
            int moved = NativeFile.moveLasting(staged, folder.concat(UPDATE));
            if (moved == NativeFile.NOT_DONE) {
                throw new IOException("cannot put the update of ".concat(storage).concat(" in place"));
            }
            if (moved == NativeFile.TAKEN_BACK) {
                throw cannotFlush(folder);
            }
            if (moved == NativeFile.KEPT) {
                throw new IOException(new StringBuffer("cannot flush the folder ").append(folder)
                        .append(": the update is put in place at the next start").toString());
            }
        } catch (IOException e) {
            deleteTree(staged);
            throw e;
        }
        rollForward(folder);
        return storage;
    }

    // A suite of an identity not installed: a folder of a new number, listed once it holds
    // everything.
    private static String putNew(String[] attributes, byte[][] icons, String jar, String jad, String image)
            throws IOException {
        makeFolders(base());
        String[] list = listed();
        String storage = NUMBERED.concat(Integer.toString(largestNumber(list) + 1));
        String folder = folder(storage);
        try {
            if (!NativeFile.mkdir(folder)) {
                throw new IOException("cannot make the folder ".concat(folder));
            }
            stage(folder, attributes, icons, jar, jad, image);
            flushFolder(folder);
            flushFolder(base());
            String[] more = new String[list.length + 1];
            System.arraycopy(list, 0, more, 0, list.length);
            more[list.length] = storage;
            writeList(more);
        } catch (IOException e) {
            deleteTree(folder);
            throw e;
        }
        return storage;
    }

    // Writes what an install makes into the folder: the JAR, JAD and image moved there, the icons
    // and the attributes. The names of the files written.
    private static String[] stage(String folder, String[] attributes, byte[][] icons, String jar, String jad,
                                  String image) throws IOException {
        Vector names = new Vector();
        move(jar, folder.concat(JAR));
        names.addElement(JAR);
        if (jad != null) {
            move(jad, folder.concat(JAD));
            names.addElement(JAD);
        }
        move(image, folder.concat(IMAGE));
        names.addElement(IMAGE);
        for (int i = 0; i < icons.length; i++) {
            if (icons[i] != null) {
                String icon = "icon-".concat(Integer.toString(i)).concat(".png");
                writeFile(folder.concat(icon), icons[i]);
                names.addElement(icon);
            }
        }
        StringBuffer text = new StringBuffer();
        for (int i = 0; i + 1 < attributes.length; i += 2) {
            text.append(attributes[i]).append(": ").append(attributes[i + 1]).append('\n');
        }
        writeFile(folder.concat(ATTRIBUTES), utf8(text.toString()));
        names.addElement(ATTRIBUTES);
        writeFile(folder.concat(PUSH_PENDING), new byte[0]);
        names.addElement(PUSH_PENDING);
        String[] list = new String[names.size()];
        names.copyInto(list);
        return list;
    }

    // Moves a committed update of the suite's folder in place (nothing when there is none).
    private static void rollForward(String folder) {
        String update = folder.concat(UPDATE);
        if (NativeFile.exists(update) != NativeFile.DIRECTORY) {
            return;
        }
        String text = readText(update.concat(UPDATE_FILES));
        if (text == null) {
            // Written before the update was committed; without it nothing of the update is known.
            deleteTree(update);
            return;
        }
        Vector names = new Vector();
        for (int start = 0; start < text.length();) {
            int end = text.indexOf('\n', start);
            if (end < 0) {
                end = text.length();
            }
            if (end > start) {
                names.addElement(text.substring(start, end));
            }
            start = end + 1;
        }
        String[] entries = entries(folder);
        for (int i = 0; i < entries.length; i++) {
            String name = entries[i].substring(folder.length());
            if (isInstalledFile(name) && !names.contains(name)) {
                NativeFile.delete(entries[i]);
            }
        }
        for (int i = 0; i < names.size(); i++) {
            String name = (String) names.elementAt(i);
            if (NativeFile.exists(update.concat(name)) == NativeFile.FILE) {
                NativeFile.delete(folder.concat(name));
                NativeFile.rename(update.concat(name), folder.concat(name));
            }
        }
        // The files are in place on the disk before what named them goes; until they are, the
        // update stays for recover() to move again.
        if (NativeFile.flushFolder(folder) && NativeFile.flushFolder(update) && entries(update).length == 1) {
            deleteTree(update);
        }
    }

    // The files an install writes into a suite's folder (the suite's own files are the rest).
    private static boolean isInstalledFile(String name) {
        return name.equals(JAR) || name.equals(JAD) || name.equals(IMAGE) || name.equals(ATTRIBUTES)
                || name.equals(PUSH_PENDING) || (name.startsWith("icon-") && name.endsWith(".png"));
    }

    // Commits a new list (see above: the file port's replace, NativeFile.replace); IOException, the
    // list as it was, when it cannot be.
    private static void writeList(String[] folders) throws IOException {
        String base = base();
        StringBuffer lines = new StringBuffer();
        for (int i = 0; i < folders.length; i++) {
            lines.append(folders[i]).append('\n');
        }
        NativeFile.replace(base.concat(LIST), base.concat(LIST_NEW), base.concat(LIST_TEMPORARY),
                utf8(lines.toString()));
    }

    // Flushes a folder's entries before or after a commit; IOException when that fails, which
    // fails the change like a failed write.
    private static void flushFolder(String folder) throws IOException {
        if (!NativeFile.flushFolder(folder)) {
            throw cannotFlush(folder);
        }
    }

    private static IOException cannotFlush(String folder) {
        return new IOException("cannot flush the folder ".concat(folder));
    }

    private static boolean isNumbered(String name) {
        return numberOf(name) > 0;
    }

    // n of a folder "suite-<n>"; 0 for any other name.
    private static int numberOf(String name) {
        if (!name.startsWith(NUMBERED) || name.length() == NUMBERED.length() || name.length() > NUMBERED.length() + 9) {
            return 0;
        }
        int n = 0;
        for (int i = NUMBERED.length(); i < name.length(); i++) {
            char c = name.charAt(i);
            if (c < '0' || c > '9') {
                return 0;
            }
            n = n * 10 + (c - '0');
        }
        return n;
    }

    // The largest number of a listed folder or of a folder there (a removed suite's included).
    private static int largestNumber(String[] list) {
        int largest = 0;
        for (int i = 0; i < list.length; i++) {
            largest = Math.max(largest, numberOf(list[i]));
        }
        String base = base();
        String[] entries = entries(base);
        for (int i = 0; i < entries.length; i++) {
            String name = entries[i].substring(base.length());
            if (name.endsWith("/")) {
                name = name.substring(0, name.length() - 1);
            }
            if (name.endsWith(REMOVED)) {
                name = name.substring(0, name.length() - REMOVED.length());
            }
            largest = Math.max(largest, numberOf(name));
        }
        return largest;
    }

    private static boolean contains(String[] list, String name) {
        for (int i = 0; i < list.length; i++) {
            if (list[i].equals(name)) {
                return true;
            }
        }
        return false;
    }

    // MIDlet-Version order: numbers separated by '.', missing ones 0 ("1.2" is "1.2.0"); a part
    // that is no number counts as 0. Negative, 0 or positive as a is older, the same or newer.
    static int compareVersions(String a, String b) {
        int[] x = versionParts(a);
        int[] y = versionParts(b);
        for (int i = 0; i < x.length; i++) {
            if (x[i] != y[i]) {
                return x[i] < y[i] ? -1 : 1;
            }
        }
        return 0;
    }

    private static int[] versionParts(String version) {
        int[] parts = new int[3];
        if (version == null) {
            return parts;
        }
        int start = 0;
        for (int i = 0; i < parts.length && start <= version.length(); i++) {
            int end = version.indexOf('.', start);
            if (end < 0) {
                end = version.length();
            }
            try {
                parts[i] = Integer.parseInt(version.substring(start, end).trim());
            } catch (NumberFormatException e) {
                parts[i] = 0;
            }
            start = end + 1;
        }
        return parts;
    }

    // Makes the folder (a path ending with "/") and those above it that are missing, each on the
    // disk before it returns.
    static void makeFolders(String folder) throws IOException {
        if (!NativeFile.makeFolders(folder)) {
            throw new IOException("cannot make the folder ".concat(folder));
        }
    }

    // Takes a suite off the device: its folder goes with everything in it (its record stores and
    // files too), and the list forgets it. IOException, the suite still installed, when the remove
    // cannot be committed.
    static synchronized void remove(String storage) throws IOException {
        String base = base();
        String folder = base.concat(storage);
        String removed = folder.concat(REMOVED);
        deleteTree(removed.concat("/"));
        // Not known to be committed unless its name is on the disk: the suite is put back.
        int moved = NativeFile.moveLasting(folder, removed);
        if (moved == NativeFile.NOT_DONE) {
            throw new IOException("cannot remove ".concat(storage));
        }
        if (moved == NativeFile.TAKEN_BACK) {
            throw cannotFlush(base);
        }
        if (moved == NativeFile.KEPT) {
            throw new IOException(new StringBuffer("cannot flush the folder ").append(base)
                    .append(": the suite is removed at the next start").toString());
        }
        String[] list = listed();
        Vector rest = new Vector();
        for (int i = 0; i < list.length; i++) {
            if (!list[i].equals(storage)) {
                rest.addElement(list[i]);
            }
        }
        String[] kept = new String[rest.size()];
        rest.copyInto(kept);
        try {
            writeList(kept);
        } catch (IOException e) {
            // committed all the same: the list still names the folder, which is gone, and
            // recover() writes the list again
        }
        deleteTree(removed.concat("/"));
    }

    // Whether the suite's push registrations are still to be made (see push.pending above).
    static boolean pushPending(String storage) {
        return NativeFile.exists(folder(storage).concat(PUSH_PENDING)) == NativeFile.FILE;
    }

    // The suite's push registrations are made: push.pending goes, on the disk before it returns.
    static void pushMade(String storage) {
        NativeFile.deleteLasting(folder(storage).concat(PUSH_PENDING));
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

    // Writes a new file whole, on the disk before it returns (NativeFile.writeNew).
    static void writeFile(String path, byte[] bytes) throws IOException {
        NativeFile.writeNew(path, bytes);
    }

    // Moves a file to a name that is free (what was there goes first).
    static void move(String from, String to) throws IOException {
        NativeFile.delete(to);
        if (!NativeFile.rename(from, to)) {
            throw new IOException("cannot move ".concat(from).concat(" to ").concat(to));
        }
    }

    // The entries of a folder (a path ending with "/"): paths, a folder's ending with "/".
    static String[] entries(String folder) {
        Vector entries = new Vector();
        int[] listing = {0, -1};
        char[] out = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n = NativeFile.listNext(folder, listing, out); n > 0; n = NativeFile.listNext(folder, listing, out)) {
                entries.addElement(new String(out, 0, n));
            }
        } catch (IOException e) {
            // what was listed
        } finally {
            NativeFile.listClose(listing);
        }
        String[] list = new String[entries.size()];
        entries.copyInto(list);
        return list;
    }

    // Deletes a folder (a path ending with "/") with everything under it.
    static void deleteTree(String folder) {
        if (NativeFile.exists(folder) != NativeFile.DIRECTORY) {
            return;
        }
        String[] entries = entries(folder);
        for (int i = 0; i < entries.length; i++) {
            if (entries[i].endsWith("/")) {
                deleteTree(entries[i]);
            } else {
                NativeFile.delete(entries[i]);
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
