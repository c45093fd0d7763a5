package com.vorn.io.j2me.file;

import com.vorn.file.NativeFile;

import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.util.Enumeration;
import java.util.Vector;

import javax.microedition.io.Connection;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.file.ConnectionClosedException;
import javax.microedition.io.file.FileConnection;
import javax.microedition.io.file.IllegalModeException;

// A FileConnection: "file://" + host (none, or "localhost") + "/" + root name + path, the path
// escaped as URLs escape it (characters given plain are taken as they stand). The root maps the
// URL to a device path (Roots); "." and ".." never appear in a path, so a connection stays below
// its root. A target that ends with "/" is a directory.
//
// Each method that reads the file system needs the READ mode, each that changes it the WRITE mode
// (IllegalModeException otherwise), and every method but close and isOpen refuses a closed
// connection with ConnectionClosedException. One input and one output stream may be open at a
// time; they stay usable after the connection is closed, and delete, rename and truncate flush and
// close them first.
//
// What a MIDlet changed is on the disk, to survive a power cut, when the call that changed it
// returns (a kill keeps it sooner: what was written stays in the page cache). A file's bytes are on
// the disk once flushed, its name (and, on this platform, its attributes) once the folder that
// holds it is flushed. A call whose flush fails throws IOException and takes its change back
// first, so that what it changed is not there at the next start ("Cannot put the change of
// <path> on the disk"); when the taking back fails too, the message says what is left:
//   create, mkdir  the entry is made, then its folder flushed: a cut before the flush returns
//                  leaves the entry or not, an empty file or folder. Taken back: the entry goes;
//   write          an output stream writes through a small buffer; its flush() and close() write
//                  the rest and flush the file (FileOutput): a cut before leaves the file as it
//                  was, or with any part of what was written since the last flush. Taken back:
//                  what the buffer held (bytes written past it were in the file already);
//   truncate       the file is cut and flushed (NativeFile.cut): a cut before leaves it long or
//                  cut. Taken back: the part cut off is written back;
//   rename         the entry is renamed, then its folder flushed: a cut before leaves the old name
//                  or the new one (never neither). Taken back: the old name;
//   delete         a file is first renamed aside (a name of DELETED, which no connection reaches
//                  or lists) and the folder flushed, and only then the aside name deleted: a cut
//                  before the flush returns leaves the file or the aside name; after it the aside
//                  name or nothing. An aside name found later is a deletion that went through: it
//                  is deleted when its folder is next listed. Taken back: the old name. An empty
//                  folder is removed and its folder flushed; taken back: it is made again;
//   attributes     the folder's attribute file is replaced whole, then the folder flushed: a cut
//                  before leaves the old attributes or the new ones. Taken back: the old ones.
public class Protocol implements FileConnection {
    private static final String HEX = "0123456789ABCDEF";
    // ASCII characters that stand for themselves in an escaped path besides letters and digits.
    private static final String PATH_MARKS = "-_.!~*'()/:@&=+$,;";
    // The names a deleted file has between its rename aside and its deletion ("~vorn-deleted-7"):
    // no connection reaches them (IllegalArgumentException), makes them or lists them.
    private static final String DELETED = "~vorn-deleted-";

    private final int mode;
    private final String host;
    private String root;    // "Storage Card/"
    private String path;    // plain, from the root on: "Storage Card/dir/a.txt", "Storage Card/dir/"
    private String device;  // the device path: "/Storage Card/dir/a.txt"
    private boolean open = true;
    private FileInput input;
    private FileOutput output;

    private Protocol(int mode, String host) {
        this.mode = mode;
        this.host = host;
    }

    // Opens the part of a "file:" URL after the scheme: "///root/path" or "//localhost/root/path".
    public static Connection open(String rest, int mode) throws IOException {
        if (!rest.startsWith("//")) {
            throw new IllegalArgumentException("Malformed file URL: ".concat(rest));
        }
        int slash = rest.indexOf('/', 2);
        if (slash < 0) {
            throw new IllegalArgumentException("No path in ".concat(rest));
        }
        String host = rest.substring(2, slash);
        if (host.length() != 0 && !host.toLowerCase().equals("localhost")) {
            throw new IllegalArgumentException("Not a host of this device: ".concat(host));
        }
        Protocol c = new Protocol(mode, host);
        c.target(unescape(rest.substring(slash + 1)));
        return c;
    }

    // Makes the plain path (from the root on) the target: IllegalArgumentException for names that
    // are not file names here, ConnectionNotFoundException for a root the device does not have.
    private void target(String plain) throws IOException {
        Roots roots = Roots.get();
        String r = roots.rootOf(plain);
        if (r == null) {
            throw new ConnectionNotFoundException("No such root: ".concat(plain));
        }
        String below = plain.substring(r.length());
        int start = 0;
        for (int i = 0; i < below.length(); i++) {
            if (below.charAt(i) == '/') {
                checkName(below.substring(start, i));
                start = i + 1;
            }
        }
        if (start < below.length()) {
            checkName(below.substring(start));
        }
        String d = roots.devicePath(plain);
        root = r;
        path = plain;
        device = d;
    }

    // A name between two separators: not empty, neither "." nor "..", and a file name of the
    // platform; a ':' (which the platform takes after a drive letter) is no part of a name below a
    // root.
    private static void checkName(String name) {
        if (!isFileName(name)) {
            throw new IllegalArgumentException("Not a file name: ".concat(name));
        }
    }

    private static boolean isFileName(String name) {
        return name.length() != 0 && !name.equals(".") && !name.equals("..") && name.indexOf(':') < 0
                && !isDeletedName(name) && NativeFile.isValidName(name, 0);
    }

    private static boolean isDeletedName(String name) {
        return name.toLowerCase().startsWith(DELETED);
    }

    // ---- Names ----

    // The target's name ("a.txt", "dir/"); "" for a root, which is all path.
    public String getName() {
        checkOpen();
        if (isRoot()) {
            return "";
        }
        int end = isDirectoryPath() ? path.length() - 1 : path.length();
        return path.substring(path.lastIndexOf('/', end - 1) + 1);
    }

    // The path to the target's name: "/<root>/<directory>/", so that getPath() + getName() is the
    // target's whole path ("/Storage Card/" for the root itself).
    public String getPath() {
        checkOpen();
        return "/".concat(path.substring(0, path.length() - getName().length()));
    }

    public String getURL() {
        checkOpen();
        return new StringBuffer("file://").append(host).append('/').append(escape(path)).toString();
    }

    public boolean isOpen() {
        return open;
    }

    public void close() {
        open = false;
    }

    // ---- Reading the file system ----

    public boolean exists() {
        readable();
        return NativeFile.exists(device) != NativeFile.MISSING;
    }

    public boolean isDirectory() {
        readable();
        return NativeFile.exists(device) == NativeFile.DIRECTORY;
    }

    public boolean canRead() {
        readable();
        return NativeFile.exists(device) != NativeFile.MISSING && NativeFile.canRead(plainDevice());
    }

    public boolean canWrite() {
        readable();
        return NativeFile.exists(device) != NativeFile.MISSING && NativeFile.canWrite(plainDevice());
    }

    public boolean isHidden() {
        readable();
        return NativeFile.exists(device) != NativeFile.MISSING && NativeFile.isHidden(plainDevice());
    }

    // 0 when the target does not exist.
    public long lastModified() {
        readable();
        long t = NativeFile.exists(device) == NativeFile.MISSING ? -1 : NativeFile.lastModified(plainDevice());
        return t < 0 ? 0 : t;
    }

    // -1 when the file does not exist; IOException for a directory.
    public long fileSize() throws IOException {
        readable();
        int kind = NativeFile.exists(device);
        if (kind == NativeFile.DIRECTORY) {
            throw new IOException("Not a file: ".concat(path));
        }
        return kind == NativeFile.MISSING ? -1 : NativeFile.size(plainDevice());
    }

    // -1 when the directory does not exist; IOException for a file.
    public long directorySize(boolean includeSubDirs) throws IOException {
        readable();
        int kind = NativeFile.exists(device);
        if (kind == NativeFile.FILE) {
            throw new IOException("Not a directory: ".concat(path));
        }
        return kind == NativeFile.MISSING ? -1 : NativeFile.directorySize(plainDevice(), includeSubDirs);
    }

    // The sizes of the root's file system; -1 when it does not tell.
    public long totalSize() {
        readable();
        return NativeFile.totalSize(rootDevice());
    }

    public long availableSize() {
        readable();
        return NativeFile.availableSize(rootDevice());
    }

    // What the root's volume holds, whoever put it there; not the total less this suite's room,
    // which counts the other suites' part of a shared volume as used.
    public long usedSize() {
        readable();
        return NativeFile.usedSize(rootDevice());
    }

    public Enumeration list() throws IOException {
        return list("*", false);
    }

    // The names in the directory that match the filter ('*' any run of characters, letters
    // compared without case as the file system does), directories with a closing "/"; hidden ones
    // only with includeHidden.
    public Enumeration list(String filter, boolean includeHidden) throws IOException {
        if (filter == null) {
            throw new NullPointerException();
        }
        readable();
        if (filter.indexOf('/') >= 0 || !NativeFile.isValidName(filter, NativeFile.NAME_FILTER)) {
            throw new IllegalArgumentException("Not a filter: ".concat(filter));
        }
        if (NativeFile.exists(device) != NativeFile.DIRECTORY) {
            throw new IOException("Not a directory: ".concat(path));
        }
        String folder = device.endsWith("/") ? device : device.concat("/");
        Vector names = new Vector();
        Vector deleted = new Vector();
        int[] listing = {0, -1};
        char[] entry = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n; (n = NativeFile.listNext(folder, listing, entry)) > 0;) {
                String full = new String(entry, 0, n);
                boolean directory = full.endsWith("/");
                String name = full.substring(folder.length(), directory ? n - 1 : n);
                if (isDeletedName(name)) {
                    deleted.addElement(folder.concat(name));
                } else if (matches(filter.toLowerCase(), 0, name.toLowerCase(), 0)
                        && (includeHidden || !NativeFile.isHidden(folder.concat(name)))) {
                    names.addElement(directory ? name.concat("/") : name);
                }
            }
        } finally {
            NativeFile.listClose(listing);
        }
        // Deletions that went through (their aside names were on the disk) and stopped before
        // their aside name went: they end now.
        for (int i = 0; i < deleted.size(); i++) {
            NativeFile.delete((String) deleted.elementAt(i));
        }
        return names.elements();
    }

    // Whether name[n..] matches filter[f..], '*' standing for any run of characters.
    private static boolean matches(String filter, int f, String name, int n) {
        while (f < filter.length()) {
            char c = filter.charAt(f);
            if (c == '*') {
                while (f < filter.length() && filter.charAt(f) == '*') {
                    f++;
                }
                if (f == filter.length()) {
                    return true;
                }
                for (int k = n; k < name.length(); k++) {
                    if (matches(filter, f, name, k)) {
                        return true;
                    }
                }
                return false;
            }
            if (n >= name.length() || name.charAt(n) != c) {
                return false;
            }
            f++;
            n++;
        }
        return n == name.length();
    }

    // ---- Changing the file system ----

    // Makes the file, empty; IOException when it exists, for a directory URL, or when its
    // directory does not exist.
    public void create() throws IOException {
        writable();
        if (isDirectoryPath()) {
            throw new IOException("A directory is made with mkdir: ".concat(path));
        }
        if (NativeFile.exists(device) != NativeFile.MISSING) {
            throw new IOException("Exists: ".concat(path));
        }
        NativeFile f = new NativeFile(device);
        f.open(NativeFile.WRITE);
        f.close();
        if (!NativeFile.flushFolderOf(device)) {
            throw notOnDisk(undone(NativeFile.delete(device), device), "the empty file is there");
        }
    }

    // Makes the directory (its parent must exist); IOException when the target exists.
    public void mkdir() throws IOException {
        writable();
        if (NativeFile.exists(device) != NativeFile.MISSING) {
            throw new IOException("Exists: ".concat(path));
        }
        if (!NativeFile.mkdir(plainDevice())) {
            throw new IOException("Cannot make the directory ".concat(path));
        }
        if (!NativeFile.flushFolderOf(device)) {
            throw notOnDisk(undone(NativeFile.delete(plainDevice()), device), "the empty directory is there");
        }
        if (!isDirectoryPath()) {
            path = path.concat("/");
            device = device.concat("/");
        }
    }

    // Deletes the file or the empty directory; the connection stays open. A root is not deleted.
    public void delete() throws IOException {
        writable();
        closeStreams();
        if (isRoot()) {
            throw new IOException("A root is not deleted");
        }
        int kind = NativeFile.exists(device);
        if (kind == NativeFile.MISSING) {
            throw new IOException("Does not exist: ".concat(path));
        }
        String entry = plainDevice();
        if (kind == NativeFile.DIRECTORY) {
            // Empty (or it is not removed): nothing in it to keep, so taking the removal back is
            // making it again, with the attribute a connection can set.
            boolean hidden = NativeFile.isHidden(entry);
            if (!NativeFile.delete(entry)) {
                throw new IOException("Cannot delete ".concat(path));
            }
            if (!NativeFile.flushFolderOf(entry)) {
                boolean back = NativeFile.mkdir(entry) && (!hidden || NativeFile.setHidden(entry, true));
                throw notOnDisk(undone(back, entry), "the directory is gone");
            }
            return;
        }
        // A read-only file is not deleted (and could not be deleted under its aside name either).
        String aside = NativeFile.canWrite(entry) ? asideName(entry) : null;
        int moved = aside == null ? NativeFile.NOT_DONE : NativeFile.moveLasting(entry, aside);
        if (moved == NativeFile.NOT_DONE) {
            throw new IOException("Cannot delete ".concat(path));
        }
        if (moved != NativeFile.DONE) {
            throw notOnDisk(moved == NativeFile.TAKEN_BACK, "the file is gone");
        }
        // The deletion is on the disk (the aside name no connection reaches); should the name
        // itself not go now, the next listing of the folder deletes it.
        NativeFile.delete(aside);
    }

    // A free aside name in the folder of the entry (a device path), or null when none is found.
    private static String asideName(String entry) {
        String folder = NativeFile.folderOf(entry);
        for (int n = 1; n < 1000; n++) {
            String aside = folder.concat(DELETED).concat(Integer.toString(n));
            if (NativeFile.exists(aside) == NativeFile.MISSING) {
                return aside;
            }
        }
        return null;
    }

    // Renames the target in its directory; the connection then stands for the new name.
    // IllegalArgumentException for a name with a path; IOException for a name that is no file name
    // here (as for a target that is missing or a root, or a new name that exists).
    public void rename(String newName) throws IOException {
        if (newName == null) {
            throw new NullPointerException();
        }
        writable();
        boolean directory = isDirectoryPath();
        String name = directory && newName.endsWith("/") ? newName.substring(0, newName.length() - 1) : newName;
        if (name.indexOf('/') >= 0 || name.indexOf('\\') >= 0) {
            throw new IllegalArgumentException("A new name has no path: ".concat(newName));
        }
        if (!isFileName(name)) {
            throw new IOException("Not a file name: ".concat(newName));
        }
        if (isRoot()) {
            throw new IOException("A root is not renamed");
        }
        if (NativeFile.exists(device) == NativeFile.MISSING) {
            throw new IOException("Does not exist: ".concat(path));
        }
        closeStreams();
        String oldName = getName();
        String parent = path.substring(0, path.length() - oldName.length());
        String newPath = parent.concat(name).concat(directory ? "/" : "");
        String newDevice = Roots.get().devicePath(newPath);
        if (NativeFile.exists(newDevice) != NativeFile.MISSING) {
            throw new IOException("Exists: ".concat(newPath));
        }
        int moved = NativeFile.moveLasting(device, newDevice);
        if (moved == NativeFile.NOT_DONE) {
            throw new IOException("Cannot rename ".concat(path));
        }
        if (moved == NativeFile.KEPT) {
            // The connection follows the entry, under the name it stays at.
            path = newPath;
            device = newDevice;
        }
        if (moved != NativeFile.DONE) {
            throw notOnDisk(moved == NativeFile.TAKEN_BACK, "it is named ".concat(name));
        }
        path = newPath;
        device = newDevice;
    }

    // Cuts the file to byteOffset bytes (nothing when it is no longer); what the open output stream
    // holds is written first.
    public void truncate(long byteOffset) throws IOException {
        writable();
        if (byteOffset < 0) {
            throw new IllegalArgumentException("Negative length");
        }
        if (NativeFile.exists(device) != NativeFile.FILE) {
            throw new IOException("Not a file: ".concat(path));
        }
        if (output != null) {
            output.flush();
        }
        if (byteOffset >= NativeFile.size(device)) {
            return;
        }
        NativeFile f = new NativeFile(device);
        f.open(NativeFile.READ | NativeFile.WRITE);
        try {
            int cut = f.cut((int) byteOffset);
            if (cut != NativeFile.DONE) {
                throw cut == NativeFile.NOT_DONE ? new IOException("Cannot truncate ".concat(path))
                        : notOnDisk(cut == NativeFile.TAKEN_BACK, "the file is cut");
            }
        } finally {
            f.close();
        }
    }

    // Nothing to set: every file here is readable.
    public void setReadable(boolean readable) throws IOException {
        NativeFile.setReadable(mustExist(), readable);
    }

    public void setWritable(boolean writable) throws IOException {
        changeAttribute(false, writable);
    }

    public void setHidden(boolean hidden) throws IOException {
        changeAttribute(true, hidden);
    }

    // Sets the hidden or the writable attribute and puts it on the disk; when that fails it is set
    // back as it was.
    private void changeAttribute(boolean hidden, boolean value) throws IOException {
        String entry = mustExist();
        boolean was = hidden ? NativeFile.isHidden(entry) : NativeFile.canWrite(entry);
        if (!setAttribute(entry, hidden, value)) {
            throw new IOException("Cannot change the attribute of ".concat(path));
        }
        if (!NativeFile.flushFolderOf(entry)) {
            boolean back = setAttribute(entry, hidden, was);
            if (back) {
                NativeFile.flushFolderOf(entry);
            }
            throw notOnDisk(back, "the attribute is changed");
        }
    }

    private static boolean setAttribute(String entry, boolean hidden, boolean value) {
        return hidden ? NativeFile.setHidden(entry, value) : NativeFile.setWritable(entry, value);
    }

    private String mustExist() throws IOException {
        writable();
        if (NativeFile.exists(device) == NativeFile.MISSING) {
            throw new IOException("Does not exist: ".concat(path));
        }
        return plainDevice();
    }

    // Makes a name of the target directory (or ".." for the one above it, not above the root) the
    // target; IOException when the target is not an existing directory or the name does not exist.
    public void setFileConnection(String fileName) throws IOException {
        if (fileName == null) {
            throw new NullPointerException();
        }
        checkOpen();
        if (NativeFile.exists(device) != NativeFile.DIRECTORY) {
            throw new IOException("Not a directory: ".concat(path));
        }
        String folder = isDirectoryPath() ? path : path.concat("/");
        if (fileName.equals("..")) {
            if (isRoot()) {
                throw new IOException("No directory above the root");
            }
            target(folder.substring(0, folder.lastIndexOf('/', folder.length() - 2) + 1));
            return;
        }
        String name = fileName.endsWith("/") ? fileName.substring(0, fileName.length() - 1) : fileName;
        if (name.indexOf('/') >= 0) {
            throw new IllegalArgumentException("A name has no path: ".concat(fileName));
        }
        checkName(name);
        String next = folder.concat(name);
        int kind = NativeFile.exists(Roots.get().devicePath(next));
        if (kind == NativeFile.MISSING) {
            throw new IOException("Does not exist: ".concat(next));
        }
        target(kind == NativeFile.DIRECTORY ? next.concat("/") : next);
    }

    // ---- Streams ----

    public InputStream openInputStream() throws IOException {
        readable();
        if (input != null) {
            throw new IOException("An input stream is open");
        }
        NativeFile f = openFile(NativeFile.READ);
        input = new FileInput(this, f);
        return input;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        return openOutputStream(0);
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    // A stream that writes from byteOffset on (from the end when the file is shorter), over what
    // the file holds.
    public OutputStream openOutputStream(long byteOffset) throws IOException {
        writable();
        if (byteOffset < 0) {
            throw new IllegalArgumentException("Negative offset");
        }
        if (output != null) {
            throw new IOException("An output stream is open");
        }
        NativeFile f = openFile(NativeFile.READ | NativeFile.WRITE);
        int at = (int) Math.min(byteOffset, NativeFile.size(device));
        try {
            f.seek(at);
        } catch (IOException e) {
            f.close();
            throw e;
        }
        output = new FileOutput(this, f, at);
        return output;
    }

    private NativeFile openFile(int fileMode) throws IOException {
        if (NativeFile.exists(device) != NativeFile.FILE) {
            throw new IOException("Not a file: ".concat(path));
        }
        NativeFile f = new NativeFile(device);
        f.open(fileMode);
        return f;
    }

    void streamClosed(Object stream) {
        if (stream == input) {
            input = null;
        } else if (stream == output) {
            output = null;
        }
    }

    private void closeStreams() throws IOException {
        if (output != null) {
            output.close();
        }
        if (input != null) {
            input.close();
        }
    }

    // ---- Checks ----

    private void checkOpen() {
        if (!open) {
            throw new ConnectionClosedException("The file connection is closed");
        }
    }

    private void readable() {
        checkOpen();
        if ((mode & Connector.READ) == 0) {
            throw new IllegalModeException("The connection was opened for writing only");
        }
    }

    private void writable() {
        checkOpen();
        if ((mode & Connector.WRITE) == 0) {
            throw new IllegalModeException("The connection was opened for reading only");
        }
    }

    private boolean isDirectoryPath() {
        return path.endsWith("/");
    }

    private boolean isRoot() {
        return path.length() == root.length();
    }

    // The device path without a closing "/" (the file natives name a directory that way).
    private String plainDevice() {
        return withoutSlash(device);
    }

    private static String withoutSlash(String p) {
        return p.length() > 1 && p.endsWith("/") ? p.substring(0, p.length() - 1) : p;
    }

    private String rootDevice() {
        return Roots.get().devicePath(root);
    }

    // What a change that could not be put on the disk throws: taken back (`back`), it is not there
    // at the next start; otherwise the message says what is left.
    private IOException notOnDisk(boolean back, String left) {
        StringBuffer b = new StringBuffer("Cannot put the change of ").append(path).append(" on the disk");
        if (!back) {
            b.append(", nor take it back: ").append(left);
        }
        return new IOException(b.toString());
    }

    // Whether a change was taken back (`back`); its removal from the disk is tried too.
    private static boolean undone(boolean back, String entry) {
        if (back) {
            NativeFile.flushFolderOf(entry);
        }
        return back;
    }

    // ---- Escaped paths ----

    // The path of a file URL in its escaped form (RFC 2396: "%" and two hexadecimal digits for each
    // byte of a character's UTF-8 form that may not stand in a path) and in its plain form.

    // The plain text of an escaped path. Characters that should have been escaped but were not are
    // taken as they stand. IllegalArgumentException for a "%" not followed by two hexadecimal
    // digits, or escapes that are not UTF-8.
    static String unescape(String text) {
        if (text.indexOf('%') < 0) {
            return text;
        }
        StringBuffer plain = new StringBuffer(text.length());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < text.length();) {
            char c = text.charAt(i);
            if (c != '%') {
                plain.append(c);
                i++;
                continue;
            }
            bytes.reset();
            while (i < text.length() && text.charAt(i) == '%') {
                int high = i + 2 < text.length() ? Character.digit(text.charAt(i + 1), 16) : -1;
                int low = high >= 0 ? Character.digit(text.charAt(i + 2), 16) : -1;
                if (low < 0) {
                    throw new IllegalArgumentException("Bad escape in ".concat(text));
                }
                bytes.write(high << 4 | low);
                i += 3;
            }
            plain.append(utf8(bytes.toByteArray(), text));
        }
        return plain.toString();
    }

    // The escaped form of a plain path.
    static String escape(String plain) {
        byte[] b;
        try {
            b = plain.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
        StringBuffer escaped = new StringBuffer(b.length + 16);
        for (int i = 0; i < b.length; i++) {
            int v = b[i] & 0xFF;
            char c = (char) v;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || (v < 0x80 && PATH_MARKS.indexOf(c) >= 0)) {
                escaped.append(c);
            } else {
                escaped.append('%').append(HEX.charAt(v >> 4)).append(HEX.charAt(v & 0xF));
            }
        }
        return escaped.toString();
    }

    // Strict UTF-8: every sequence complete and in its shortest form, no surrogates.
    private static String utf8(byte[] b, String text) {
        StringBuffer s = new StringBuffer(b.length);
        for (int i = 0; i < b.length;) {
            int first = b[i] & 0xFF;
            int extra = first < 0x80 ? 0 : first >= 0xC2 && first < 0xE0 ? 1 : first >= 0xE0 && first < 0xF0 ? 2
                    : first >= 0xF0 && first < 0xF5 ? 3 : -1;
            if (extra < 0 || i + extra >= b.length) {
                throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
            }
            int value = extra == 0 ? first : first & (0x3F >> extra);
            for (int k = 1; k <= extra; k++) {
                int next = b[i + k] & 0xFF;
                if ((next & 0xC0) != 0x80) {
                    throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
                }
                value = value << 6 | (next & 0x3F);
            }
            int least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : extra == 3 ? 0x10000 : 0;
            if (value < least || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
                throw new IllegalArgumentException("Escapes are not UTF-8 in ".concat(text));
            }
            if (value >= 0x10000) {
                value -= 0x10000;
                s.append((char) (0xD800 + (value >> 10))).append((char) (0xDC00 + (value & 0x3FF)));
            } else {
                s.append((char) value);
            }
            i += 1 + extra;
        }
        return s.toString();
    }
}
