package vorn.push;

import javax.microedition.io.Connector;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// Sends texts for the suite's MIDlets, printing what failed.
final class Texts {
    private Texts() {
    }

    static void send(String address, String text) {
        try {
            MessageConnection c = (MessageConnection) Connector.open(address);
            TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE);
            m.setPayloadText(text);
            c.send(m);
            c.close();
        } catch (Exception e) {
            System.out.println("midlet: cannot send: " + e);
        }
    }
}
