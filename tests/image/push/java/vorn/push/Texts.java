package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// Sends texts for the suite's MIDlets, printing what failed; prints what push launched them for.
final class Texts {
    private Texts() {
    }

    // The suite's registrations with input waiting, each with its MIDlet.
    static void printWaiting() {
        String[] waiting = PushRegistry.listConnections(true);
        for (int i = 0; i < waiting.length; i++) {
            System.out.println("midlet: waiting " + waiting[i] + " for " + PushRegistry.getMIDlet(waiting[i]));
        }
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
