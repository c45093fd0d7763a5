package vorn.wmaprobe;

import javax.microedition.io.Connector;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

// The messaging API tried as a MIDlet author would, with texts to the phone's own number: a port
// opened twice, a closed port opened again, texts longer than one SMS, texts and binary messages
// too long for any number of segments, and a listener set while messages wait. Each case prints
// one line "probe: <case>: <result>", then "probe: done".
public class MessagingProbe extends ProbeMidlet {
    // How long a receive waits for a message that should come at once.
    private static final int WAIT_SECONDS = 20;

    public MessagingProbe() {
    }

    Case[] cases() {
        return new Case[] {
            new Case("open twice") {
                String run() throws Exception {
                    openTwice();
                    return null;
                }
            },
            new Case("long texts") {
                String run() throws Exception {
                    longTexts();
                    return null;
                }
            },
            new Case("too long") {
                String run() throws Exception {
                    tooLong();
                    return null;
                }
            },
            new Case("listeners") {
                String run() throws Exception {
                    return listenerOfWaitingMessages();
                }
            },
        };
    }

    private static String received(MessageConnection c) {
        try {
            return Probe.describe(Probe.receiveWithin(c, WAIT_SECONDS));
        } catch (Throwable t) {
            return t.toString();
        }
    }

    // A second open of an open port is refused and the first connection still receives; once it is
    // closed, the port opens again and receives.
    private static void openTwice() throws Exception {
        MessageConnection first = (MessageConnection) Connector.open("sms://:5440");
        String second;
        try {
            MessageConnection c = (MessageConnection) Connector.open("sms://:5440");
            second = "opened";
            c.close();
        } catch (Exception e) {
            second = e.toString();
        }
        Probe.print("second open", second);
        Probe.send(5440, "to the first");
        Probe.print("first receives", received(first));
        first.close();
        MessageConnection again = (MessageConnection) Connector.open("sms://:5440");
        Probe.send(5440, "after the close");
        Probe.print("reopened receives", received(again));
        again.close();
    }

    // Texts of several segments arrive as one message each, and the text after them as itself.
    private static void longTexts() throws Exception {
        MessageConnection c = (MessageConnection) Connector.open("sms://:5441");
        String[] texts = {Probe.repeat('a', 160), Probe.repeat('\u00e9', 100), "b"};
        for (int i = 0; i < texts.length; i++) {
            TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE, Probe.OWN.concat(":5441"));
            m.setPayloadText(texts[i]);
            int segments = c.numberOfSegments(m);
            c.send(m);
            String result;
            try {
                Message got = Probe.receiveWithin(c, WAIT_SECONDS);
                String text = got instanceof TextMessage ? ((TextMessage) got).getPayloadText() : "";
                result = text.length() + " characters, " + (text.equals(texts[i]) ? "as sent" : "not as sent");
            } catch (Throwable t) {
                result = t.toString();
            }
            Probe.print("text in " + segments + " segments", result);
        }
        c.close();
    }

    // A text or binary message that no number of segments can carry is refused as the API says.
    private static void tooLong() throws Exception {
        MessageConnection c = (MessageConnection) Connector.open(Probe.OWN.concat(":5442"));
        TextMessage text = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE);
        text.setPayloadText(Probe.repeat('x', 256 * 145));
        BinaryMessage binary = (BinaryMessage) c.newMessage(MessageConnection.BINARY_MESSAGE);
        binary.setPayloadData(new byte[256 * 127]);
        Message[] messages = {text, binary};
        String[] names = {"too long a text", "too long a binary message"};
        for (int i = 0; i < messages.length; i++) {
            String result;
            try {
                c.send(messages[i]);
                result = "sent";
            } catch (Exception e) {
                result = e.getClass().getName();
            }
            Probe.print(names[i], result.concat(", segments " + c.numberOfSegments(messages[i])));
        }
        c.close();
    }

    // Counts what it is told, and lets a waiting thread know.
    static final class Counter implements MessageListener {
        private int told;

        public synchronized void notifyIncomingMessage(MessageConnection c) {
            told++;
            notifyAll();
        }

        // Once it was told `n` times, or after WAIT_SECONDS: how often it was told.
        synchronized int await(int n) throws InterruptedException {
            long end = System.currentTimeMillis() + WAIT_SECONDS * 1000L;
            for (long left; told < n && (left = end - System.currentTimeMillis()) > 0;) {
                wait(left);
            }
            return told;
        }
    }

    // Two messages come while one listener is set and nobody reads them; a listener set then is
    // told of each of them once.
    private static String listenerOfWaitingMessages() throws Exception {
        MessageConnection c = (MessageConnection) Connector.open("sms://:5443");
        Counter first = new Counter();
        c.setMessageListener(first);
        Probe.send(5443, "one");
        Probe.send(5443, "two");
        int firstTold = first.await(2);
        Counter second = new Counter();
        c.setMessageListener(second);
        int secondTold = second.await(2);
        // Texts may come in another order than they were sent.
        String one = received(c);
        String two = received(c);
        String read = one.compareTo(two) < 0 ? one.concat(" ").concat(two) : two.concat(" ").concat(one);
        c.close();
        return "the first told of " + firstTold + ", the new one of " + secondTold + " waiting; read " + read;
    }
}
