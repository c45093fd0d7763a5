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

// The launcher: an IMPLICIT List of the MIDlets of the installed suites, each with its name and
// icon. Choosing a row (SELECT, or Launch on the left soft key) runs that MIDlet in a VM run of its
// own, after which the launcher comes back; Exit ends vorn with status 0. Its soft-key menu is laid
// out by the command manager's launcher table, which the launcher declares before it shows the
// list: Install and Remove (the first sub-menu) and About (the second) besides Launch on the left
// soft key and Exit in the main menu. Install offers what could be installed (the browser's last
// download, the suites on the storage cards, in the Temp folder and in the local-install folder)
// and installs the one chosen; an install request from outside (-ginstall, a second instance, a
// MIDlet's platform request) is installed the same way. Remove takes the chosen MIDlet's suite off
// the device with its record stores, files and push registrations.
final class Launcher extends MIDlet implements CommandListener {
    // The launcher's menu table: the commands' labels and priorities, and where each goes. The
    // priority of Launch switches the command manager to the launcher's layout.
    private static final int LAUNCHER_PRIORITY = 666666;
    private static final String[] LABELS = {"Install", "Remove", "About", "Launch", "Exit"};
    private static final int[] PRIORITIES = {1, 2, 3, LAUNCHER_PRIORITY, 4};
    private static final int[] MENUS = {1, 1, 2, 3, 0};
    private static final int FIRST_MENU = 2;
    private static final int SECOND_MENU = 1;

    private final Manager manager;
    private final String pendingInstall;
    private final String chosenSuite;
    private final Command install = new Command(LABELS[0], Command.SCREEN, PRIORITIES[0]);
    private final Command remove = new Command(LABELS[1], Command.SCREEN, PRIORITIES[1]);
    private final Command about = new Command(LABELS[2], Command.SCREEN, PRIORITIES[2]);
    private final Command launch = new Command(LABELS[3], Command.ITEM, PRIORITIES[3]);
    private final Command exit = new Command(LABELS[4], Command.EXIT, PRIORITIES[4]);
    private final Command back = new Command("Back", Command.BACK, 1);
    private final Command confirm = new Command("Remove", Command.OK, 1);
    private final Command installChosen = new Command("Install", Command.OK, 1);
    private final Object lock = new Object();
    private List list;
    private List installables;
    private Suite[] suiteOfRow = new Suite[0];
    private String[] classOfRow = new String[0];
    private int removing = -1;
    private int chosen = -2;  // -2 nothing yet, -1 Exit, else the row
    private boolean showing;
    // Whether the ready line was said since the list last came back.
    private boolean ready;
    // Whether the install the launcher was started with has shown its result.
    private boolean pendingTold;

    // The launcher of this run, with the first row of the suite in that storage folder chosen
    // (null: the first row), and an install to make once it shows (null: none).
    Launcher(Manager manager, String chosenSuite, String installUrl) {
        this.manager = manager;
        this.chosenSuite = chosenSuite;
        this.pendingInstall = installUrl;
        fill(chosenSuite);
    }

    // The list of the installed suites' MIDlets, its row of the suite named chosen.
    private void fill(String storage) {
        Suite[] suites = SuiteDatabase.suites();
        int rows = 0;
        for (int i = 0; i < suites.length; i++) {
            rows += suites[i].getMidletCount();
        }
        Suite[] suiteRows = new Suite[rows];
        String[] classRows = new String[rows];
        List made = new List("MIDlets", List.IMPLICIT);
        int row = 0;
        int selected = -1;
        for (int i = 0; i < suites.length; i++) {
            for (int m = 0; m < suites[i].getMidletCount(); m++) {
                suiteRows[row] = suites[i];
                classRows[row] = suites[i].getMidletClass(m);
                made.append(suites[i].getMidletName(m), icon(suites[i], m));
                if (selected < 0 && suites[i].getStorageFolder().equals(storage)) {
                    selected = row;
                }
                row++;
            }
        }
        if (selected >= 0) {
            made.setSelectedIndex(selected, true);
        }
        made.addCommand(install);
        made.addCommand(remove);
        made.addCommand(about);
        made.addCommand(launch);
        made.addCommand(exit);
        made.setCommandListener(this);
        synchronized (lock) {
            suiteOfRow = suiteRows;
            classOfRow = classRows;
            list = made;
        }
    }

    // The MIDlet's icon (its MIDlet-<n> icon, else the suite's MIDlet-Icon), or null.
    private static Image icon(Suite s, int m) {
        String path = SuiteDatabase.icon(s.getStorageFolder(), m + 1);
        if (path == null) {
            path = SuiteDatabase.icon(s.getStorageFolder(), 0);
        }
        byte[] bytes = path == null ? null : SuiteDatabase.readFile(path);
        if (bytes == null) {
            return null;
        }
        try {
            return Image.createImage(bytes, 0, bytes.length);
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    // Offers the MIDlets until one is chosen or Exit (or the platform stops the VM); the exit
    // status: Manager.NEXT_RUN with the chosen MIDlet's run asked for, else 0.
    int run() {
        // While the launcher runs, a push registration whose message, connection or alarm came in
        // launches its MIDlet.
        Push.setLauncher(new Push.Launcher() {
            public boolean launch(String connection, String midlet, String suite) {
                return launchFor(connection, midlet, suite);
            }
        });
        try {
            show();
            if (pendingInstall != null) {
                installLater(pendingInstall, true);
            }
            return choose();
        } finally {
            Push.setLauncher(null);
        }
    }

    // Says that the launcher waits for a choice each time its list is back and takes keys (at
    // start, after an Alert, the Install list or a Remove that was not confirmed), so that a key
    // script may wait for this line and a run without a window says what it waits for. Not while
    // the install the launcher was started with has yet to show its result, nor once a choice was
    // made (a push launch, or the platform stopped the VM).
    private void sayWhenReady() {
        int rows;
        synchronized (lock) {
            if (ready || !showing || chosen != -2 || (pendingInstall != null && !pendingTold)) {
                return;
            }
            ready = true;
            rows = classOfRow.length;
        }
        Manager.say(new StringBuffer("vorn: launcher: ").append(rows)
                .append(" MIDlets; it waits for a choice (Exit in the right soft key's menu ends vorn)").toString());
    }

    // A push registration asks for its MIDlet: it is launched as if chosen. False when the user has
    // chosen already (or Exit) or the MIDlet is none of the list's.
    boolean launchFor(String connection, String className, String suiteId) {
        synchronized (lock) {
            for (int row = 0; row < classOfRow.length; row++) {
                if (classOfRow[row].equals(className) && Manager.pushSuiteId(suiteOfRow[row]).equals(suiteId)) {
                    if (chosen != -2) {
                        return false;
                    }
                    chosen = row;
                    lock.notifyAll();
                    Manager.say(new StringBuffer("vorn: push: ").append(connection).append(" launches ")
                            .append(className).toString());
                    return true;
                }
            }
        }
        return false;
    }

    private int choose() {
        while (true) {
            int choice;
            Suite suite = null;
            String className = null;
            String name = null;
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
                if (choice >= 0 && choice < classOfRow.length) {
                    suite = suiteOfRow[choice];
                    className = classOfRow[choice];
                    name = list.getString(choice);
                }
            }
            if (choice < 0) {
                return 0;
            }
            if (suite == null) {
                continue;
            }
            Manager.say(new StringBuffer("vorn: launching ").append(name).toString());
            if (Manager.launch(suite, className, Manager.AFTER_LAUNCHER)) {
                return Manager.NEXT_RUN;
            }
            tell("Launch", new StringBuffer("Cannot run ").append(className).toString());
        }
    }

    // The platform stops the VM: the launcher ends with it.
    void stop() {
        choose(-1);
    }

    private void choose(int choice) {
        synchronized (lock) {
            if (chosen == -2 || choice == -1) {
                chosen = choice;
            }
            lock.notifyAll();
        }
    }

    // Declares the menu layout, then shows the list.
    private void show() {
        Manager.setLauncherMenuCounts(LABELS.length, FIRST_MENU, SECOND_MENU);
        for (int i = 0; i < LABELS.length; i++) {
            Manager.setLauncherMenuEntry(i, LABELS[i], PRIORITIES[i], MENUS[i], false);
        }
        List shown;
        synchronized (lock) {
            shown = list;
        }
        Display.getDisplay(this).setCurrent(shown);
        // The list is the form window's once setCurrent has returned: keys from now on reach it.
        synchronized (lock) {
            boolean back = list == shown;
            if (back && !showing) {
                ready = false;
            }
            showing = back;
        }
        sayWhenReady();
    }

    // An install request: the suite is installed and the list shows it, or an Alert says why it
    // could not be.
    void installRequested(String url) {
        installLater(url, false);
    }

    // The install on a thread of its own, so that the list and its commands go on; `pending` for
    // the install the launcher was started with.
    private void installLater(final String url, final boolean pending) {
        new Thread() {
            public void run() {
                install(url, pending);
            }
        }.start();
    }

    private void install(String url, boolean pending) {
        Manager.say(new StringBuffer("vorn: installing ").append(url).toString());
        try {
            Suite s = Installer.install(url);
            fill(s.getStorageFolder());
            tell("Install", new StringBuffer("Installed ").append(s.getName()).append(' ').append(s.getVersion())
                    .toString());
        } catch (Exception e) {
            String text = "Cannot install ".concat(Installer.refusal(url, e));
            Manager.say("vorn: ".concat(text));
            tell("Install", text);
        } finally {
            if (pending) {
                synchronized (lock) {
                    pendingTold = true;
                }
                // The user may have dismissed the result before it was noted as shown.
                sayWhenReady();
            }
        }
    }

    // What could be installed: the browser's last download and the suites on the storage cards, in
    // the Temp folder and in the local-install folder, offered in a list.
    private void installables() {
        List offered = new List("Install", List.IMPLICIT);
        String downloaded = Installer.getBrowserDownloadUrl();
        if (downloaded != null) {
            offered.append(downloaded, null);
        }
        String[] found = Installer.installables();
        for (int i = 0; i < found.length; i++) {
            offered.append(found[i], null);
        }
        if (offered.size() == 0) {
            String text = "No suite to install: the browser downloaded none, and the storage cards, Temp and the "
                    + "local-install folder hold none";
            Manager.say("vorn: ".concat(text));
            tell("Install", text);
            return;
        }
        offered.addCommand(installChosen);
        offered.addCommand(back);
        offered.setCommandListener(this);
        synchronized (lock) {
            showing = false;
            installables = offered;
        }
        Display.getDisplay(this).setCurrent(offered);
    }

    private void about(int row) {
        Suite s = suiteAt(row);
        if (s == null) {
            return;
        }
        StringBuffer text = new StringBuffer(s.getName()).append(' ').append(s.getVersion()).append('\n')
                .append(s.getVendor());
        String description = s.getAttribute("MIDlet-Description");
        if (description != null) {
            text.append('\n').append(description);
        }
        tell("About", text.toString());
    }

    private void askRemove(int row) {
        Suite s = suiteAt(row);
        if (s == null) {
            return;
        }
        removing = row;
        Alert alert = new Alert("Remove", new StringBuffer("Remove ").append(s.getName())
                .append(" with its data?").toString(), null, AlertType.CONFIRMATION);
        alert.setTimeout(Alert.FOREVER);
        alert.addCommand(confirm);
        alert.addCommand(back);
        alert.setCommandListener(this);
        synchronized (lock) {
            showing = false;
        }
        Display.getDisplay(this).setCurrent(alert);
    }

    private void remove() {
        Suite s = suiteAt(removing);
        removing = -1;
        if (s == null) {
            return;
        }
        String text;
        try {
            Installer.remove(s);
            text = new StringBuffer("Removed ").append(s.getName()).toString();
        } catch (IOException e) {
            text = new StringBuffer("Cannot remove ").append(s.getName()).append(": ").append(e.getMessage())
                    .toString();
        }
        Manager.say("vorn: ".concat(text));
        fill(null);
        tell("Remove", text);
    }

    private Suite suiteAt(int row) {
        synchronized (lock) {
            return row >= 0 && row < suiteOfRow.length ? suiteOfRow[row] : null;
        }
    }

    // An Alert with the text, which Back dismisses.
    private void tell(String title, String text) {
        Alert alert = new Alert(title, text, null, AlertType.INFO);
        alert.setTimeout(Alert.FOREVER);
        alert.addCommand(back);
        alert.setCommandListener(this);
        synchronized (lock) {
            showing = false;
        }
        Display.getDisplay(this).setCurrent(alert);
    }

    public void commandAction(Command c, Displayable d) {
        List shown;
        synchronized (lock) {
            shown = list;
        }
        if (d == installables && (c == installChosen || c == List.SELECT_COMMAND)) {
            int row = installables.getSelectedIndex();
            if (row >= 0) {
                installRequested(installables.getString(row));
            }
        } else if (c == back) {
            removing = -1;
            show();
        } else if (c == confirm) {
            remove();
        } else if (c == List.SELECT_COMMAND || c == launch) {
            int row = shown.getSelectedIndex();
            if (row >= 0) {
                choose(row);
            }
        } else if (c == exit) {
            choose(-1);
        } else if (c == install) {
            installables();
        } else if (c == remove) {
            askRemove(shown.getSelectedIndex());
        } else if (c == about) {
            about(shown.getSelectedIndex());
        }
    }

    protected void startApp() {
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
