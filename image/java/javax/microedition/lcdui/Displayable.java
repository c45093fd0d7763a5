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
        synchronized (Display.LOCK) {
            title = s;
            if (isCurrent()) {
                NativeUI.setTitle(s);
            }
        }
    }

    public Ticker getTicker() {
        return ticker;
    }

    // While shown, the form window shows the new ticker at once (or takes the old one away).
    public void setTicker(Ticker t) {
        synchronized (Display.LOCK) {
            Ticker old = ticker;
            if (old == t) {
                return;
            }
            if (isCurrent()) {
                if (t != null) {
                    ticker = t;
                    NativeUI.setTicker(this, t.text);
                } else {
                    // The form window removes a ticker that it is given without text; the old
                    // Ticker keeps its own text for the MIDlet.
                    String text = old.text;
                    NativeUI.setTicker(this, null);
                    old.text = text;
                }
                if (this instanceof Canvas) {
                    // The picture moves with the ticker's band.
                    ((Canvas) this).repaint();
                }
            }
            ticker = t;
        }
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        synchronized (Display.LOCK) {
            if (commands.add(cmd) && isCurrent()) {
                cmd.register();
                NativeUI.addCommand(cmd);
            }
        }
    }

    public void removeCommand(Command cmd) {
        synchronized (Display.LOCK) {
            if (cmd != null && commands.remove(cmd) && isCurrent()) {
                NativeUI.removeCommand(cmd);
            }
        }
    }

    public void setCommandListener(CommandListener l) {
        listener = l;
        NativeUI.displayableListenerChanged();
    }

    // Current on its display while the MIDlet is in the foreground.
    public boolean isShown() {
        return isCurrent() && Display.inForeground();
    }

    // The form window holds this displayable's peer.
    final boolean isCurrent() {
        Display d = display;
        return d != null && d.current == this;
    }

    public int getWidth() {
        return NativeUI.getDisplayWidth();
    }

    public int getHeight() {
        return NativeUI.getDisplayHeight();
    }

    protected void sizeChanged(int w, int h) {
    }

    // Shows the displayable on the form window (under the display's lock): the id or peer handle
    // its events carry.
    abstract int show();

    // Its commands get their ids for this show.
    void registerCommands() {
        for (int i = 0; i < commands.size(); i++) {
            commands.get(i).register();
        }
    }

    // Shown or hidden by the display (under its lock: no MIDlet code runs here).
    void shown() {
    }

    void hidden() {
    }

    // The MIDlet hears that the displayable was shown or hidden (on the event thread).
    void notifyShown() {
    }

    void notifyHidden() {
    }

    // A command of this displayable was chosen (on the event thread).
    void commandChosen(int id) {
        Command c;
        CommandListener l;
        synchronized (Display.LOCK) {
            c = commands.byId(id);
            l = listener;
        }
        if (c != null) {
            chosen(c, l);
        }
    }

    // What a chosen command does: the listener hears of it.
    void chosen(Command c, CommandListener l) {
        if (l != null) {
            tell(l, c);
        }
    }

    // The MIDlet's listener hears of a command; its failure is reported.
    final void tell(CommandListener l, Command c) {
        try {
            l.commandAction(c, this);
        } catch (Throwable t) {
            Display.report(t);
        }
    }
}
