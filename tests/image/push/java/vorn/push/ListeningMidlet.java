package vorn.push;

import java.io.IOException;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

// A listener on port 5201 and three texts sent to the phone's own number at that port: the
// listener is told of each as it comes, with no receive() of the MIDlet waiting.
public class ListeningMidlet extends MIDlet implements MessageListener {
    private int heard;

    public ListeningMidlet() {
    }

    protected void startApp() {
        try {
            MessageConnection c = (MessageConnection) Connector.open("sms://:5201");
            c.setMessageListener(this);
            for (int i = 1; i <= 3; i++) {
                Texts.send("sms://+15550100:5201", "text " + i);
            }
            System.out.println("midlet: sent 3");
        } catch (IOException e) {
            System.out.println("midlet: cannot listen: " + e);
            notifyDestroyed();
        }
    }

    // Told of each message as it comes, before anything reads it; after the third, the three are
    // read on a thread of its own (a listener must not block) and the MIDlet ends.
    public void notifyIncomingMessage(final MessageConnection c) {
        int n;
        synchronized (this) {
            n = ++heard;
        }
        System.out.println("midlet: notified " + n);
        if (n != 3) {
            return;
        }
        new Thread() {
            public void run() {
                try {
                    for (int i = 0; i < 3; i++) {
                        System.out.println("midlet: read \"" + ((TextMessage) c.receive()).getPayloadText() + "\"");
                    }
                    c.close();
                } catch (IOException e) {
                    System.out.println("midlet: cannot read: " + e);
                }
                notifyDestroyed();
            }
        }.start();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
