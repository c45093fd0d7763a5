package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.MessageConnection;

// A thread blocked in receive() on port 5201, with no message coming, until the user's Close (the
// left soft key) closes the connection from the event thread; the receive ends with what it
// throws, printed, and the MIDlet ends.
public class ClosingMidlet extends MIDlet implements CommandListener {
    private final Command close = new Command("Close", Command.SCREEN, 1);
    private MessageConnection connection;

    public ClosingMidlet() {
    }

    protected void startApp() {
        try {
            connection = (MessageConnection) Connector.open("sms://:5201");
        } catch (Exception e) {
            System.out.println("midlet: cannot open: " + e);
            notifyDestroyed();
            return;
        }
        Form form = new Form("Closing");
        form.addCommand(close);
        form.setCommandListener(this);
        Display.getDisplay(this).setCurrent(form);
        new Thread() {
            public void run() {
                try {
                    System.out.println("midlet: receiving");
                    connection.receive();
                    System.out.println("midlet: received a message");
                } catch (Exception e) {
                    System.out.println("midlet: receive ended by " + e);
                }
                notifyDestroyed();
            }
        }.start();
    }

    public void commandAction(Command c, Displayable d) {
        if (c == close) {
            try {
                connection.close();
                System.out.println("midlet: closed");
            } catch (Exception e) {
                System.out.println("midlet: cannot close: " + e);
            }
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
