package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A semantic command of a Displayable or an Item. The native id names it to the form window and
// comes back with the command event when the user chooses it. The ids start again after every
// reset of the form window, so a command takes a new one the first time it is shown after a
// reset, and keeps it while it stays on screen: a command that a screen and its items (or two
// items) share is one command to the form window, whichever soft key shows it.
public class Command {
    public static final int SCREEN = 1;
    public static final int BACK = 2;
    public static final int CANCEL = 3;
    public static final int OK = 4;
    public static final int HELP = 5;
    public static final int STOP = 6;
    public static final int EXIT = 7;
    public static final int ITEM = 8;

    String label;
    int type;
    int priority;
    int id;
    String longLabel;
    // The form-window generation the id belongs to (0: none yet).
    private int generation;

    public Command(String label, int commandType, int priority) {
        this(label, null, commandType, priority);
    }

    public Command(String shortLabel, String longLabel, int commandType, int priority) {
        if (shortLabel == null) {
            throw new NullPointerException();
        }
        if (commandType < SCREEN || commandType > ITEM) {
            throw new IllegalArgumentException();
        }
        this.label = shortLabel;
        this.longLabel = longLabel;
        this.type = commandType;
        this.priority = priority;
    }

    public String getLabel() {
        return label;
    }

    public String getLongLabel() {
        return longLabel;
    }

    public int getCommandType() {
        return type;
    }

    public int getPriority() {
        return priority;
    }

    // The id the form window knows the command by.
    public int nativeId() {
        return id;
    }

    // An id of this form-window generation, before the command is handed to the form window.
    void register() {
        int now = Display.commandGeneration();
        if (generation != now) {
            id = NativeUI.nextNativeId();
            generation = now;
        }
    }
}
