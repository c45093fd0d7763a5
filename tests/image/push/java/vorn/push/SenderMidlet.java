package vorn.push;

import java.io.IOException;
import java.io.InputStream;

import javax.microedition.midlet.MIDlet;

// Sends its text (a resource) to the phone's own number at the port that the suite's Receiver is
// registered for, then ends: the message comes back to the phone, whose push registry launches the
// Receiver.
public class SenderMidlet extends MIDlet {
    public SenderMidlet() {
    }

    protected void startApp() {
        try {
            Texts.send("sms://+15550100:5123", text());
            System.out.println("midlet: sent");
        } catch (IOException e) {
            System.out.println("midlet: no text: " + e);
        }
        notifyDestroyed();
    }

    // The text to send, a resource of the suite.
    private String text() throws IOException {
        InputStream in = getClass().getResourceAsStream("message.txt");
        StringBuffer text = new StringBuffer();
        for (int c = in.read(); c >= 0; c = in.read()) {
            text.append((char) c);
        }
        in.close();
        return text.toString();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
