package com.vorn.wma;

import com.vorn.io.j2me.sms.Protocol;
import com.vorn.kernel.NativeEvent;
import java.io.InterruptedIOException;
import java.util.Hashtable;
import java.util.Vector;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageListener;

// The receiving side shared by every server connection: the receive native takes the next message
// for any of the class library's ports, and each message goes to the inbox of its destination
// port's connection (a message for a port no connection has open is dropped).
public final class Receiver {
    private static final Hashtable connections = new Hashtable();  // Integer port -> Protocol
    private static final Hashtable inboxes = new Hashtable();      // Integer port -> Vector of Message
    private static boolean receiving;  // a thread is in the receive native (its turn)

    private Receiver() {
    }

    public static synchronized void register(Protocol connection) {
        Integer port = new Integer(connection.port());
        connections.put(port, connection);
        if (inboxes.get(port) == null) {
            inboxes.put(port, new Vector());
        }
    }

    public static synchronized void unregister(Protocol connection) {
        Integer port = new Integer(connection.port());
        if (connections.get(port) == connection) {
            connections.remove(port);
            inboxes.remove(port);
        }
    }

    // The next message for the connection, received as needed; InterruptedIOException once the
    // connection is closed. One thread at a time calls the receive native, which parks it until a
    // message comes (for any port) or its wait ends; the others wait on this class, woken after
    // every message and when a connection closes.
    public static Message next(Protocol connection) throws InterruptedIOException {
        for (;;) {
            synchronized (Receiver.class) {
                Vector inbox = (Vector) inboxes.get(new Integer(connection.port()));
                if (inbox != null && inbox.size() > 0) {
                    Message m = (Message) inbox.elementAt(0);
                    inbox.removeElementAt(0);
                    return m;
                }
                if (!connection.isOpen()) {
                    throw new InterruptedIOException("Connection closed");
                }
                if (!takeTurn()) {
                    continue;
                }
            }
            receiveInTurn();
        }
    }

    // Under the class's lock: true when the caller may call the native now; false after a wait for
    // the thread that does (the caller looks again).
    private static boolean takeTurn() {
        if (receiving) {
            try {
                Receiver.class.wait();
            } catch (InterruptedException e) {
                // looked at again by the caller
            }
            return false;
        }
        receiving = true;
        return true;
    }

    // One receive in the caller's turn, which ends with it.
    private static void receiveInTurn() {
        try {
            receiveOne();
        } finally {
            synchronized (Receiver.class) {
                receiving = false;
                Receiver.class.notifyAll();
            }
        }
    }

    // Whether a message waits for the connection (for its listener).
    public static synchronized boolean hasMessage(Protocol connection) {
        Vector inbox = (Vector) inboxes.get(new Integer(connection.port()));
        return inbox != null && inbox.size() > 0;
    }

    // The receive native, a blocking native: the caller parks (no CPU) until a message comes or
    // 5000 ms pass; what it received goes to its port's inbox. True when a message came.
    public static boolean receiveOne() {
        ReceiveHolder holder = new ReceiveHolder();
        int received = 0;
        while (NativeEvent.asyncNativeStep()) {
            received = Messaging.receive(holder);
        }
        if (received != 1) {
            return false;
        }
        dispatch(holder);
        return true;
    }

    // The listener's thread of a connection: it receives for every port while the connection is
    // open and the listener is still set, so that the listener hears of each message as it comes,
    // with no receive() of the MIDlet.
    public static void listen(final Protocol connection, final MessageListener listener) {
        new Thread() {
            public void run() {
                while (true) {
                    synchronized (Receiver.class) {
                        if (!connection.isOpen() || connection.listener() != listener) {
                            return;
                        }
                        if (!takeTurn()) {
                            continue;
                        }
                    }
                    receiveInTurn();
                }
            }
        }.start();
    }

    // A connection closed or its listener changed: the thread parked in the native and those
    // waiting for their turn look again.
    public static void wake() {
        synchronized (Receiver.class) {
            Receiver.class.notifyAll();
        }
        Messaging.wakeReceiver();
    }

    static void dispatch(ReceiveHolder h) {
        Message m = h.kind == ReceiveHolder.TEXT
                ? (Message) new TextObject(h.address(), h.text(), h.time)
                : (Message) new BinaryObject(h.address(), h.payload, h.time);
        Protocol connection;
        synchronized (Receiver.class) {
            Integer port = new Integer(h.destinationPort);
            connection = (Protocol) connections.get(port);
            Vector inbox = (Vector) inboxes.get(port);
            if (connection == null || inbox == null) {
                return;
            }
            inbox.addElement(m);
        }
        MessageListener listener = connection.listener();
        if (listener != null) {
            listener.notifyIncomingMessage(connection);
        }
    }
}
