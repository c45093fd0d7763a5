package vorn.push;

import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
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
        sendMessage(address, text, null);
    }

    static void sendBinary(String address, byte[] data) {
        sendMessage(address, null, data);
    }

    // A text message, or a binary one when the text is null.
    private static void sendMessage(String address, String text, byte[] data) {
        try {
            MessageConnection c = (MessageConnection) Connector.open(address);
            Message m;
            if (text != null) {
                m = c.newMessage(MessageConnection.TEXT_MESSAGE);
                ((TextMessage) m).setPayloadText(text);
            } else {
                m = c.newMessage(MessageConnection.BINARY_MESSAGE);
                ((BinaryMessage) m).setPayloadData(data);
            }
            c.send(m);
            c.close();
        } catch (Exception e) {
            System.out.println("midlet: cannot send: " + e);
        }
    }

    // A text in quotes, a binary message's bytes in hexadecimal; then its sender.
    static String describe(Message m) {
        StringBuffer b = new StringBuffer();
        if (m instanceof TextMessage) {
            b.append('"').append(((TextMessage) m).getPayloadText()).append('"');
        } else {
            byte[] data = ((BinaryMessage) m).getPayloadData();
            b.append("bytes");
            for (int i = 0; i < data.length; i++) {
                b.append(' ').append(Integer.toHexString((data[i] & 0xff) | 0x100).substring(1));
            }
        }
        return b.append(" from ").append(m.getAddress()).toString();
    }
}
