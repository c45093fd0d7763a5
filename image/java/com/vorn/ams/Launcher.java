package com.vorn.ams;

import com.vorn.push.Push;

import java.io.IOException;

import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Image;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

// The launcher: an IMPLICIT List of the MIDlets of the image's suites, each with its name and
// icon. Choosing a row (SELECT, or Launch on the left soft key) runs that MIDlet; its end brings
// the list back; Exit ends vorn with status 0. Its soft-key menu is laid out by the command
// manager's launcher table, which the launcher declares before it shows the list: Install (the
// first sub-menu) tells what the browser downloaded last and which suites the storage cards and
// the Temp folder hold, About (the second sub-menu) shows the chosen MIDlet's suite, Launch the
// left soft key and Exit the main menu. Suites are built into the image ahead of time, so an
// install request (-ginstall, a second instance, the browser) is answered with an Alert that names
// it and says it cannot be installed here.
final class Launcher extends MIDlet implements CommandListener {
    // The launcher's menu table: the commands' labels and priorities, and where each goes. The
    // priority of Launch switches the command manager to the launcher's layout.
    private static final int LAUNCHER_PRIORITY = 666666;
    private static final String[] LABELS = {"Install", "About", "Launch", "Exit"};
    private static final int[] PRIORITIES = {1, 2, LAUNCHER_PRIORITY, 3};
    private static final int[] MENUS = {1, 2, 3, 0};
    private static final int FIRST_MENU = 1;
    private static final int SECOND_MENU = 1;

    private final Manager manager;
    private final Suite[] suiteOfRow;
    private final String[] classOfRow;
    private final String pendingInstall;
    private final List list;
    private final Command install = new Command(LABELS[0], Command.SCREEN, PRIORITIES[0]);
    private final Command about = new Command(LABELS[1], Command.SCREEN, PRIORITIES[1]);
    private final Command launch = new Command(LABELS[2], Command.ITEM, PRIORITIES[2]);
    private final Command exit = new Command(LABELS[3], Command.EXIT, PRIORITIES[3]);
    private final Command back = new Command("Back", Command.BACK, 1);
    private final Object lock = new Object();
    private int chosen = -2;  // -2 nothing yet, -1 Exit, else the row
    private boolean showing;

    Launcher(Manager manager, Suite[] suites, String installUrl) {
        this.manager = manager;
        this.pendingInstall = installUrl;
        int rows = 0;
        for (int i = 0; i < suites.length; i++) {
            rows += suites[i].getMidletCount();
        }
        suiteOfRow = new Suite[rows];
        classOfRow = new String[rows];
        list = new List("MIDlets", List.IMPLICIT);
        int row = 0;
        for (int i = 0; i < suites.length; i++) {
            for (int m = 0; m < suites[i].getMidletCount(); m++) {
                suiteOfRow[row] = suites[i];
                classOfRow[row] = suites[i].getMidletClass(m);
                list.append(suites[i].getMidletName(m), icon(suites[i], m));
                row++;
            }
        }
        list.addCommand(install);
        list.addCommand(about);
        list.addCommand(launch);
        list.addCommand(exit);
        list.setCommandListener(this);
    }

    // The MIDlet's icon (its MIDlet-<n> icon, else the suite's MIDlet-Icon), or null.
    private static Image icon(Suite s, int m) {
        String name = s.getMidletIcon(m);
        if (name.length() == 0) {
            name = s.getAttribute("MIDlet-Icon");
        }
        if (name == null || name.length() == 0) {
            return null;
        }
        Suite previous = Suite.current();
        Suite.setCurrent(s);
        try {
            return Image.createImage(name);
        } catch (IOException e) {
            return null;
        } finally {
            Suite.setCurrent(previous);
        }
    }

    // What the user is told of an install request (the Alert's text; printed after "vorn: ").
    static String cannotInstall(String what) {
        return new StringBuffer("Cannot install ").append(what)
                .append(" here: MIDlet suites are built into the image ahead of time").toString();
    }

    // Offers the MIDlets until Exit (or the platform stops the VM); the exit status.
    int run() {
        System.out.println(new StringBuffer("vorn: launcher: ").append(classOfRow.length).append(" MIDlets").toString());
        // While the launcher runs, a push registration whose message, connection or alarm came in
        // launches its MIDlet when none runs.
        Push.setLauncher(new Push.Launcher() {
            public boolean launch(String connection, String midlet, String suite) {
                return launchFor(connection, midlet, suite);
            }
        });
        try {
            return choose();
        } finally {
            Push.setLauncher(null);
        }
    }

    // A push registration asks for its MIDlet: it is launched as if chosen, at once when the list
    // shows, else as soon as the running MIDlet has ended. False when the user has chosen already
    // (or Exit) or the MIDlet is none of the list's.
    boolean launchFor(String connection, String className, String suiteId) {
        for (int row = 0; row < classOfRow.length; row++) {
            if (classOfRow[row].equals(className) && Manager.pushSuiteId(suiteOfRow[row]).equals(suiteId)) {
                synchronized (lock) {
                    if (chosen != -2) {
                        return false;
                    }
                    chosen = row;
                    lock.notifyAll();
                }
                System.out.println(new StringBuffer("vorn: push: ").append(connection).append(" launches ")
                        .append(className).toString());
                return true;
            }
        }
        return false;
    }

    private int choose() {
        show();
        if (pendingInstall != null) {
            installRequested(pendingInstall);
        }
        while (true) {
            int choice;
            synchronized (lock) {
                while (chosen == -2) {
                    try {
                        lock.wait();
                    } catch (InterruptedException e) {
                        // the launcher waits for a choice
                    }
                }
                choice = chosen;
                chosen = -2;
                showing = false;
            }
            if (choice < 0) {
                return 0;
            }
            System.out.println(new StringBuffer("vorn: launching ").append(list.getString(choice)).toString());
            manager.runMidlet(classOfRow[choice], suiteOfRow[choice]);
            synchronized (lock) {
                if (chosen == -1) {
                    return 0;
                }
            }
            show();
        }
    }

    // The platform stops the VM: the launcher ends with it.
    void stop() {
        choose(-1);
    }

    private void choose(int choice) {
        synchronized (lock) {
            chosen = choice;
            lock.notifyAll();
        }
    }

    // Declares the menu layout, then shows the list.
    private void show() {
        Manager.setLauncherMenuCounts(LABELS.length, FIRST_MENU, SECOND_MENU);
        for (int i = 0; i < LABELS.length; i++) {
            Manager.setLauncherMenuEntry(i, LABELS[i], PRIORITIES[i], MENUS[i], false);
        }
        synchronized (lock) {
            showing = true;
        }
        Display.getDisplay(this).setCurrent(list);
    }

    // An install request while vorn runs: answered in an Alert when the launcher shows (printed
    // either way).
    void installRequested(String url) {
        String text = cannotInstall(url);
        System.out.println("vorn: ".concat(text));
        boolean shown;
        synchronized (lock) {
            shown = showing;
        }
        if (shown) {
            tell("Install", text);
        }
    }

    // What could be installed: the browser's last download and the suites on the storage cards
    // and in the Temp folder; none of it can be installed here.
    private void installables() {
        StringBuffer found = new StringBuffer();
        String downloaded = Installer.getBrowserDownloadUrl();
        if (downloaded != null) {
            found.append(downloaded);
        }
        String files = Installer.findInstallables();
        for (int start = 0; start < files.length();) {
            int end = files.indexOf(';', start);
            if (end < 0) {
                end = files.length();
            }
            if (found.length() > 0) {
                found.append(", ");
            }
            found.append(files.substring(start, end));
            start = end + 1;
        }
        if (found.length() == 0) {
            String text = "No suite to install: the browser downloaded none, and the storage cards and Temp hold none";
            System.out.println("vorn: ".concat(text));
            tell("Install", text);
        } else {
            installRequested(found.toString());
        }
    }

    private void about(int row) {
        if (row < 0) {
            return;
        }
        Suite s = suiteOfRow[row];
        StringBuffer text = new StringBuffer(s.getName()).append(' ').append(s.getVersion()).append('\n')
                .append(s.getVendor());
        String description = s.getAttribute("MIDlet-Description");
        if (description != null) {
            text.append('\n').append(description);
        }
        tell("About", text.toString());
    }

    // An Alert with the text, which Back dismisses.
    private void tell(String title, String text) {
        Alert alert = new Alert(title, text, null, AlertType.INFO);
        alert.addCommand(back);
        alert.setCommandListener(this);
        synchronized (lock) {
            showing = false;
        }
        Display.getDisplay(this).setCurrent(alert);
    }

    public void commandAction(Command c, Displayable d) {
        if (c == back) {
            show();
        } else if (c == List.SELECT_COMMAND || c == launch) {
            int row = list.getSelectedIndex();
            if (row >= 0) {
                choose(row);
            }
        } else if (c == exit) {
            choose(-1);
        } else if (c == install) {
            installables();
        } else if (c == about) {
            about(list.getSelectedIndex());
        }
    }

    protected void startApp() {
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
