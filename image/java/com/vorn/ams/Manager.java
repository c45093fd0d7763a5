package com.vorn.ams;

import com.vorn.media.Players;
import com.vorn.net.ConnectionManager;
import com.vorn.push.Push;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

// The application manager of this image. The first argument that is not an option names the
// MIDlet to run: a name of a suite's MIDlet-<n> attribute or a MIDlet class. Without one, the only
// MIDlet of the image's suites runs at once, several are offered by the launcher (an IMPLICIT List
// whose choice runs and whose Exit ends vorn), and an image without suites runs the demo. A MIDlet
// runs through its life cycle: started, paused and resumed as the run state asks, destroyed when
// the platform stops the VM or the MIDlet ends itself; one the launcher started returns to it. An
// exception that escapes a MIDlet's construction (its class's static initializer among it) or a
// life-cycle method is printed with its stack trace, and the MIDlet ends. The result is the VM's
// exit status: 0 when the MIDlet (or the launcher) ended, 3 when the MIDlet could not be run. Only
// the manager makes MIDlets: the MIDlet constructor refuses every other caller.
public class Manager {
    public static final String DEMO = "com.vorn.demo.DemoMIDlet";
    public static final int CANNOT_RUN = 3;

    private static Manager current;
    private static MIDletAccess access;
    // The MIDlet class the manager is making and the thread that makes it, while it does.
    private static Class making;
    private static Thread maker;

    private final Object lock = new Object();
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

    // The MIDlet among the arguments: options and the values of those that take one are skipped.
    static String midletClass(String[] args) {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("-ginstall") || a.equals("-preinstall")) {
                i++;
            } else if (!a.startsWith("-")) {
                return a;
            }
        }
        return null;
    }

    // The URL of -ginstall among the arguments, or null.
    static String installArgument(String[] args) {
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals("-ginstall")) {
                return args[i + 1];
            }
        }
        return null;
    }

    // Runs the MIDlet named by the arguments, the only one, or the launcher, until it has ended;
    // the exit status.
    public int run(String[] args) {
        current = this;
        Suite[] suites = Suite.all();
        registerPushAttributes(suites);
        int count = 0;
        for (int i = 0; i < suites.length; i++) {
            count += suites[i].getMidletCount();
        }
        String name = midletClass(args);
        if (name == null && count > 1) {
            expect(Launcher.class);
            try {
                launcher = new Launcher(this, suites, installArgument(args));
            } finally {
                expect(null);
            }
            return launcher.run();
        }
        if (name == null && count == 0) {
            name = DEMO;
        }
        Suite suite = null;
        String className = name;
        for (int i = 0; i < suites.length; i++) {
            for (int m = 0; m < suites[i].getMidletCount(); m++) {
                if (name == null || name.equals(suites[i].getMidletName(m)) || name.equals(suites[i].getMidletClass(m))) {
                    suite = suites[i];
                    className = suites[i].getMidletClass(m);
                }
            }
        }
        return runMidlet(className, suite) ? 0 : CANNOT_RUN;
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

    // The suites' MIDlet-Push-<n> attributes are their static push registrations. The suites are
    // built into the image: while each attribute is registered as it says, the suite counts as
    // installed and nothing changes, so that what its MIDlets registered at run time (connections
    // and alarms) stays theirs. Otherwise (a new phone, or an image whose suite declares other
    // registrations) the suite is installed again as an update, which keeps the registrations that
    // stay as they were (with the messages they hold) and drops all others. A malformed or refused
    // attribute is reported and left out.
    private static void registerPushAttributes(Suite[] suites) {
        for (int i = 0; i < suites.length; i++) {
            Suite s = suites[i];
            String id = pushSuiteId(s);
            String number = "0000".concat(Integer.toHexString((i + 1) & 0xFFFF));
            number = number.substring(number.length() - 4);
            String[] push = s.getPushAttributes();
            if (allRegistered(s, push, id)) {
                continue;
            }
            Push.markSuite(id, 1);
            for (int n = 0; n < push.length; n++) {
                String problem = registerPush(s, push[n], id, number);
                if (problem != null) {
                    System.out.println(new StringBuffer("vorn: MIDlet-Push-").append(n + 1).append(" of ")
                            .append(s.getName()).append(" left out: ").append(problem).toString());
                }
            }
            Push.applyMarks(id, 1, 0);
        }
    }

    // True when every well-formed attribute naming one of the suite's MIDlets is registered to the
    // suite with its MIDlet and filter.
    private static boolean allRegistered(Suite s, String[] push, String id) {
        for (int n = 0; n < push.length; n++) {
            String[] parts = pushParts(push[n]);
            if (parts == null || !isMidletOf(s, parts[1])) {
                continue;  // reported when the suite is installed
            }
            if (!parts[1].equals(Push.getFieldForConnection(parts[0], 2, id))
                    || !parts[2].equals(Push.getFieldForConnection(parts[0], 1, id))) {
                return false;
            }
        }
        return true;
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

    private static boolean isMidletOf(Suite s, String midletClass) {
        for (int m = 0; m < s.getMidletCount(); m++) {
            if (s.getMidletClass(m).equals(midletClass)) {
                return true;
            }
        }
        return false;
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
            Suite[] all = Suite.all();
            for (int i = 0; i < all.length; i++) {
                if (all[i] == suite) {
                    Push.suiteNumber = i + 1;
                }
            }
        }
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
                System.out.println(new StringBuffer("vorn: ").append(className).append(" is not a MIDlet").toString());
                return false;
            }
            expect(c);
            try {
                c.newInstance();
            } finally {
                expect(null);
            }
        } catch (Throwable t) {
            System.out.println(new StringBuffer("vorn: cannot run ").append(className).append(": ").append(t).toString());
            t.printStackTrace();
            return false;
        } finally {
            if (midlet == null) {
                Suite.setCurrent(null);
            }
        }
        resume();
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

    private void end() {
        synchronized (lock) {
            ended = true;
            active = false;
            lock.notifyAll();
        }
    }

    // Upcall events other than the native UI's: an install request (type 210, sub-code 2, the
    // JAD's URL and "" or "" and the JAR's URL) is answered: suites are built into the image ahead
    // of time, so none is installed here.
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
            System.out.println("vorn: ".concat(Launcher.cannotInstall(url)));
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
        } else {
            System.out.println("vorn: ".concat(Launcher.cannotInstall(url)));
        }
    }
}
