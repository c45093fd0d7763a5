package javax.microedition.lcdui;

import com.vorn.lcdui.CommandList;
import com.vorn.lcdui.NativeUI;

// Something that can be shown on the display: its commands, ticker and title, which the natives
// read when it is shown. The display shows it through its peer (see show()).
public abstract class Displayable {
    CommandList commands = new CommandList();
    Ticker ticker;
    String title;
    Display display;
    CommandListener listener;

    Displayable() {
    }

    public String getTitle() {
        return title;
    }

    public void setTitle(String s) {
        title = s;
        if (isShown()) {
            NativeUI.setTitle(s);
        }
    }

    public Ticker getTicker() {
        return ticker;
    }

    public void setTicker(Ticker t) {
        ticker = t;
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        if (commands.add(cmd) && isShown()) {
            cmd.register();
            NativeUI.addCommand(cmd);
        }
    }

    public void removeCommand(Command cmd) {
        if (cmd != null && commands.remove(cmd) && isShown()) {
            NativeUI.removeCommand(cmd);
        }
    }

    public void setCommandListener(CommandListener l) {
        listener = l;
    }

    public boolean isShown() {
        return display != null && display.current == this;
    }

    public int getWidth() {
        return NativeUI.getDisplayWidth();
    }

    public int getHeight() {
        return NativeUI.getDisplayHeight();
    }

    protected void sizeChanged(int w, int h) {
    }

    // Shows the displayable on the form window: the id or peer handle its events carry.
    abstract int show();

    // Its commands get their ids for this show.
    void registerCommands() {
        for (int i = 0; i < commands.size(); i++) {
            commands.get(i).register();
        }
    }

    // Shown or hidden by the display.
    void shown() {
    }

    void hidden() {
    }

    // A command of this displayable was chosen.
    void commandChosen(int id) {
        Command c = commands.byId(id);
        CommandListener l = listener;
        if (c != null && l != null) {
            l.commandAction(c, this);
        }
    }
}
