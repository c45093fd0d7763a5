package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// Launched by its push registration: it lists the suite's registrations with input waiting,
// opens its port and reads the message that launched it, then ends.
public class ReceiverMidlet extends MIDlet {
    public ReceiverMidlet() {
    }

    protected void startApp() {
        try {
            String[] waiting = PushRegistry.listConnections(true);
            for (int i = 0; i < waiting.length; i++) {
                System.out.println("midlet: waiting " + waiting[i] + " for " + PushRegistry.getMIDlet(waiting[i]));
            }
            MessageConnection c = (MessageConnection) Connector.open("sms://:5123");
            Message m = c.receive();
            String text = m instanceof TextMessage ? ((TextMessage) m).getPayloadText() : "(binary)";
            System.out.println("midlet: received \"" + text + "\" from " + m.getAddress());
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
