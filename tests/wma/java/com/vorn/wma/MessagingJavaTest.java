package com.vorn.wma;

import com.vorn.ams.TestSuites;
import com.vorn.kernel.Event;
import com.vorn.kernel.EventDispatcher;
import com.vorn.push.Push;
import java.io.IOException;
import java.io.InterruptedIOException;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.PushRegistry;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

// The messaging and push classes run by wma_java_tests: each method is one step the C++ test
// calls, returning what it found (0 for a sequence that went as expected, else the failed step).
public final class MessagingJavaTest {
    private static String launchedConnection;
    private static String launchedMidlet;
    private static String launchedSuite;
    private static MessageConnection server;

    private MessagingJavaTest() {
    }

    // Sends a text through a client connection; the number of segments the connection reckons.
    static int sendText(String url, String text) throws IOException {
        MessageConnection c = (MessageConnection) Connector.open(url);
        TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE);
        m.setPayloadText(text);
        int segments = c.numberOfSegments(m);
        c.send(m);
        c.close();
        return segments;
    }

    static int sendBinary(String url, int length) throws IOException {
        MessageConnection c = (MessageConnection) Connector.open(url);
        BinaryMessage m = (BinaryMessage) c.newMessage(MessageConnection.BINARY_MESSAGE);
        byte[] data = new byte[length];
        for (int i = 0; i < length; i++) {
            data[i] = (byte) i;
        }
        m.setPayloadData(data);
        c.send(m);
        c.close();
        return 0;
    }

    // Opens a server connection and receives one message: "address|payload|has a time".
    static String receiveOne(String url) throws IOException {
        MessageConnection c = (MessageConnection) Connector.open(url);
        Message m = c.receive();
        c.close();
        StringBuffer b = new StringBuffer(m.getAddress()).append('|');
        if (m instanceof TextMessage) {
            b.append(((TextMessage) m).getPayloadText());
        } else {
            byte[] data = ((BinaryMessage) m).getPayloadData();
            for (int i = 0; i < data.length; i++) {
                b.append(data[i]).append(',');
            }
        }
        return b.append('|').append(m.getTimestamp() != null && m.getTimestamp().getTime() > 0).toString();
    }

    // URLs that must be refused; 0 when each was, else the number of the first that was not.
    static int refusedUrls() {
        String[] urls = {"ftp://host", "sms://+12a", "sms://:70000", "sms://:", "sms://123:5x", "nothing"};
        for (int i = 0; i < urls.length; i++) {
            try {
                Connector.open(urls[i]).close();
                return i + 1;
            } catch (ConnectionNotFoundException e) {
                if (i != 0) {
                    return i + 1;
                }
            } catch (IllegalArgumentException e) {
                if (i == 0) {
                    return i + 1;
                }
            } catch (IOException e) {
                return i + 1;
            }
        }
        return 0;
    }

    // Registration at run time, as a MIDlet of suite-1 (the probe suite of the image) does it.
    static int registrations() throws Exception {
        Push.runningSuite = "suite-1";
        Push.suiteNumber = 0x12;
        String me = "vorn.wmaprobe.MessagingProbe";
        TestSuites.enter(me);
        try {
            return registrationsOf(me);
        } finally {
            TestSuites.enter(null);
        }
    }

    private static int registrationsOf(String me) throws Exception {
        PushRegistry.registerConnection("sms://:6000", me, "+49*");
        String[] listed = PushRegistry.listConnections(false);
        if (listed.length != 1 || !listed[0].equals("sms://:6000")) {
            return 1;
        }
        if (!me.equals(PushRegistry.getMIDlet("sms://:6000")) || !"+49*".equals(PushRegistry.getFilter("sms://:6000"))) {
            return 2;
        }
        try {
            PushRegistry.registerConnection("sms://:6000", me, "*");
            return 3;
        } catch (IOException e) {
            // registered already
        }
        String[][] injections = {
            {"sms://:6001,*,x,y,0000\nPsms://:6002", "*"}, {"sms://:6001", "*\nPsocket://:80,*,x,suite-1,0000"},
            {"sms://:6001", "a,b"}, {"sms://:6001", "a\rb"}, {"sms://:6001", "a\0b"},
            {"socket://:0", "*"}, {"socket://:65536", "*"}, {"sms://:65536", "*"}, {"sms://:-1", "*"},
        };
        for (int i = 0; i < injections.length; i++) {
            try {
                PushRegistry.registerConnection(injections[i][0], me, injections[i][1]);
                return 10 + i;
            } catch (IllegalArgumentException e) {
                // refused
            }
        }
        StringBuffer longFilter = new StringBuffer();
        for (int i = 0; i < 1000; i++) {
            longFilter.append('9');
        }
        try {
            PushRegistry.registerConnection("sms://:6003", me, longFilter.toString());
            return 20;
        } catch (IllegalArgumentException e) {
            // the line would not fit 1023 bytes
        }
        try {
            PushRegistry.registerConnection("ftp://:21", me, "*");
            return 21;
        } catch (ConnectionNotFoundException e) {
            // another scheme
        }
        String[] notMidlets = {"com.vorn.NoSuchMidlet", "com.vorn.wma.MessagingJavaTest", "vorn.wmaprobe.Probe"};
        for (int i = 0; i < notMidlets.length; i++) {
            try {
                PushRegistry.registerConnection("sms://:6004", notMidlets[i], "*");
                return 22;
            } catch (ClassNotFoundException e) {
                // no MIDlet of the suite
            }
        }
        if (PushRegistry.listConnections(false).length != 1) {
            return 23;
        }
        if (PushRegistry.registerAlarm(me, 1000) != 0 || PushRegistry.registerAlarm(me, 2000) != 1000
                || PushRegistry.registerAlarm(me, 0) != 2000 || PushRegistry.registerAlarm(me, 0) != 0) {
            return 30;
        }
        // An alarm set in the past (a negative time) is the previous time of the next one.
        if (PushRegistry.registerAlarm(me, -5) != 0 || PushRegistry.registerAlarm(me, 3000) != -5
                || PushRegistry.registerAlarm(me, 0) != 3000) {
            return 31;
        }
        Push.runningSuite = "suite-2";
        try {
            PushRegistry.unregisterConnection("sms://:6000");
            return 40;
        } catch (SecurityException e) {
            // another suite's
        }
        if (PushRegistry.getMIDlet("sms://:6000") != null || PushRegistry.listConnections(false).length != 0) {
            return 41;
        }
        Push.runningSuite = "suite-1";
        if (!PushRegistry.unregisterConnection("sms://:6000") || PushRegistry.unregisterConnection("sms://:6000")) {
            return 42;
        }
        return 0;
    }

    // An install of suite-1 registers sms://:5000 and sms://:5001 for this class (committed as the
    // install ends).
    static int install() {
        Push.runningSuite = null;
        Push.registerConnection("sms://:5000", "*", "com.vorn.wma.MessagingJavaTest", "suite-1", "0012", 0);
        Push.registerConnection("sms://:5001", "*", "com.vorn.wma.MessagingJavaTest", "suite-1", "0012", 0);
        Push.applyMarks("suite-1", 1, 0);
        return 0;
    }

    // An update of suite-1 repeats sms://:5000 unchanged and drops sms://:5001.
    static int update() {
        Push.markSuite("suite-1", 1);
        Push.registerConnection("sms://:5000", "*", "com.vorn.wma.MessagingJavaTest", "suite-1", "0012", 0);
        Push.registerConnection("sms://:5002", "*", "com.vorn.wma.MessagingJavaTest", "suite-1", "0012", 0);
        Push.applyMarks("suite-1", 1, 0);
        return 0;
    }

    // The application manager's part: launches whatever a push event names.
    static void listen() {
        Push.setLauncher(new Push.Launcher() {
            public boolean launch(String connection, String midlet, String suite) {
                launchedConnection = connection;
                launchedMidlet = midlet;
                launchedSuite = suite;
                return true;
            }
        });
    }

    static String deliverEvents() {
        for (Event e = EventDispatcher.nextEvent(); e != null; e = EventDispatcher.nextEvent()) {
            EventDispatcher.deliver(e);
        }
        return launchedConnection == null ? null
                : launchedConnection.concat("|").concat(launchedMidlet).concat("|").concat(launchedSuite);
    }

    // The launched MIDlet: opens its registration's port and reads what woke it.
    static String midletReads() throws IOException {
        Push.runningSuite = launchedSuite;
        server = (MessageConnection) Connector.open(launchedConnection);
        TextMessage m = (TextMessage) server.receive();
        return m.getAddress().concat("|").concat(m.getPayloadText());
    }

    // A second open of the registration while the MIDlet has it: refused. Closed, it is another
    // suite's to refuse, and the MIDlet's to open again.
    static int openedTwice() throws IOException {
        try {
            Connector.open(launchedConnection);
            return 1;
        } catch (IOException e) {
            // open already
        }
        server.close();
        Push.runningSuite = "suite-2";
        try {
            Connector.open(launchedConnection);
            return 2;
        } catch (ConnectionNotFoundException e) {
            return 3;
        } catch (IOException e) {
            // another suite's registration
        } finally {
            Push.runningSuite = launchedSuite;
        }
        server = (MessageConnection) Connector.open(launchedConnection);
        return 0;
    }

    static void midletEnds() throws IOException {
        server.close();
        Push.setLauncher(null);
    }
}
