package vorn.push;

import javax.microedition.midlet.MIDlet;

// Sends a binary message (a WDP datagram) to the phone's own number at the port that the suite's
// Receiver is registered for, then ends: the push registry launches the Receiver for it.
public class BinarySenderMidlet extends MIDlet {
    public BinarySenderMidlet() {
    }

    protected void startApp() {
        Texts.sendBinary("sms://+15550100:5123", new byte[] {0x0b, 0x1e, 0x57});
        System.out.println("midlet: sent");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
