package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;

// Sends a binary message (a WDP datagram through the phone's WAP stack) to its own number at port
// 5202, which it has open, and receives it there; prints its bytes and sender, then ends.
public class DatagramMidlet extends MIDlet {
    public DatagramMidlet() {
    }

    protected void startApp() {
        try {
            MessageConnection server = (MessageConnection) Connector.open("sms://:5202");
            Texts.sendBinary("sms://+15550100:5202", new byte[] {1, 2, 3, (byte) 0xff});
            System.out.println("midlet: sent");
            Message m = server.receive();
            System.out.println("midlet: received " + Texts.describe(m));
            server.close();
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
