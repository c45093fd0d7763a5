package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;

// Launched by its push registration: it lists the suite's registrations with input waiting,
// opens its port and reads the message (text or binary) that launched it, then ends.
public class ReceiverMidlet extends MIDlet {
    public ReceiverMidlet() {
    }

    protected void startApp() {
        try {
            Texts.printWaiting();
            MessageConnection c = (MessageConnection) Connector.open("sms://:5123");
            Message m = c.receive();
            System.out.println("midlet: received " + Texts.describe(m));
            c.close();
        } catch (Exception e) {
            System.out.println("midlet: cannot receive: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
