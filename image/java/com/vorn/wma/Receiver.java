package com.vorn.wma;

import com.vorn.io.j2me.sms.Protocol;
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
    // connection is closed.
    public static Message next(Protocol connection) throws InterruptedIOException {
        for (;;) {
            synchronized (Receiver.class) {
                Vector inbox = (Vector) inboxes.get(new Integer(connection.port()));
                if (inbox != null && inbox.size() > 0) {
                    Message m = (Message) inbox.elementAt(0);
                    inbox.removeElementAt(0);
                    return m;
                }
            }
            if (!connection.isOpen()) {
                throw new InterruptedIOException("Connection closed");
            }
            receiveOne();
        }
    }

    // Whether a message waits for the connection (for its listener).
    public static synchronized boolean hasMessage(Protocol connection) {
        Vector inbox = (Vector) inboxes.get(new Integer(connection.port()));
        return inbox != null && inbox.size() > 0;
    }

    // One call of the receive native, a blocking native that waits up to 5000 ms for a message;
    // what it received goes to its port's inbox. True when a message came.
    public static boolean receiveOne() {
        ReceiveHolder holder = new ReceiveHolder();
        if (Messaging.receive(holder) != 1) {
            return false;
        }
        dispatch(holder);
        return true;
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
