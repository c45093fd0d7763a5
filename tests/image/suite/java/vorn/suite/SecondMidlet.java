package vorn.suite;

import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.lcdui.StringItem;
import javax.microedition.midlet.MIDlet;

// The test suite's second MIDlet: a Form whose Done command (the left soft key) ends it.
public class SecondMidlet extends MIDlet implements CommandListener {
    private Form form;

    public SecondMidlet() {
    }

    protected void startApp() {
        if (form == null) {
            form = new Form("Second");
            form.append(new StringItem(null, "The second MIDlet of the suite " + getAppProperty("MIDlet-Name")));
            form.addCommand(new Command("Done", Command.EXIT, 1));
            form.setCommandListener(this);
        }
        Display.getDisplay(this).setCurrent(form);
        System.out.println("second: started");
    }

    public void commandAction(Command c, Displayable d) {
        destroyApp(true);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        System.out.println("second: destroyed");
    }
}
