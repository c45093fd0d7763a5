package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Form;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// A thread blocked in receive() on port 5200 until the user's Send (the left soft key) sends a
// text to the phone's own number at that port; then it prints the text and the MIDlet ends.
public class BlockedMidlet extends MIDlet implements CommandListener {
    private final Command send = new Command("Send", Command.SCREEN, 1);

    public BlockedMidlet() {
    }

    protected void startApp() {
        Form form = new Form("Blocked");
        form.addCommand(send);
        form.setCommandListener(this);
        Display.getDisplay(this).setCurrent(form);
        new Thread() {
            public void run() {
                try {
                    MessageConnection c = (MessageConnection) Connector.open("sms://:5200");
                    System.out.println("midlet: receiving");
                    TextMessage m = (TextMessage) c.receive();
                    System.out.println("midlet: woken by \"" + m.getPayloadText() + "\"");
                    c.close();
                } catch (Exception e) {
                    System.out.println("midlet: cannot receive: " + e);
                }
                notifyDestroyed();
            }
        }.start();
    }

    public void commandAction(Command c, Displayable d) {
        if (c == send) {
            Texts.send("sms://+15550100:5200", "wake up");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
