package javax.microedition.lcdui;

import com.vorn.lcdui.CommandList;
import com.vorn.lcdui.NativeUI;

// An element of a Form (or the indicator Gauge of an Alert). Its commands, default command and
// label are read by the natives when its peer is made; the peer's handle names it to the form
// window afterwards (0: no peer).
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

    // Every layout directive: any other bit makes a layout value illegal.
    private static final int LAYOUT_BITS = LAYOUT_CENTER | LAYOUT_VCENTER | LAYOUT_NEWLINE_BEFORE
            | LAYOUT_NEWLINE_AFTER | LAYOUT_SHRINK | LAYOUT_EXPAND | LAYOUT_VSHRINK | LAYOUT_VEXPAND | LAYOUT_2;

    CommandList commands = new CommandList();
    Command defaultCommand;
    String label;
    int layout;
    int handle;
    Form owner;
    ItemCommandListener itemListener;
    // The locked preferred size (-1: not locked).
    int preferredWidth = -1;
    int preferredHeight = -1;

    Item(String label) {
        this.label = label;
    }

    static int checkedLayout(int layout) {
        if ((layout & ~LAYOUT_BITS) != 0) {
            throw new IllegalArgumentException();
        }
        return layout;
    }

    // The indicator of an Alert takes no label, commands, listener, size or layout.
    boolean inAlert() {
        return false;
    }

    private void checkNotInAlert() {
        if (inAlert()) {
            throw new IllegalStateException();
        }
    }

    public String getLabel() {
        return label;
    }

    public void setLabel(String label) {
        checkNotInAlert();
        synchronized (Display.LOCK) {
            this.label = label;
            if (handle != 0) {
                NativeUI.itemSetLabel(handle, label);
            }
        }
    }

    public int getLayout() {
        return layout;
    }

    public void setLayout(int layout) {
        checkNotInAlert();
        this.layout = checkedLayout(layout);
        NativeUI.itemLayoutChanged();
    }

    public void addCommand(Command cmd) {
        checkNotInAlert();
        if (cmd == null) {
            throw new NullPointerException();
        }
        synchronized (Display.LOCK) {
            if (commands.add(cmd) && handle != 0) {
                cmd.register();
                NativeUI.itemAddCommand(handle, cmd);
            }
        }
    }

    // Removing the default command leaves the item without one.
    public void removeCommand(Command cmd) {
        synchronized (Display.LOCK) {
            if (cmd == null || !commands.remove(cmd)) {
                return;
            }
            if (cmd == defaultCommand) {
                defaultCommand = null;
            }
            if (handle != 0) {
                NativeUI.itemRemoveCommand(handle, cmd);
            }
        }
    }

    public void setDefaultCommand(Command cmd) {
        checkNotInAlert();
        synchronized (Display.LOCK) {
            defaultCommand = cmd;
            if (cmd != null) {
                addCommand(cmd);
            }
            if (handle != 0) {
                NativeUI.itemSetDefaultCommand(handle, cmd);
            }
        }
    }

    public void setItemCommandListener(ItemCommandListener l) {
        checkNotInAlert();
        itemListener = l;
    }

    // ---- Sizes ----

    // The kinds of item window, as the form window's create natives number them.
    static final int KIND_STRING_ITEM = 7;
    static final int KIND_TEXT_FIELD = 8;
    static final int KIND_CHOICE_GROUP = 9;
    static final int KIND_DATE_FIELD = 10;
    static final int KIND_IMAGE_ITEM = 11;
    static final int KIND_GAUGE = 12;
    static final int KIND_CUSTOM_ITEM = 13;
    static final int KIND_SPACER = 14;

    // The item's size, its label over its content, as the form window lays it out (width in the
    // high word, height in the low one): each kind says what its window holds. The form window
    // gives an item the size of its content, so this is its least and its best size alike, but
    // for a CustomItem, whose minimum and preferred content sizes are the MIDlet's.
    abstract long size(boolean preferred);

    // The size of the label over a window of this kind for this content.
    final long size(int kind, String text, int appearance, int a, int b) {
        return NativeUI.itemSize(label, kind, text, appearance, a, b);
    }

    public int getMinimumWidth() {
        return (int) (size(false) >>> 32);
    }

    public int getMinimumHeight() {
        return (int) size(false);
    }

    // A locked size is answered as locked, but never below the minimum.
    public int getPreferredWidth() {
        int min = getMinimumWidth();
        int w = preferredWidth != -1 ? preferredWidth : (int) (size(true) >>> 32);
        return w < min ? min : w;
    }

    public int getPreferredHeight() {
        int min = getMinimumHeight();
        int h = preferredHeight != -1 ? preferredHeight : (int) size(true);
        return h < min ? min : h;
    }

    // -1 unlocks a dimension.
    public void setPreferredSize(int width, int height) {
        if (width < -1 || height < -1) {
            throw new IllegalArgumentException();
        }
        checkNotInAlert();
        preferredWidth = width;
        preferredHeight = height;
        NativeUI.itemPreferredSizeChanged();
    }

    // The MIDlet changed the item's state itself: its form's ItemStateListener hears of it on the
    // event thread, as of the user's changes. A shown item's peer hands over the value it shows
    // first.
    public void notifyStateChanged() {
        final Form form = owner;
        if (form == null) {
            throw new IllegalStateException();
        }
        synchronized (Display.LOCK) {
            if (handle != 0) {
                NativeUI.formCommitItem(0, handle);
            }
        }
        final Item item = this;
        Display.later(new Runnable() {
            public void run() {
                form.itemStateChanged(item);
            }
        });
    }

    // Its commands get their ids for this show of its form.
    void registerCommands() {
        for (int i = 0; i < commands.size(); i++) {
            commands.get(i).register();
        }
    }

    // A command of this item was chosen (on the event thread).
    void commandChosen(int id) {
        Command c;
        ItemCommandListener l;
        synchronized (Display.LOCK) {
            c = commands.byId(id);
            l = itemListener;
        }
        if (c != null && l != null) {
            try {
                l.commandAction(c, this);
            } catch (Throwable t) {
                Display.report(t);
            }
        }
    }

    // Makes the item's peer on the form window (under the display's lock): its handle, or 0 when
    // none was made.
    abstract int createPeer();

    // The item's peer joined the shown form, or left it (the form was hidden, or the item deleted).
    void placed() {
    }

    void removed() {
    }
}
