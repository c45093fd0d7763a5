package javax.microedition.lcdui;

import com.vorn.lcdui.CommandList;
import com.vorn.lcdui.NativeUI;

// An element of a Form. Its commands, default command and label are read by the natives when its
// peer is made; the peer's handle names it to the form window afterwards (0: no peer).
public abstract class Item {
    public static final int LAYOUT_DEFAULT = 0;
    public static final int LAYOUT_LEFT = 1;
    public static final int LAYOUT_RIGHT = 2;
    public static final int LAYOUT_CENTER = 3;
    public static final int LAYOUT_TOP = 0x10;
    public static final int LAYOUT_BOTTOM = 0x20;
    public static final int LAYOUT_VCENTER = 0x30;
    public static final int LAYOUT_NEWLINE_BEFORE = 0x100;
    public static final int LAYOUT_NEWLINE_AFTER = 0x200;
    public static final int LAYOUT_SHRINK = 0x400;
    public static final int LAYOUT_EXPAND = 0x800;
    public static final int LAYOUT_VSHRINK = 0x1000;
    public static final int LAYOUT_VEXPAND = 0x2000;
    public static final int LAYOUT_2 = 0x4000;
    public static final int PLAIN = 0;
    public static final int HYPERLINK = 1;
    public static final int BUTTON = 2;

    CommandList commands = new CommandList();
    Command defaultCommand;
    String label;
    int layout;
    int handle;
    Form owner;
    ItemCommandListener itemListener;

    Item(String label) {
        this.label = label;
    }

    public String getLabel() {
        return label;
    }

    public void setLabel(String label) {
        this.label = label;
        if (handle != 0) {
            NativeUI.itemSetLabel(handle, label);
        }
    }

    public int getLayout() {
        return layout;
    }

    public void setLayout(int layout) {
        this.layout = layout;
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        if (commands.add(cmd) && handle != 0) {
            cmd.register();
            NativeUI.itemAddCommand(handle, cmd);
        }
    }

    public void removeCommand(Command cmd) {
        if (cmd != null && commands.remove(cmd) && handle != 0) {
            NativeUI.itemRemoveCommand(handle, cmd);
        }
    }

    public void setDefaultCommand(Command cmd) {
        defaultCommand = cmd;
        if (cmd != null) {
            addCommand(cmd);
        }
        if (handle != 0) {
            NativeUI.itemSetDefaultCommand(handle, cmd);
        }
    }

    public void setItemCommandListener(ItemCommandListener l) {
        itemListener = l;
    }

    // Its commands get their ids for this show of its form.
    void registerCommands() {
        for (int i = 0; i < commands.size(); i++) {
            commands.get(i).register();
        }
    }

    // A command of this item was chosen.
    void commandChosen(int id) {
        Command c = commands.byId(id);
        ItemCommandListener l = itemListener;
        if (c != null && l != null) {
            l.commandAction(c, this);
        }
    }

    // Makes the item's peer on the form window: its handle, or 0 when none was made.
    abstract int createPeer();

    // The item's peer joined the shown form, or left it (the form was hidden, or the item deleted).
    void placed() {
    }

    void removed() {
    }
}
