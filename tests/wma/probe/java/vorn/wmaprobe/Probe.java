package vorn.wmaprobe;

import java.io.IOException;

import javax.microedition.io.Connector;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// What the probes share: their lines, texts sent to the phone's own number (which the network
// brings back), and a receive that gives up after a while rather than wait for ever. Not a MIDlet:
// the push probe names it where a MIDlet is asked for.
final class Probe {
    static final String OWN = "sms://+15550100";

    private Probe() {
    }

    static void print(String name, String result) {
        System.out.println("probe: ".concat(name).concat(": ").concat(result));
    }

    static String repeat(char c, int n) {
        StringBuffer b = new StringBuffer(n);
        for (int i = 0; i < n; i++) {
            b.append(c);
        }
        return b.toString();
    }

    // Sends a text to the phone's own number at the port; what failed, or null.
    static String send(int port, String text) {
        try {
            MessageConnection c = (MessageConnection) Connector.open(OWN.concat(":").concat(String.valueOf(port)));
            try {
                TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE);
                m.setPayloadText(text);
                c.send(m);
            } finally {
                c.close();
            }
            return null;
        } catch (Throwable t) {
            return t.toString();
        }
    }

    // The next message of the connection; when none has come within `seconds`, the connection is
    // closed, which ends the receive with InterruptedIOException.
    static Message receiveWithin(final MessageConnection c, final int seconds) throws IOException {
        final boolean[] received = new boolean[1];
        Thread watchdog = new Thread() {
            public void run() {
                long end = System.currentTimeMillis() + seconds * 1000L;
                try {
                    synchronized (received) {
                        for (long left; !received[0] && (left = end - System.currentTimeMillis()) > 0;) {
                            received.wait(left);
                        }
                        if (!received[0]) {
                            c.close();
                        }
                    }
                } catch (Exception e) {
                    // the receive ends by itself
                }
            }
        };
        watchdog.start();
        try {
            return c.receive();
        } finally {
            synchronized (received) {
                received[0] = true;
                received.notifyAll();
            }
        }
    }

    // A message received as the probes print it: a text in quotes.
    static String describe(Message m) {
        return m instanceof TextMessage ? "\"".concat(((TextMessage) m).getPayloadText()).concat("\"") : "not a text";
    }
}
