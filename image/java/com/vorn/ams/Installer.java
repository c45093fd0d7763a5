package com.vorn.ams;

import com.vorn.file.NativeFile;
import com.vorn.io.j2me.socket.Deadlines;
import com.vorn.push.Push;

import java.io.IOException;
import java.io.InputStream;

import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

// Installs MIDlet suites into the suite database: from a JAD or a JAR named by an http: or https:
// URL (over the air: the JAD, then the JAR its MIDlet-Jar-URL names), a file: URL or path of the
// device, or a file of the host named on vorn's command line. The files are gathered in the
// pending-install folder ("Ams.pending-install-dir"), the suite is checked and translated there
// (a suite that fails is refused with the reason and changes nothing), and then put in place, with
// the push registrations of its MIDlet-Push-<n> attributes. Each download has deadlines (see
// CONNECT_TIMEOUT and the settings after it), and a refusal names the file or URL with the reason:
// timed out, refused, not found, cut short, no space left. What an install that never ended left in
// the pending-install folder goes at the next start (removeUnfinished).
final class Installer {
    // What a JAD and a JAR fetched over the air may weigh at most.
    static final int MAX_JAD_BYTES = 64 * 1024;
    static final int MAX_JAR_BYTES = 64 * 1024 * 1024;
    // HTTP redirections followed for one file.
    static final int MAX_REDIRECTIONS = 5;

    // The deadlines of a download, each settable in seconds by a property of that name (0: none):
    // connecting, waiting for the next byte, and the whole file, which may take DOWNLOAD_TIME and
    // one second more for every DOWNLOAD_RATE bytes that came (so that a slow link that keeps
    // moving completes, and a trickle ends).
    static final String CONNECT_TIMEOUT = "Ams.ota-connect-timeout";
    static final String READ_TIMEOUT = "Ams.ota-read-timeout";
    static final String DOWNLOAD_TIME = "Ams.ota-download-time";
    static final String DOWNLOAD_RATE = "Ams.ota-download-rate";
    static final int DEFAULT_CONNECT_SECONDS = 30;
    static final int DEFAULT_READ_SECONDS = 30;
    static final int DEFAULT_DOWNLOAD_SECONDS = 60;
    static final int DEFAULT_DOWNLOAD_RATE = 1024;

    // Whether an install may put a lower MIDlet-Version in place of the installed one (vorn's
    // -downgrade option).
    static boolean downgrade;

    private Installer() {
    }

    // The last URL the device's browser downloaded, or null.
    public static native String getBrowserDownloadUrl();

    // The suites on the storage cards and in the Temp folder: their paths from the device's root
    // with '/' between names, each followed by ';'; "" when there are none.
    public static native String findInstallables();

    // Installs the suite that the URL (or device path) names; the suite as installed. IOException
    // with the reason when it cannot be installed.
    static synchronized Suite install(String url) throws IOException {
        Staging staging = new Staging();
        try {
            if (isHttp(url)) {
                staging.fetch(url);
            } else {
                staging.copy(devicePath(url), url, false);
            }
            return staging.install();
        } finally {
            staging.clean();
        }
    }

    // The test runner's install: the suite the server answers the URL with, a JAD or a JAR whatever
    // the URL's name (a test server hands out the next suite at one fixed URL); null when the
    // server has nothing more (404 Not Found, 204 No Content or an empty body). NotAsked when the
    // device cannot take an install, so that nothing was asked; NoAnswer when the URL gave no
    // answer at all; Refused with the reason when the answer cannot be installed.
    static synchronized Suite installNext(String url) throws IOException {
        Staging staging;
        try {
            staging = new Staging();
        } catch (IOException e) {
            throw new NotAsked(e.getMessage());
        }
        try {
            Suite suite = staging.fetchAny(url) ? staging.install() : null;
            forgetRefused();
            return suite;
        } catch (IOException e) {
            if (!staging.answered) {
                throw new NoAnswer(e.getMessage());
            }
            String why = String.valueOf(e.getMessage());
            throw new Refused(why, staging.takenFor, staging.refusedAgain(why));
        } finally {
            staging.clean();
        }
    }

    // A test runner's suite that cannot be installed: why, what the answer was taken for ("a
    // JAR", "a JAD"; null when it was no suite, an HTTP error or what is neither), and whether it
    // is the suite refused just before, the same bytes refused for the same reason.
    static final class Refused extends IOException {
        final String takenFor;
        final boolean again;

        Refused(String why, String takenFor, boolean again) {
            super(why);
            this.takenFor = takenFor;
            this.again = again;
        }
    }

    // Why the suite refused last was refused, in this VM run, with its files kept in the
    // pending-install folder (REFUSED_JAD, REFUSED_JAR) to tell it when it comes again; null when
    // the last answer was no refusal.
    private static String lastRefusal;

    // Forgets the suite refused last, with its files: the refusals in a row have ended.
    static void forgetRefused() {
        lastRefusal = null;
        String pending = pendingFolder();
        NativeFile.delete(pending.concat(REFUSED_JAD));
        NativeFile.delete(pending.concat(REFUSED_JAR));
    }

    // A request that got no HTTP answer: the server could not be reached (no such host, the
    // connection refused or not made in time), or it took the request and answered nothing.
    static final class NoAnswer extends IOException {
        NoAnswer(String why) {
            super(why);
        }
    }

    // The device cannot take an install (its pending-install folder cannot be made): nothing was
    // asked of the server.
    static final class NotAsked extends IOException {
        NotAsked(String why) {
            super(why);
        }
    }

    // Installs the suite whose JAD or JAR is a file of the host (from the command line).
    static synchronized Suite installHostFile(String path) throws IOException {
        Staging staging = new Staging();
        try {
            staging.copy(path, path, true);
            return staging.install();
        } finally {
            staging.clean();
        }
    }

    // Why what the user gave (a path or URL, as typed) cannot be installed: the exception's reason,
    // without the name in front when it begins with it.
    static String reason(String source, Exception e) {
        String why = e.getMessage() != null ? e.getMessage() : e.toString();
        String named = source.concat(": ");
        return why.startsWith(named) ? why.substring(named.length()) : why;
    }

    // The refusal's line: what the user gave and the reason, the name said once.
    static String refusal(String source, Exception e) {
        return source.concat(": ").concat(reason(source, e));
    }

    // Makes an installed suite's image again from its JAR and JAD (a new build of the program
    // cannot place the image made by an earlier one). The new image (written and flushed by the
    // translation) is on the disk under its own name before the old one goes, and under the
    // image's name before this returns; a cut between leaves no image, which the next launch
    // makes again. IOException with the reason when that cannot be done.
    static void retranslate(String storage) throws IOException {
        String folder = SuiteDatabase.folder(storage);
        String jad = folder.concat(SuiteDatabase.JAD);
        String image = folder.concat("suite.img.new");
        String jar = folder.concat(SuiteDatabase.JAR);
        boolean hasJad = NativeFile.exists(jad) == NativeFile.FILE;
        AmsNatives.translate(jar, hasJad ? jad : null, image, jar, hasJad ? jad : null);
        if (!NativeFile.flushFolder(folder)) {
            NativeFile.delete(image);
            throw new IOException("cannot flush the folder ".concat(folder));
        }
        SuiteDatabase.move(image, folder.concat(SuiteDatabase.IMAGE));
        if (!NativeFile.flushFolder(folder)) {
            throw new IOException("cannot flush the folder ".concat(folder));
        }
    }

    // Takes an installed suite off the device, then its push registrations (those of a suite no
    // longer installed go at the next start when a stop comes between: recoverPush).
    static void remove(Suite s) throws IOException {
        SuiteDatabase.remove(s.getStorageFolder());
        removePush(Manager.pushSuiteId(s));
    }

    private static void removePush(String id) {
        Push.markSuite(id, 1);
        Push.applyMarks(id, 1, 0);
    }

    // At start, after the suite database's recovery: the push registry follows the installed
    // suites. Registrations of a suite that is not installed go (a remove stopped between its
    // commit and its registrations); a suite installed or updated by a run stopped before it made
    // its registrations gets them now.
    static void recoverPush() {
        String[] installed = SuiteDatabase.installed();
        int count = Push.listEntries(null);
        int[] entries = new int[count];
        count = Math.min(count, Push.listEntries(entries));
        java.util.Vector gone = new java.util.Vector();
        for (int i = 0; i < count; i++) {
            String id = Push.getEntryField(entries[i], 3);
            boolean listed = false;
            for (int j = 0; j < installed.length && !listed; j++) {
                listed = installed[j].equals(id);
            }
            if (!listed && id != null && !gone.contains(id)) {
                gone.addElement(id);
            }
        }
        for (int i = 0; i < gone.size(); i++) {
            removePush((String) gone.elementAt(i));
        }
        Suite[] suites = SuiteDatabase.suites();
        for (int i = 0; i < suites.length; i++) {
            if (SuiteDatabase.pushPending(suites[i].getStorageFolder()) && registerPush(suites[i])) {
                SuiteDatabase.pushMade(suites[i].getStorageFolder());
            }
        }
    }

    // The suites of a folder of the device (a JAD, or a JAR with no JAD beside it), as device paths.
    static String[] suitesIn(String folder) {
        if (!folder.endsWith("/")) {
            folder = folder.concat("/");
        }
        java.util.Vector jads = new java.util.Vector();
        java.util.Vector jars = new java.util.Vector();
        int[] listing = {0, -1};
        char[] out = new char[NativeFile.LIST_ENTRY_UNITS];
        try {
            for (int n = NativeFile.listNext(folder, listing, out); n > 0; n = NativeFile.listNext(folder, listing, out)) {
                String entry = new String(out, 0, n);
                if (isJad(entry)) {
                    jads.addElement(entry);
                } else if (Manager.isSuiteUrl(entry) && !entry.endsWith("/")) {
                    jars.addElement(entry);
                }
            }
        } catch (IOException e) {
            // what was listed is offered
        } finally {
            NativeFile.listClose(listing);
        }
        for (int i = 0; i < jads.size(); i++) {
            String jad = (String) jads.elementAt(i);
            jars.removeElement(jad.substring(0, jad.length() - 4).concat(".jar"));
        }
        String[] found = new String[jads.size() + jars.size()];
        jads.copyInto(found);
        for (int i = 0; i < jars.size(); i++) {
            found[jads.size() + i] = (String) jars.elementAt(i);
        }
        return found;
    }

    // What the launcher offers to install: the suites on the storage cards and in the Temp folder
    // (as the platform finds them) and in the local-install folder.
    static String[] installables() {
        java.util.Vector found = new java.util.Vector();
        String files = findInstallables();
        for (int start = 0; start < files.length();) {
            int end = files.indexOf(';', start);
            if (end < 0) {
                end = files.length();
            }
            if (end > start) {
                String path = files.substring(start, end);
                found.addElement(path.startsWith("/") ? path : "/".concat(path));
            }
            start = end + 1;
        }
        String local = System.getProperty("Ams.local-install-dir");
        if (local != null && NativeFile.exists(local) == NativeFile.DIRECTORY) {
            String[] more = suitesIn(local);
            for (int i = 0; i < more.length; i++) {
                found.addElement(more[i]);
            }
        }
        String[] list = new String[found.size()];
        found.copyInto(list);
        return list;
    }

    static boolean isHttp(String url) {
        String lower = url.toLowerCase();
        return lower.startsWith("http://") || lower.startsWith("https://");
    }

    static boolean isJad(String url) {
        return named(url, ".jad");
    }

    // Whether the path of a URL (before its query) ends with that extension (".jad"), in any case.
    static boolean named(String url, String extension) {
        int end = url.length();
        int query = url.indexOf('?');
        if (query >= 0) {
            end = query;
        }
        int start = end - extension.length();
        return start >= 0 && url.substring(start, end).toLowerCase().equals(extension);
    }

    // The Content-Type of a JAD (MIDP's over-the-air provisioning).
    static final String JAD_TYPE = "text/vnd.sun.j2me.app-descriptor";

    // The device path of a file: URL (its %XX escapes decoded), or the path itself ("/" before a
    // path from the device's root added).
    static String devicePath(String url) throws IOException {
        if (url.toLowerCase().startsWith("file:")) {
            String path = url.substring(5);
            if (path.startsWith("///")) {
                path = path.substring(2);
            } else if (path.startsWith("//")) {
                throw new IOException("the file: URL ".concat(url).concat(" names another host"));
            }
            return percentDecoded(path);
        }
        if (url.indexOf("://") >= 0) {
            throw new IOException(url.concat(" is neither an http, https nor a file URL"));
        }
        return url.startsWith("/") ? url : "/".concat(url);
    }

    static String percentDecoded(String s) throws IOException {
        if (s.indexOf('%') < 0) {
            return s;
        }
        byte[] bytes = new byte[s.length()];
        int n = 0;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '%') {
                int high = i + 2 < s.length() ? Character.digit(s.charAt(i + 1), 16) : -1;
                int low = i + 2 < s.length() ? Character.digit(s.charAt(i + 2), 16) : -1;
                if (high < 0 || low < 0) {
                    throw new IOException("a bad %-escape in ".concat(s));
                }
                bytes[n++] = (byte) (high << 4 | low);
                i += 2;
            } else if (c < 0x80) {
                bytes[n++] = (byte) c;
            } else {
                // Characters beyond ASCII stand for themselves (as their UTF-8).
                byte[] utf8 = SuiteDatabase.utf8(String.valueOf(c));
                if (n + utf8.length > bytes.length) {
                    byte[] grown = new byte[bytes.length + s.length() * 3];
                    System.arraycopy(bytes, 0, grown, 0, n);
                    bytes = grown;
                }
                System.arraycopy(utf8, 0, bytes, n, utf8.length);
                n += utf8.length;
            }
        }
        return new String(bytes, 0, n, "UTF-8");
    }

    // The JAR's URL from a JAD's MIDlet-Jar-URL, which names the JAR's file beside the JAD or an
    // http or https URL (the translator's rule, AmsNatives.jarOfJad: IOException with the reason
    // for anything else): the URL as it is; for a JAD fetched over the air, the file's name
    // against the JAD's URL; for a JAD that is a file, the name of the file beside it.
    static String jarUrl(String jadUrl, String value) throws IOException {
        String[] jar = AmsNatives.jarOfJad(value, jadUrl);
        if (jar[0].length() > 0) {
            return jar[0];
        }
        return isHttp(jadUrl) ? resolve(jadUrl, value.startsWith("./") ? value.substring(2) : value) : jar[1];
    }

    // A redirection's Location against the URL it answered: an http or https URL as it is, a path
    // against the URL's host, anything else against its folder.
    static String resolve(String url, String location) throws IOException {
        if (isHttp(location)) {
            return location;
        }
        if (location.indexOf("://") >= 0) {
            throw new IOException(url.concat(" redirects to ").concat(location).concat(", no http or https URL"));
        }
        int slash = url.indexOf('/', url.indexOf("://") + 3);
        if (location.startsWith("/")) {
            return (slash < 0 ? url : url.substring(0, slash)).concat(location);
        }
        int query = url.indexOf('?');
        String path = query < 0 ? url : url.substring(0, query);
        return path.substring(0, path.lastIndexOf('/') + 1).concat(location);
    }

    // The files of an install in the pending-install folder, and those of the suite the test
    // runner refused last.
    static final String PENDING_JAD = "install.jad";
    static final String PENDING_JAR = "install.jar";
    static final String PENDING_IMAGE = "install.img";
    static final String REFUSED_JAD = "refused.jad";
    static final String REFUSED_JAR = "refused.jar";

    static String pendingFolder() {
        String pending = System.getProperty("Ams.pending-install-dir");
        if (pending == null) {
            pending = "/Windows/PendingInstall/";
        }
        return pending.endsWith("/") ? pending : pending.concat("/");
    }

    // Removes what an install that never ended (vorn was killed, or the device turned off, while
    // it downloaded or checked the suite) left in the pending-install folder; run at the start,
    // when no install is under way.
    static void removeUnfinished() {
        String pending = pendingFolder();
        String[] files = {PENDING_JAD, PENDING_JAR, PENDING_IMAGE, REFUSED_JAD, REFUSED_JAR};
        for (int i = 0; i < files.length; i++) {
            String path = pending.concat(files[i]);
            if (NativeFile.exists(path) == NativeFile.FILE) {
                NativeFile.delete(path);
            }
        }
    }

    // The files of one install, gathered in the pending-install folder.
    private static final class Staging {
        private final String folder;
        private final String jad;
        private final String jar;
        private final String image;
        private boolean hasJad;
        // The JAD and JAR as the user knows them (the path or URL given, the JAR the JAD names),
        // for the reasons of a refusal: the files here are copies.
        private String jadName;
        private String jarName;
        // The JAR's size as the JAD gives it, or -1 when that is no number.
        private long jarSize = -1;

        // The URL being fetched (after the redirections so far), for the reasons of a failure.
        private String fetching;
        // The Content-Type of the last download (null: none given, or the file was copied).
        private String contentType;
        // Whether a server answered a request of this install with an HTTP status.
        boolean answered;
        // What the test runner's answer was taken for: "a JAR", "a JAD", or null before that was
        // known (fetchAny).
        String takenFor;
        // Whether the answer was no ZIP archive and longer than a JAD may be.
        private boolean tooLongForJad;

        Staging() throws IOException {
            String pending = pendingFolder();
            SuiteDatabase.makeFolders(pending);
            folder = pending;
            jad = pending.concat(PENDING_JAD);
            jar = pending.concat(PENDING_JAR);
            image = pending.concat(PENDING_IMAGE);
            clean();
        }

        // A JAD or JAR that is a file (of the device, or of the host when named on vorn's command
        // line) at `path`, which the user named `name`; for a JAD the JAR beside it or over the air.
        void copy(String path, String name, boolean host) throws IOException {
            if (!isJad(path)) {
                jarName = name;
                copyFile(path, jar, name, host);
                refuseWebPage(jar, name, "JAR");
                return;
            }
            jadName = name;
            copyFile(path, jad, name, host);
            hasJad = true;
            refuseWebPage(jad, name, "JAD");
            String url = jarOfJad(name);
            if (isHttp(url)) {
                fetchJar(url);
                return;
            }
            jarName = beside(name, url);
            copyFile(beside(path, url), jar, jarName, host);
            refuseWebPage(jar, jarName, "JAR");
        }

        // Over the air: the JAD and then the JAR it names, or a JAR alone.
        void fetch(String url) throws IOException {
            if (!isJad(url)) {
                jarName = url;
                download(url, jar, MAX_JAR_BYTES, false, -1);
                refuseWebPage(jar, url, "JAR");
                return;
            }
            jadName = url;
            download(url, jad, MAX_JAD_BYTES, false, -1);
            hasJad = true;
            refuseWebPage(jad, url, "JAD");
            fetchJar(jarOfJad(url));
        }

        // Whatever the URL answers with, whatever the server calls it: a JAR, known by the ZIP
        // signature it starts with, or a JAD of at most MAX_JAD_BYTES, known by its text, and then
        // the JAR it names; false when the server has nothing more. An answer that is neither is
        // refused as what the server calls it (its Content-Type, else the name of the URL it came
        // from): a JAR served as one is "not a JAR (no ZIP archive)", as a file would be; anything
        // else is refused for what makes it no JAD.
        boolean fetchAny(String url) throws IOException {
            jarName = url;
            try {
                if (!download(url, jar, MAX_JAR_BYTES, true, -1)) {
                    return false;
                }
            } catch (IOException e) {
                if (tooLongForJad && servedAsJar()) {
                    throw notJar();
                }
                throw e;
            }
            if (startsAsZip(jar)) {
                takenFor = "a JAR";
                return true;
            }
            SuiteDatabase.move(jar, jad);
            jadName = url;
            boolean jadText = true;
            try {
                AmsNatives.readJad(jad, jadName);
            } catch (IOException e) {
                jadText = false;
            }
            if (!jadText && servedAsJar()) {
                refuseWebPage(jad, fetching, "JAR");
                throw notJar();
            }
            takenFor = "a JAD";
            hasJad = true;
            refuseWebPage(jad, url, "JAD");
            fetchJar(jarOfJad(url));
            return true;
        }

        // The refusal of an answer that the server calls a JAR and that is no ZIP archive.
        private IOException notJar() {
            takenFor = "a JAR";
            return new IOException(fetching.concat(": not a JAR (no ZIP archive)"));
        }

        // Whether the server calls its answer a JAR: by its Content-Type, or, when that names
        // neither a JAR nor a JAD, by the name of the URL that answered.
        private boolean servedAsJar() {
            String type = contentType == null ? "" : contentType.toLowerCase();
            int parameters = type.indexOf(';');
            type = (parameters >= 0 ? type.substring(0, parameters) : type).trim();
            if (type.equals("application/java-archive") || type.equals("application/x-java-archive")) {
                return true;
            }
            return !type.equals(JAD_TYPE) && named(fetching, ".jar");
        }

        // Whether the files of this refused install and its reason are those of the suite
        // refused before it; keeps them as the last refused suite's (when they cannot be kept, the
        // next refusal counts as a new suite).
        boolean refusedAgain(String reason) {
            String keptJad = folder.concat(REFUSED_JAD);
            String keptJar = folder.concat(REFUSED_JAR);
            boolean same = reason.equals(lastRefusal) && sameOrBothMissing(jad, keptJad) && sameOrBothMissing(jar, keptJar);
            forgetRefused();
            if ((!isFile(jad) || NativeFile.rename(jad, keptJad)) && (!isFile(jar) || NativeFile.rename(jar, keptJar))) {
                lastRefusal = reason;
            }
            return same;
        }

        private static boolean isFile(String path) {
            return NativeFile.exists(path) == NativeFile.FILE;
        }

        private static boolean sameOrBothMissing(String a, String b) {
            return isFile(a) == isFile(b) && (!isFile(a) || sameFiles(a, b));
        }

        // The JAR the JAD names: its MIDlet-Jar-URL, against `jadUrl` (the JAD's URL, or its name
        // when it is a file); its MIDlet-Jar-Size is kept for the download. A JAD without either
        // is refused before the JAR is fetched.
        private String jarOfJad(String jadUrl) throws IOException {
            String url = jarUrl(jadUrl, jadAttribute("MIDlet-Jar-URL", "the JAR's name beside the JAD, or its http URL"));
            jarSize = decimal(jadAttribute("MIDlet-Jar-Size", "the JAR's size in bytes"));
            return url;
        }

        // The JAR a JAD names by its URL, of the size the JAD gives.
        private void fetchJar(String url) throws IOException {
            jarName = url;
            download(url, jar, MAX_JAR_BYTES, false, jarSize);
            refuseWebPage(jar, url, "JAR");
        }

        // A decimal number of at most 18 digits (spaces around it allowed), or -1 for anything
        // else (the check of the suite refuses such a MIDlet-Jar-Size).
        private static long decimal(String value) {
            value = value.trim();
            if (value.length() == 0 || value.length() > 18) {
                return -1;
            }
            long n = 0;
            for (int i = 0; i < value.length(); i++) {
                char c = value.charAt(i);
                if (c < '0' || c > '9') {
                    return -1;
                }
                n = n * 10 + (c - '0');
            }
            return n;
        }

        // The file `file` in the folder of the path or URL `beside` (up to its last '/', or '\'
        // in a path of the host).
        private static String beside(String beside, String file) {
            int slash = Math.max(beside.lastIndexOf('/'), beside.lastIndexOf('\\'));
            return beside.substring(0, slash + 1).concat(file);
        }

        private static boolean startsAsZip(String path) throws IOException {
            byte[] head = new byte[4];
            return readHead(path, head) == 4 && isZip(head);
        }

        private static boolean isZip(byte[] head) {
            return head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
        }

        // The first bytes of a file into `head`: how many there were.
        private static int readHead(String path, byte[] head) throws IOException {
            NativeFile in = new NativeFile(path);
            in.open(NativeFile.READ);
            try {
                int n = 0;
                while (n < head.length) {
                    int got = in.read(head, n, head.length - n);
                    if (got <= 0) {
                        break;
                    }
                    n += got;
                }
                return n;
            } finally {
                in.close();
            }
        }

        // A web page where a JAD or JAR was expected (a server's error or login page, a page that
        // links to the download) is refused as such: its content type and its first line say what
        // it is. A JAD is one when it begins with markup, which no JAD does; a JAR also when the
        // server calls it HTML and it is no ZIP archive.
        private void refuseWebPage(String file, String name, String kind) throws IOException {
            byte[] head = new byte[256];
            int n = readHead(file, head);
            boolean jar = kind.equals("JAR");
            if (jar && n >= 4 && isZip(head)) {
                return;
            }
            int start = n >= 3 && (head[0] & 0xff) == 0xef && (head[1] & 0xff) == 0xbb && (head[2] & 0xff) == 0xbf ? 3 : 0;
            while (start < n && (head[start] == ' ' || head[start] == '\t' || head[start] == '\r' || head[start] == '\n')) {
                start++;
            }
            boolean markup = start < n && head[start] == '<';
            boolean typedHtml = contentType != null && contentType.toLowerCase().indexOf("html") >= 0;
            if (!markup && !(jar && typedHtml)) {
                return;
            }
            StringBuffer why = new StringBuffer(name).append(": a web page");
            if (contentType != null) {
                why.append(" (").append(contentType).append(')');
            }
            why.append(", not a ").append(kind).append(": \"").append(firstLine(head, start, n)).append('"');
            throw new IOException(why.toString());
        }

        // The line that begins at `start` as UTF-8, cut to 80 characters, with control characters
        // shown as '?'.
        private static String firstLine(byte[] bytes, int start, int end) throws IOException {
            int stop = start;
            while (stop < end && bytes[stop] != '\n' && bytes[stop] != '\r') {
                stop++;
            }
            String line = new String(bytes, start, stop - start, "UTF-8");
            boolean cut = line.length() > 80;
            char[] shown = line.substring(0, cut ? 80 : line.length()).toCharArray();
            for (int i = 0; i < shown.length; i++) {
                if (shown[i] < ' ' || shown[i] == 0x7f) {
                    shown[i] = '?';
                }
            }
            return cut ? new String(shown).concat("...") : new String(shown);
        }

        // A JAD attribute that must be there: its value, else IOException naming the JAD and what
        // the attribute gives.
        private String jadAttribute(String name, String meaning) throws IOException {
            String value = SuiteDatabase.attribute(AmsNatives.readJad(jad, jadName), name);
            if (value == null || value.length() == 0) {
                throw new IOException(new StringBuffer(jadName).append(": no ").append(name).append(" attribute (")
                        .append(meaning).append(')').toString());
            }
            return value;
        }

        Suite install() throws IOException {
            Suite same = installedCopy();
            if (same != null) {
                Manager.say(new StringBuffer("vorn: ").append(same.getName()).append(' ')
                        .append(same.getVersion()).append(" is installed already").toString());
                return same;
            }
            Object[] built = AmsNatives.translate(jar, hasJad ? jad : null, image, jarName, hasJad ? jadName : null);
            String[] attributes = (String[]) built[0];
            byte[][] icons = (byte[][]) built[1];
            String storage = SuiteDatabase.put(attributes, icons, jar, hasJad ? jad : null, image, downgrade);
            Suite suite = Suite.installed(attributes, storage);
            if (registerPush(suite)) {
                SuiteDatabase.pushMade(storage);
            }
            Manager.say(new StringBuffer("vorn: installed ").append(suite.getName()).append(' ')
                    .append(suite.getVersion()).append(" of ").append(suite.getVendor()).toString());
            if (built[2] != null) {
                Manager.say("vorn: ".concat((String) built[2]));
            }
            return suite;
        }

        // The installed suite whose JAR and JAD are these very files, whose attributes were read
        // and whose image this program can place, or null. (An install writes a suite's files
        // as one transaction, so its attributes and image are those of its JAR and JAD.)
        private Suite installedCopy() {
            Suite[] installed = SuiteDatabase.suites();
            for (int i = 0; i < installed.length; i++) {
                String folder = SuiteDatabase.folder(installed[i].getStorageFolder());
                String installedJad = folder.concat(SuiteDatabase.JAD);
                boolean jadSame = hasJad ? sameFiles(jad, installedJad)
                                         : NativeFile.exists(installedJad) == NativeFile.MISSING;
                if (jadSame && sameFiles(jar, folder.concat(SuiteDatabase.JAR))
                        && AmsNatives.checkImage(folder.concat(SuiteDatabase.IMAGE)) == 0) {
                    return installed[i];
                }
            }
            return null;
        }

        void clean() {
            NativeFile.delete(jad);
            NativeFile.delete(jar);
            NativeFile.delete(image);
        }

        // Copies a file of the host or of the device; IOException naming it (as `name`) when it
        // cannot be read, or with the reason the copy cannot be written (no space left, ...).
        private void copyFile(String from, String to, String name, boolean host) throws IOException {
            contentType = null;
            if (host) {
                AmsNatives.copyHostFile(from, to);
                return;
            }
            NativeFile in = new NativeFile(from);
            NativeFile out = new NativeFile(to);
            if (NativeFile.exists(from) != NativeFile.FILE) {
                throw new IOException(name.concat(": no such file"));
            }
            try {
                in.open(NativeFile.READ);
            } catch (IOException e) {
                throw new IOException(name.concat(": cannot be read"));
            }
            try {
                out.open(NativeFile.WRITE);
                try {
                    byte[] buffer = new byte[4096];
                    for (int n = in.read(buffer, 0, buffer.length); n > 0; n = in.read(buffer, 0, buffer.length)) {
                        out.write(buffer, 0, n);
                    }
                    out.flush();
                } finally {
                    out.close();
                }
            } finally {
                in.close();
            }
        }

        // Fetches a URL into a file, following redirections, within the download's deadlines; the
        // JAD's MIDlet-Jar-Size, when known (else -1), is the size the file must have. With
        // `anySuite` (the test runner's fetch), 404 Not Found, 204 No Content and an empty body are
        // no failure but the answer false, and a body that is no JAR is a JAD, which may weigh
        // MAX_JAD_BYTES at most. IOException naming the URL and the reason for anything but 200 OK
        // and a whole body of at most `limit` bytes: the server refused or not found, a deadline
        // passed, the connection ended early, or the device has no room for the file.
        private boolean download(String url, String to, int limit, boolean anySuite, long expected)
                throws IOException {
            fetching = url;
            Deadlines deadlines = Deadlines.begin(deadline(CONNECT_TIMEOUT, DEFAULT_CONNECT_SECONDS),
                                                  deadline(READ_TIMEOUT, DEFAULT_READ_SECONDS),
                                                  deadline(DOWNLOAD_TIME, DEFAULT_DOWNLOAD_SECONDS),
                                                  setting(DOWNLOAD_RATE, DEFAULT_DOWNLOAD_RATE));
            try {
                return fetchInto(to, limit, anySuite, expected);
            } catch (IOException e) {
                throw failure(e, deadlines.expired());
            } catch (IllegalArgumentException e) {
                throw new IOException(fetching.concat(": ").concat(String.valueOf(e.getMessage())));
            } finally {
                deadlines.end();
            }
        }

        // The reason a download failed, naming the URL: the deadline that passed, if one did.
        private IOException failure(IOException e, String expired) {
            String why = e.getMessage();
            if (expired != null) {
                why = "timed out: ".concat(expired);
            } else if (e instanceof ConnectionNotFoundException) {
                // The socket names "host:port" when the host refused, the host alone when it is
                // not known.
                why = why != null && why.indexOf(':') >= 0 ? "the connection to ".concat(why).concat(" was refused")
                                                            : "no host ".concat(String.valueOf(why));
            } else if (why == null || why.length() == 0) {
                why = "the connection failed (".concat(e.toString()).concat(")");
            } else if (why.startsWith(fetching)) {
                return e;
            }
            return new IOException(fetching.concat(": ").concat(why));
        }

        // The body of the URL being fetched (redirections followed) into the file.
        private boolean fetchInto(String to, int limit, boolean anySuite, long expected) throws IOException {
            for (int redirections = 0;; redirections++) {
                HttpConnection c = (HttpConnection) Connector.open(fetching);
                try {
                    int status = c.getResponseCode();
                    answered = true;
                    contentType = c.getType();
                    if (status >= 300 && status < 400 && c.getHeaderField("Location") != null) {
                        if (redirections == MAX_REDIRECTIONS) {
                            throw new IOException("too many redirections");
                        }
                        fetching = resolve(fetching, c.getHeaderField("Location"));
                        continue;
                    }
                    if (anySuite && (status == HttpConnection.HTTP_NOT_FOUND
                                        || status == HttpConnection.HTTP_NO_CONTENT)) {
                        return false;
                    }
                    if (status == HttpConnection.HTTP_NOT_FOUND) {
                        throw new IOException("not found (HTTP 404)");
                    }
                    if (status != HttpConnection.HTTP_OK) {
                        throw new IOException(new StringBuffer("HTTP ").append(status).append(' ')
                                .append(c.getResponseMessage()).toString());
                    }
                    long length = c.getLength();
                    if (length > limit) {
                        throw new IOException(new StringBuffer("too large to install (").append(length)
                                .append(" bytes, at most ").append(limit).append(')').toString());
                    }
                    if (expected >= 0 && length >= 0 && length != expected) {
                        throw new IOException(new StringBuffer("the server sends ").append(length)
                                .append(" bytes, the JAD's MIDlet-Jar-Size says ").append(expected).toString());
                    }
                    long size = length >= 0 ? length : expected;
                    return save(c.openInputStream(), to, expected >= 0 ? Math.min(limit, expected) : limit, size,
                                anySuite) > 0 || !anySuite;
                } finally {
                    c.close();
                }
            }
        }

        // Saves the body into the file: the number of bytes saved. `size` is the length the body
        // must have, or -1 when it is not known. With `jarOrJad`, a body that does not begin as a
        // ZIP archive is a JAD and stops at MAX_JAD_BYTES.
        private long save(InputStream in, String to, long limit, long size, boolean jarOrJad) throws IOException {
            NativeFile out = new NativeFile(to);
            long total = 0;
            byte[] head = new byte[4];
            boolean jadOnly = false;
            try {
                out.open(NativeFile.WRITE);
                byte[] buffer = new byte[4096];
                for (;;) {
                    int n;
                    try {
                        n = in.read(buffer);
                    } catch (IOException e) {
                        throw endedEarly(total, size, e.getMessage());
                    }
                    if (n <= 0) {
                        break;
                    }
                    if (jarOrJad && total < head.length) {
                        for (int i = 0; i < n && total + i < head.length; i++) {
                            head[(int) total + i] = buffer[i];
                        }
                        if (total + n >= head.length && !isZip(head)) {
                            jadOnly = true;
                            limit = Math.min(limit, MAX_JAD_BYTES);
                        }
                    }
                    total += n;
                    if (total > limit && jadOnly) {
                        tooLongForJad = true;
                        throw new IOException(new StringBuffer("neither a JAR nor a JAD of at most ").append(MAX_JAD_BYTES)
                                .append(" bytes").toString());
                    }
                    if (total > limit) {
                        throw new IOException(size >= 0 && limit == size
                                ? new StringBuffer("longer than the JAD's MIDlet-Jar-Size of ").append(size)
                                        .append(" bytes").toString()
                                : new StringBuffer("too large to install (more than ").append(limit)
                                        .append(" bytes)").toString());
                    }
                    out.write(buffer, 0, n);
                }
                if (size >= 0 && total < size) {
                    throw endedEarly(total, size, null);
                }
                out.flush();
            } finally {
                try {
                    in.close();
                } finally {
                    out.close();
                }
            }
            return total;
        }

        // The body ended after `total` of `size` bytes (-1: not known): the server closed the
        // connection, or what it sent broke off (`problem`, or null).
        private IOException endedEarly(long total, long size, String problem) {
            boolean closed = problem == null || problem.startsWith("The server closed");
            StringBuffer why = new StringBuffer(closed ? "the server closed the connection after " : "the download broke off after ")
                    .append(total);
            if (size >= 0) {
                why.append(" of ").append(size);
            }
            why.append(" bytes");
            if (!closed) {
                why.append(": ").append(problem);
            }
            return new IOException(why.toString());
        }
    }

    // A deadline's setting in milliseconds: the property's whole seconds, or the default.
    static long deadline(String property, int defaultSeconds) {
        return setting(property, defaultSeconds) * 1000;
    }

    // The settings whose values were refused in this run (each is said once).
    private static String refusedSettings = "";

    // A whole number of at most 9 digits that the property gives, or the default (with a line saying
    // so, once, when the property holds something else).
    static long setting(String property, int fallback) {
        String value = System.getProperty(property);
        if (value == null) {
            return fallback;
        }
        String digits = value.trim();
        long n = 0;
        for (int i = 0; i < digits.length(); i++) {
            char c = digits.charAt(i);
            if (c < '0' || c > '9' || i == 9) {
                n = -1;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (digits.length() == 0 || n < 0) {
            if (refusedSettings.indexOf(property.concat(";")) >= 0) {
                return fallback;
            }
            refusedSettings = refusedSettings.concat(property).concat(";");
            Manager.say(new StringBuffer("vorn: -D").append(property).append('=').append(value)
                    .append(" ignored: a whole number is expected; ").append(fallback).append(" holds").toString());
            return fallback;
        }
        return n;
    }

    // Whether two files of the device hold the same bytes.
    static boolean sameFiles(String a, String b) {
        int size = NativeFile.size(a);
        if (size < 0 || size != NativeFile.size(b)) {
            return false;
        }
        NativeFile first = new NativeFile(a);
        NativeFile second = new NativeFile(b);
        try {
            first.open(NativeFile.READ);
            second.open(NativeFile.READ);
            byte[] x = new byte[4096];
            byte[] y = new byte[4096];
            for (int left = size; left > 0;) {
                int n = first.read(x, 0, Math.min(x.length, left));
                if (n <= 0 || !readFully(second, y, n)) {
                    return false;
                }
                for (int i = 0; i < n; i++) {
                    if (x[i] != y[i]) {
                        return false;
                    }
                }
                left -= n;
            }
            return true;
        } catch (IOException e) {
            return false;
        } finally {
            try {
                first.close();
            } catch (IOException e) {
                // read only
            }
            try {
                second.close();
            } catch (IOException e) {
                // read only
            }
        }
    }

    private static boolean readFully(NativeFile f, byte[] b, int n) throws IOException {
        for (int at = 0; at < n;) {
            int got = f.read(b, at, n - at);
            if (got <= 0) {
                return false;
            }
            at += got;
        }
        return true;
    }

    // The suite's MIDlet-Push-<n> attributes are its static push registrations, made as one
    // install: what stays as it was keeps the messages it holds, the rest of the suite's
    // registrations go. A malformed or refused attribute is reported and left out. Whether the
    // registry is on the disk with them (when it is not, push.pending stays, and the next start
    // makes them again).
    static boolean registerPush(Suite s) {
        String id = Manager.pushSuiteId(s);
        String number = "0000".concat(Integer.toHexString(SuiteDatabase.number(id) & 0xFFFF));
        number = number.substring(number.length() - 4);
        String[] push = s.getPushAttributes();
        Push.markSuite(id, 1);
        for (int n = 0; n < push.length; n++) {
            String problem = registerPush(s, push[n], id, number);
            if (problem != null) {
                Manager.say(new StringBuffer("vorn: MIDlet-Push-").append(n + 1).append(" of ")
                        .append(s.getName()).append(" left out: ").append(problem).toString());
            }
        }
        return Push.applyMarks(id, 1, 0) == 1;
    }

    // Registers "connection, MIDlet class, allowed sender"; null, or what was wrong.
    private static String registerPush(Suite s, String value, String id, String number) {
        String[] parts = pushParts(value);
        if (parts == null) {
            return "not \"connection, MIDlet class, allowed sender\"";
        }
        if (!isMidletOf(s, parts[1])) {
            return parts[1].concat(" is none of the suite's MIDlets");
        }
        try {
            Push.registerConnection(parts[0], parts[2], parts[1], id, number, 0);
        } catch (Exception e) {
            return e.toString();
        }
        return null;
    }

    // "connection, MIDlet class, allowed sender" as its three trimmed parts; null when malformed.
    private static String[] pushParts(String value) {
        int first = value.indexOf(',');
        int second = first < 0 ? -1 : value.indexOf(',', first + 1);
        if (second < 0 || value.indexOf(',', second + 1) >= 0) {
            return null;
        }
        return new String[] {value.substring(0, first).trim(), value.substring(first + 1, second).trim(),
                             value.substring(second + 1).trim()};
    }

    static boolean isMidletOf(Suite s, String midletClass) {
        for (int m = 0; m < s.getMidletCount(); m++) {
            if (s.getMidletClass(m).equals(midletClass)) {
                return true;
            }
        }
        return false;
    }
}
