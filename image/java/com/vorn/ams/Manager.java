package com.vorn.ams;

import com.vorn.file.NativeFile;
import com.vorn.io.ConsoleOutputStream;
import com.vorn.kernel.Scheduler;
import com.vorn.media.Players;
import com.vorn.net.ConnectionManager;
import com.vorn.push.Push;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

// The application manager. Each VM run is for one thing: a MIDlet of an installed suite (whose
// suite image the run's VM holds, and nothing of any suite before it), the launcher, or an install
// or a MIDlet of the image that the command line names. A run asks for the next by ending the VM
// with NEXT_RUN after it has told the platform what the next run is for (AmsNatives.setNextRun), so
// every MIDlet of a suite starts in a fresh VM: the statics and threads of one that ended are gone.
//
// The command line: a suite (a JAD or JAR: a path of the host, or an http:, https: or file: URL) is
// installed and then its MIDlet runs (the one named after it by its MIDlet-<n> name or class, or
// its only one), or the launcher offers the installed suites' MIDlets; the name of an installed
// suite's MIDlet runs it; a MIDlet class of the image runs it; "-ginstall URL" installs and
// "-preinstall folder" installs every suite of the folder, then the launcher shows, as "-manage"
// shows it; nothing at all runs the demo.
// A MIDlet runs through its life cycle: started, paused and resumed as the run state asks,
// destroyed when the platform stops the VM or the MIDlet ends itself; one that the launcher
// started returns to it. An exception that escapes a MIDlet's construction (its class's static
// initializer among it) or a life-cycle method is printed with its stack trace, and the MIDlet
// ends. The VM's exit status: 0 when the MIDlet (or the launcher) ended, CANNOT_RUN when the MIDlet
// could not be run, NOT_INSTALLED when the suite could not be installed.
public class Manager {
    public static final String DEMO = "com.vorn.demo.DemoMIDlet";
    public static final int CANNOT_RUN = 3;
    public static final int NOT_INSTALLED = 4;
    // The exit status that has the platform start the VM again, for the run asked for.
    public static final int NEXT_RUN = 1;
    // How a MIDlet's run ends: vorn ends with it, or the launcher comes back.
    static final int AFTER_EXIT = 0;
    static final int AFTER_LAUNCHER = 1;

    private static Manager current;
    private static MIDletAccess access;
    // An install request that came while a MIDlet ran: the launcher takes it up after the MIDlet.
    private static String pendingInstall;
    // The MIDlet class the manager is making and the thread that makes it, while it does.
    private static Class making;
    private static Thread maker;

    private final Object lock = new Object();
    // The newest thread before the MIDlet was made: the MIDlet's threads are those made after it
    // (-1 while no MIDlet runs).
    private int threadsBefore = -1;
    private MIDlet midlet;
    private boolean active;
    private boolean ended;
    private Launcher launcher;

    public Manager() {
    }

    // The launcher's soft-key menu: the number of entries, those of the first and of the second
    // sub-menu (the command manager keeps the layout).
    static native void setLauncherMenuCounts(int total, int first, int second);

    // One entry of the launcher's menu (menu 0 the main menu, 1 and 2 the sub-menus, 3 none): a
    // command of that label and priority goes there. False when the command manager did not take
    // it.
    static native boolean setLauncherMenuEntry(int index, String label, int priority, int menu, boolean separatorAfter);

    // Called by the MIDlet constructor: SecurityException unless the manager is making this MIDlet
    // (on this thread, one instance of the class it expects). The launcher's own MIDlet is not one
    // the manager runs.
    public static void created(MIDlet m, MIDletAccess a) {
        admit(m);
        access = a;
        Manager c = current;
        if (c != null && c.midlet == null && !(m instanceof Launcher)) {
            c.midlet = m;
        }
    }

    public static void destroyed(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m) {
            c.end();
        }
    }

    // Whether the MIDlet of this run has ended (notifyDestroyed, or destroyed as the platform
    // stopped): a MIDlet in the Destroyed state gets no more calls, so events that were still on
    // their way to its screens are dropped.
    boolean midletEnded() {
        return ended;
    }

    public static void pausedBySelf(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m && c.active) {
            c.active = false;
            Main.changeState(Main.STATE_PAUSED);
        }
    }

    public static void resumeRequested(MIDlet m) {
        Manager c = current;
        if (c != null && c.midlet == m && !c.active && Main.runState() != Main.STATE_STOP) {
            Main.changeState(Main.STATE_ACTIVE);
            c.resume();
        }
    }

    // Says a line of vorn's own (it begins "vorn: "): on the console apart from what MIDlets print,
    // as the lines vorn's native side says.
    static void say(String line) {
        ConsoleOutputStream.vornLine(line);
    }

    // Runs what this VM run is for, until it has ended; the exit status.
    public int run(String[] args) {
        current = this;
        String[] request = AmsNatives.takeRunRequest();
        if (request == null) {
            // What a run killed in the middle of an install, update or remove left is finished or
            // undone before anything reads the suite database, the push registry's part with it,
            // and the files of a download or install it cut short go.
            SuiteDatabase.recover();
            Installer.recoverPush();
            Installer.removeUnfinished();
        }
        return serve(request, args);
    }

    // What this run is for: what the previous run asked for (null: nothing), or else what the
    // command line asks for; the exit status.
    int serve(String[] request, String[] args) {
        if (request != null) {
            pendingInstall = request[3];
            return request[0] == null ? runLauncher(request[1]) : runRequested(request[0], request[1],
                                                                               Integer.parseInt(request[2]));
        }
        Arguments a = new Arguments(args);
        if (a.preinstall != null) {
            preinstall(a.preinstall);
        }
        if (a.install != null) {
            pendingInstall = a.install;
        }
        if (a.suite != null) {
            return runSuiteArgument(a.suite, a.midlet);
        }
        if (a.midlet != null) {
            Suite[] installed = SuiteDatabase.suites();
            for (int i = 0; i < installed.length; i++) {
                int m = midletOf(installed[i], a.midlet);
                if (m >= 0) {
                    return launch(installed[i], installed[i].getMidletClass(m), AFTER_EXIT) ? NEXT_RUN : CANNOT_RUN;
                }
            }
            if (!isClassOfImage(a.midlet)) {
                say(unknownMidlet(a.midlet, installed));
                return CANNOT_RUN;
            }
            return runImageMidlet(a.midlet);
        }
        if (a.manage || a.install != null || a.preinstall != null) {
            return runLauncher(null);
        }
        return runImageMidlet(DEMO);
    }

    private static boolean isClassOfImage(String name) {
        try {
            Class.forName(name);
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    // The one line for a command-line MIDlet that is neither an installed suite's nor the image's:
    // what could have been meant.
    static String unknownMidlet(String name, Suite[] installed) {
        StringBuffer text = new StringBuffer("vorn: no MIDlet ").append(name).append("; installed MIDlets:");
        int listed = 0;
        for (int s = 0; s < installed.length; s++) {
            for (int m = 0; m < installed[s].getMidletCount(); m++) {
                text.append(listed++ == 0 ? " " : ", ").append(installed[s].getMidletName(m)).append(" (")
                        .append(installed[s].getMidletClass(m)).append(')');
            }
        }
        if (listed == 0) {
            text.append(" none");
        }
        return text.append("; vorn's own demos are com.vorn.demo.* (such as ").append(DEMO).append(')').toString();
    }

    // Runs a MIDlet of the image itself; an install request it made is carried out by the launcher
    // once it has ended.
    private int runImageMidlet(String className) {
        boolean ran = runMidlet(className, null);
        if (pendingInstall != null && Main.runState() != Main.STATE_STOP) {
            return runLauncher(null);
        }
        return ran ? 0 : CANNOT_RUN;
    }

    // What the command line asks for: the options of the application manager, a suite to install
    // and a MIDlet to run.
    private static final class Arguments {
        String install;
        String preinstall;
        boolean manage;
        String suite;
        String midlet;

        Arguments(String[] args) {
            for (int i = 0; i < args.length; i++) {
                String a = args[i];
                if (a.equals("-ginstall") && i + 1 < args.length) {
                    install = args[++i];
                } else if (a.equals("-preinstall") && i + 1 < args.length) {
                    preinstall = args[++i];
                } else if (a.equals("-manage")) {
                    manage = true;
                } else if (a.equals("-downgrade")) {
                    Installer.downgrade = true;
                } else if (a.startsWith("-")) {
                    continue;
                } else if (suite == null && midlet == null && isSuiteSource(a)) {
                    suite = a;
                } else if (midlet == null) {
                    midlet = a;
                }
            }
        }
    }

    // A JAD or JAR: a URL or a path whose name ends with ".jad" or ".jar" in any case.
    static boolean isSuiteSource(String a) {
        String lower = a.toLowerCase();
        return isSuiteUrl(a) || lower.startsWith("http://") || lower.startsWith("https://")
                || lower.startsWith("file:");
    }

    // Installs the suite the command line names, then runs the MIDlet named after it, its only one,
    // or the launcher.
    private int runSuiteArgument(String source, String midletName) {
        Suite suite;
        try {
            suite = source.indexOf("://") > 0 || source.toLowerCase().startsWith("file:")
                    ? Installer.install(source) : Installer.installHostFile(source);
        } catch (Exception e) {
            say("vorn: cannot install ".concat(Installer.refusal(source, e)));
            return NOT_INSTALLED;
        }
        int m = midletName != null ? midletOf(suite, midletName) : suite.getMidletCount() == 1 ? 0 : -1;
        if (m >= 0) {
            return launch(suite, suite.getMidletClass(m), AFTER_EXIT) ? NEXT_RUN : CANNOT_RUN;
        }
        if (midletName != null) {
            StringBuffer text = new StringBuffer("vorn: ").append(suite.getName()).append(" has no MIDlet ")
                    .append(midletName).append("; its MIDlets:");
            for (int i = 0; i < suite.getMidletCount(); i++) {
                text.append(i == 0 ? " " : ", ").append(suite.getMidletName(i)).append(" (")
                        .append(suite.getMidletClass(i)).append(')');
            }
            say(text.toString());
            return CANNOT_RUN;
        }
        return runLauncher(suite.getStorageFolder());
    }

    // The MIDlet of the suite that the name names (its MIDlet-<n> name or its class), or -1.
    static int midletOf(Suite s, String name) {
        for (int m = 0; m < s.getMidletCount(); m++) {
            if (name.equals(s.getMidletName(m)) || name.equals(s.getMidletClass(m))) {
                return m;
            }
        }
        return -1;
    }

    // Asks for the next run to be the MIDlet's, in a fresh VM with its suite's image; false (and a
    // line saying why) when the suite cannot be run. A suite image that this build of the program
    // cannot place (a new build of the class library) is made again from the suite's JAR first.
    static boolean launch(Suite s, String className, int after) {
        String folder = SuiteDatabase.folder(s.getStorageFolder());
        String image = folder.concat(SuiteDatabase.IMAGE);
        try {
            if (AmsNatives.checkImage(image) != 0) {
                Installer.retranslate(s.getStorageFolder());
            }
        } catch (Exception e) {
            say(new StringBuffer("vorn: cannot run ").append(s.getName()).append(": ")
                    .append(e.getMessage()).toString());
            return false;
        }
        return AmsNatives.setNextRun(image, className, s.getStorageFolder(), after, pendingInstall);
    }

    // The run of one MIDlet of the suite whose image this run's VM holds.
    private int runRequested(String className, String storage, int after) {
        Suite[] suites = Suite.all();
        Suite suite = suites.length == 1 ? suites[0] : null;
        boolean ran;
        if (suite == null) {
            String problem = AmsNatives.suiteImageProblem();
            say(new StringBuffer("vorn: cannot run ").append(className).append(": ")
                    .append(problem != null ? problem : "its suite is not there").toString());
            ran = false;
        } else {
            if (storage != null) {
                suite.placedIn(storage);
            }
            ran = runMidlet(className, suite);
            forgetDamagedCode(suite, storage != null ? storage : suite.getStorageFolder());
        }
        if (Main.runState() == Main.STATE_STOP) {
            return ran ? 0 : CANNOT_RUN;
        }
        if (after == AFTER_LAUNCHER || pendingInstall != null) {
            AmsNatives.setNextRun(null, null, storage, AFTER_LAUNCHER, pendingInstall);
            return NEXT_RUN;
        }
        return ran ? 0 : CANNOT_RUN;
    }

    // A method of the suite's compiled code was found damaged while it ran (it ran on the
    // interpreter instead): the image goes, and the suite's next launch makes it again from its JAR.
    private static void forgetDamagedCode(Suite suite, String storage) {
        if (!AmsNatives.storedCodeDamaged()) {
            return;
        }
        // Should its removal not reach the disk, the image's own checks find it damaged again.
        NativeFile.deleteLasting(SuiteDatabase.folder(storage).concat(SuiteDatabase.IMAGE));
        say(new StringBuffer("vorn: the compiled code of ").append(suite.getName())
                .append(" is damaged: its image is made again at its next launch").toString());
    }

    // The launcher, with the row of the suite named (or the first) chosen; the exit status.
    private int runLauncher(String storage) {
        // The launcher's screens take the events from here on, whatever MIDlet ran before it.
        synchronized (lock) {
            ended = false;
        }
        // The launcher's threads are the manager's own, whatever MIDlet ran before it.
        threadsBefore = -1;
        expect(Launcher.class);
        try {
            launcher = new Launcher(this, storage, pendingInstall);
        } finally {
            expect(null);
        }
        pendingInstall = null;
        return launcher.run();
    }

    // Installs every suite (JAD, or JAR without a JAD beside it) of the pre-install folder.
    private static void preinstall(String folder) {
        String[] files = Installer.suitesIn(folder);
        for (int i = 0; i < files.length; i++) {
            try {
                Installer.install(files[i]);
            } catch (Exception e) {
                say("vorn: cannot install ".concat(Installer.refusal(files[i], e)));
            }
        }
    }

    // The MIDlet constructor lets the next MIDlet of the class be made on this thread (none: null).
    static synchronized void expect(Class c) {
        making = c;
        maker = c == null ? null : Thread.currentThread();
    }

    private static synchronized void admit(MIDlet m) {
        if (making != m.getClass() || maker != Thread.currentThread()) {
            throw new SecurityException("Only the application manager makes MIDlets");
        }
        making = null;
        maker = null;
    }

    // The identifier of a suite in the push registry: its storage folder's name, unique to its
    // name and vendor, without commas or line breaks.
    static String pushSuiteId(Suite s) {
        return s.getStorageFolder();
    }

    // Makes the MIDlet, starts it and waits until it has ended; false when it could not be made.
    boolean runMidlet(String className, Suite suite) {
        synchronized (lock) {
            midlet = null;
            active = false;
            ended = false;
        }
        Suite.setCurrent(suite);
        // The push registry and the messaging connections know the running suite by its id.
        if (suite != null) {
            Push.runningSuite = pushSuiteId(suite);
            Push.suiteNumber = SuiteDatabase.number(pushSuiteId(suite));
        }
        // What the MIDlet makes in the shared folders and on the card is its suite's (the image's
        // own MIDlets have their suite too), and counts towards that suite's part of them.
        NativeFile.setSuite(com.vorn.rms.Suite.current().folder);
        // The MIDlet's connections go to the destination network its suite asks for: the suites
        // here ask for none, so the device's own.
        ConnectionManager.usePreDestNet(0);
        try {
            return makeAndWait(className);
        } finally {
            // A player the MIDlet left open would play on into the launcher or the next MIDlet.
            Players.closeAll();
            Push.runningSuite = null;
            Push.suiteNumber = 0;
        }
    }

    private boolean makeAndWait(String className) {
        try {
            Class c = Class.forName(className);
            if (!MIDlet.class.isAssignableFrom(c)) {
                say(new StringBuffer("vorn: ").append(className).append(" is not a MIDlet").toString());
                return false;
            }
            expect(c);
            threadsBefore = Scheduler.newestThreadSerial();
            try {
                c.newInstance();
            } finally {
                expect(null);
            }
        } catch (Throwable t) {
            say(new StringBuffer("vorn: cannot run ").append(className).append(": ").append(t).toString());
            t.printStackTrace();
            return false;
        } finally {
            if (midlet == null) {
                Suite.setCurrent(null);
            }
        }
        // The MIDlet starts on a thread of its own, so that the run ends when the MIDlet is
        // destroyed even while its startApp has not returned.
        new Thread() {
            public void run() {
                resume();
            }
        }.start();
        synchronized (lock) {
            while (!ended) {
                try {
                    lock.wait();
                } catch (InterruptedException e) {
                    // the wait goes on until the MIDlet has ended
                }
            }
        }
        Suite.setCurrent(null);
        return true;
    }

    protected void resume() {
        MIDlet m = midlet;
        if (m == null || active || ended) {
            return;
        }
        active = true;
        try {
            access.startApp(m);
        } catch (MIDletStateChangeException e) {
            active = false;
        } catch (Throwable t) {
            t.printStackTrace();
            stop();
        }
    }

    protected void pause() {
        MIDlet m = midlet;
        if (m == null || !active || ended) {
            return;
        }
        active = false;
        try {
            access.pauseApp(m);
        } catch (Throwable t) {
            t.printStackTrace();
        }
    }

    // The platform stops the VM: the MIDlet is destroyed unconditionally, and the launcher ends.
    protected void stop() {
        MIDlet m = midlet;
        if (m != null && !ended) {
            try {
                access.destroyApp(m, true);
            } catch (Throwable t) {
                t.printStackTrace();
            }
        }
        end();
        Launcher l = launcher;
        if (l != null && Main.runState() == Main.STATE_STOP) {
            l.stop();
        }
    }

    // The MIDlet is destroyed: its threads (every thread made since the manager began to make it)
    // never run again, whatever they were doing; the run goes on to its end on the manager's own.
    private void end() {
        synchronized (lock) {
            ended = true;
            active = false;
            lock.notifyAll();
        }
        int before = threadsBefore;
        if (before >= 0) {
            Scheduler.retireThreadsMadeAfter(before);
        }
    }

    // Upcall events other than the native UI's: an install request (type 210, sub-code 2, the
    // JAD's URL and "" or "" and the JAR's URL) goes to the launcher, or waits for it while a
    // MIDlet runs.
    protected void upcall(int eventType, int subCode, Object arguments) {
        if (eventType != 210 || subCode != 2 || !(arguments instanceof Object[])) {
            return;
        }
        Object[] urls = (Object[]) arguments;
        String url = null;
        for (int i = 0; i < urls.length; i++) {
            if (urls[i] instanceof String && ((String) urls[i]).length() > 0) {
                url = (String) urls[i];
            }
        }
        if (url != null) {
            answerInstall(url);
        }
    }

    private void answerInstall(String url) {
        Launcher l = launcher;
        if (l != null) {
            l.installRequested(url);
        } else {
            pendingInstall = url;
            say(new StringBuffer("vorn: ").append(url)
                    .append(" is installed when the running MIDlet has ended").toString());
        }
    }

    // A URL that names a suite's JAD or JAR (its path ends with ".jad" or ".jar" in any case).
    public static boolean isSuiteUrl(String url) {
        int end = url.length();
        int query = url.indexOf('?');
        if (query >= 0) {
            end = query;
        }
        if (end < 4) {
            return false;
        }
        String tail = url.substring(end - 4, end).toLowerCase();
        return tail.equals(".jad") || tail.equals(".jar");
    }

    // A MIDlet's platform request for a suite: answered as an install request from outside.
    public static void installRequested(String url) {
        Manager c = current;
        if (c != null) {
            c.answerInstall(url);
        }
    }
}
