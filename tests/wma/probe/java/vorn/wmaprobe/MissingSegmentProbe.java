package vorn.wmaprobe;

import javax.microedition.io.Connector;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// A text of three segments, sent to the phone's own number over a network that loses the second
// segment: what arrives, and whether it took the minute that the phone waits for a missing segment.
// Prints "probe: <case>: <result>", then "probe: done".
public class MissingSegmentProbe extends ProbeMidlet {
    public MissingSegmentProbe() {
    }

    Case[] cases() {
        return new Case[] {
            new Case("without its second segment") {
                String run() throws Exception {
                    MessageConnection c = (MessageConnection) Connector.open("sms://:5460");
                    try {
                        String sent = Probe.repeat('a', 145).concat(Probe.repeat('b', 145)).concat(Probe.repeat('c', 10));
                        long start = System.currentTimeMillis();
                        String failed = Probe.send(5460, sent);
                        if (failed != null) {
                            return failed;
                        }
                        Message m = Probe.receiveWithin(c, 120);
                        long waited = System.currentTimeMillis() - start;
                        String text = m instanceof TextMessage ? ((TextMessage) m).getPayloadText() : "";
                        boolean firstAndLast = text.equals(Probe.repeat('a', 145).concat(Probe.repeat('c', 10)));
                        return text.length() + " characters" + (firstAndLast ? ", the first and the last segment" : "")
                                + ", after a minute: " + (waited >= 60000);
                    } finally {
                        c.close();
                    }
                }
            },
        };
    }
}
