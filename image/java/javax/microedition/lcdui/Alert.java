package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A Screen that shows a text, an image and an activity indicator for a while, or until the user
// dismisses it, and then gives way to the next displayable. It always has a command: while the
// MIDlet gives it none it has DISMISS_COMMAND. An Alert with two or more commands, or whose
// content needs a scroll bar, waits for the user whatever its timeout.
public class Alert extends Screen {
    public static final int FOREVER = -2;
    public static final Command DISMISS_COMMAND = new Command("Done", Command.OK, 0);

    // How long an Alert is shown unless the MIDlet says otherwise.
    private static final int DEFAULT_TIMEOUT = 2000;

    String text;
    // A snapshot of the MIDlet's image when that one is mutable.
    Image image;
    AlertType type;
    private int timeout = DEFAULT_TIMEOUT;
    Gauge indicator;
    // Where a dismissal goes (null: nowhere, the Alert stays).
    Displayable next;
    // Counts the shows: the timer of an earlier show does not end a later one.
    private int shows;

    public Alert(String title) {
        this(title, null, null, null);
    }

    public Alert(String title, String alertText, Image alertImage, AlertType alertType) {
        this.title = title;
        this.text = alertText;
        this.image = Image.snapshot(alertImage);
        this.type = alertType;
        commands.add(DISMISS_COMMAND);
    }

    public String getString() {
        return text;
    }

    public void setString(String str) {
        synchronized (Display.LOCK) {
            text = str;
            if (isCurrent()) {
                NativeUI.alertSetString(str);
            }
        }
    }

    public Image getImage() {
        return image;
    }

    // A mutable image is shown as it is now: later drawing into it does not reach the Alert.
    public void setImage(Image img) {
        synchronized (Display.LOCK) {
            image = Image.snapshot(img);
            if (isCurrent()) {
                NativeUI.alertSetImage(image);
            }
        }
    }

    public AlertType getType() {
        return type;
    }

    public void setType(AlertType t) {
        type = t;
        NativeUI.alertTypeChanged();
    }

    public int getDefaultTimeout() {
        return DEFAULT_TIMEOUT;
    }

    // FOREVER while the Alert has two or more commands.
    public int getTimeout() {
        synchronized (Display.LOCK) {
            return commands.size() >= 2 ? FOREVER : timeout;
        }
    }

    // A new timeout applies from the next show.
    public void setTimeout(int time) {
        if (time <= 0 && time != FOREVER) {
            throw new IllegalArgumentException();
        }
        timeout = time;
        NativeUI.alertTimeoutChanged();
    }

    public Gauge getIndicator() {
        return indicator;
    }

    // A non-interactive Gauge without label, commands, listener, locked size or layout that no
    // Form or other Alert holds.
    public void setIndicator(Gauge g) {
        synchronized (Display.LOCK) {
            if (g != null && (g.interactive || g.owner != null || (g.alert != null && g.alert != this)
                    || g.label != null || g.commands.size() != 0 || g.itemListener != null
                    || g.preferredWidth != -1 || g.preferredHeight != -1 || g.layout != Item.LAYOUT_DEFAULT)) {
                throw new IllegalArgumentException();
            }
            if (indicator != null) {
                indicator.alert = null;
            }
            indicator = g;
            if (g != null) {
                g.alert = this;
            }
            showIndicator();
        }
    }

    // Under the lock: the indicator as it is now, on the Alert that is shown.
    void showIndicator() {
        if (isCurrent()) {
            NativeUI.alertSetIndicator(0, 0, indicator, true);
        }
    }

    // The MIDlet's first command takes DISMISS_COMMAND's place, which cannot be added itself.
    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        if (cmd == DISMISS_COMMAND) {
            return;
        }
        synchronized (Display.LOCK) {
            if (commands.indexOf(cmd) >= 0) {
                return;
            }
            boolean replaced = commands.remove(DISMISS_COMMAND);
            commands.add(cmd);
            if (isCurrent()) {
                cmd.register();
                if (replaced) {
                    NativeUI.setCommands(this);  // one batch: the soft keys change once
                } else {
                    NativeUI.addCommand(cmd);
                }
            }
        }
    }

    // Without commands of the MIDlet's the Alert has DISMISS_COMMAND again.
    public void removeCommand(Command cmd) {
        if (cmd == null || cmd == DISMISS_COMMAND) {
            return;
        }
        synchronized (Display.LOCK) {
            if (!commands.remove(cmd)) {
                return;
            }
            if (commands.size() == 0) {
                commands.add(DISMISS_COMMAND);
                if (isCurrent()) {
                    DISMISS_COMMAND.register();
                    NativeUI.setCommands(this);
                }
            } else if (isCurrent()) {
                NativeUI.removeCommand(cmd);
            }
        }
    }

    int show() {
        int id = NativeUI.showAlert(this);
        if (indicator != null) {
            NativeUI.alertSetIndicator(0, 0, indicator, true);
        }
        if (type != null) {
            type.play();
        }
        // A timed Alert whose content fits waits its timeout; the others wait for the user.
        int wait = commands.size() >= 2 ? FOREVER : timeout;
        if (wait != FOREVER && !NativeUI.alertHasScrollBar()) {
            display.startAlertTimer(this, shows, wait);
        }
        return id;
    }

    void hidden() {
        shows++;
    }

    // The timeout of show number `show` ended (on the event thread): the listener hears of
    // DISMISS_COMMAND, as when the user dismisses the Alert.
    void timedOut(int show) {
        CommandListener l;
        synchronized (Display.LOCK) {
            if (!isCurrent() || show != shows) {
                return;
            }
            l = listener;
        }
        chosen(DISMISS_COMMAND, l);
    }

    // The MIDlet's listener decides; without one (or after setCommandListener(null)) the Alert
    // gives way to the next displayable.
    void chosen(Command c, CommandListener l) {
        if (l == null) {
            NativeUI.alertDismissed();
            Display d = display;
            if (d != null) {
                d.dismiss(this);
            }
            return;
        }
        tell(l, c);
    }
}
