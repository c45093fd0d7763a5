package javax.microedition.lcdui;

import com.vorn.lcdui.NativeUI;

// A semantic command of a Displayable or an Item. The native id names it to the form window and
// comes back with the command event when the user chooses it; the display gives it one each time
// its displayable is shown (the ids start again after every reset of the form window).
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

    // A new id, before the command is handed to the form window.
    void register() {
        id = NativeUI.nextNativeId();
    }
}
