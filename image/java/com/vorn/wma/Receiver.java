package com.vorn.wma;

import com.vorn.io.j2me.sms.Protocol;
import com.vorn.kernel.NativeEvent;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.util.Hashtable;
import java.util.Vector;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageListener;

// The receiving side shared by every server connection: the receive native takes the next message
// for any of the class library's ports, and each message goes to the inbox of its destination
// port's connection (a message for a port no connection has open is dropped). A port has at most
// one connection open at a time.
public final class Receiver {
    // What a server connection's port holds: its connection, the messages that came for it and
    // were not read yet, and the listener told of them.
    private static final class Inbox {
        final Protocol connection;
        final Vector messages = new Vector();
        MessageListener listener;

        Inbox(Protocol connection) {
            this.connection = connection;
        }
    }

    private static final Hashtable inboxes = new Hashtable();  // Integer port -> Inbox
    private static boolean receiving;  // a thread is in the receive native (its turn)

    private Receiver() {
    }

    // Makes the port the connection's; IOException when another connection has it open.
    public static synchronized void register(Protocol connection) throws IOException {
        Integer port = new Integer(connection.port());
        if (inboxes.get(port) != null) {
            throw new IOException("Port ".concat(port.toString()).concat(" is open already"));
        }
        inboxes.put(port, new Inbox(connection));
    }

    public static synchronized void unregister(Protocol connection) {
        Integer port = new Integer(connection.port());
        Inbox inbox = (Inbox) inboxes.get(port);
        if (inbox != null && inbox.connection == connection) {
            inboxes.remove(port);
        }
    }

    private static Inbox inboxOf(Protocol connection) {
        Inbox inbox = (Inbox) inboxes.get(new Integer(connection.port()));
        return inbox != null && inbox.connection == connection ? inbox : null;
    }

    // The next message for the connection, received as needed; InterruptedIOException once the
    // connection is closed. One thread at a time calls the receive native, which parks it until a
    // message comes (for any port) or its wait ends; the others wait on this class, woken after
    // every message and when a connection closes.
    public static Message next(Protocol connection) throws InterruptedIOException {
        for (;;) {
            synchronized (Receiver.class) {
                Inbox inbox = inboxOf(connection);
                if (inbox != null && inbox.messages.size() > 0) {
                    Message m = (Message) inbox.messages.elementAt(0);
                    inbox.messages.removeElementAt(0);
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

    public static synchronized MessageListener listener(Protocol connection) {
        Inbox inbox = inboxOf(connection);
        return inbox == null ? null : inbox.listener;
    }

    // Sets the connection's listener (null: none). A new listener is told once of each message
    // that waits unread in the connection's inbox, then of each message as it comes, on a thread of
    // its own that receives for every port while the listener is set and the connection open; so a
    // listener hears of messages with no receive() waiting.
    public static void setListener(Protocol connection, MessageListener listener) {
        MessageListener before;
        int waiting;
        synchronized (Receiver.class) {
            Inbox inbox = inboxOf(connection);
            if (inbox == null) {
                return;
            }
            before = inbox.listener;
            inbox.listener = listener;
            // Counted with the listener set under one lock: a message that comes later is told by
            // dispatch, one that came before by the count, none twice.
            waiting = inbox.messages.size();
        }
        if (listener != null && listener != before) {
            listen(connection, listener, waiting);
        }
        if (before != null && listener != before) {
            wake();
        }
    }

    private static void listen(final Protocol connection, final MessageListener listener, final int waiting) {
        new Thread() {
            public void run() {
                for (int i = 0; i < waiting && listener(connection) == listener; i++) {
                    tell(listener, connection);
                }
                while (true) {
                    synchronized (Receiver.class) {
                        if (!connection.isOpen() || listener(connection) != listener) {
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
        MessageListener listener;
        synchronized (Receiver.class) {
            Inbox inbox = (Inbox) inboxes.get(new Integer(h.destinationPort));
            if (inbox == null) {
                return;
            }
            inbox.messages.addElement(m);
            connection = inbox.connection;
            listener = inbox.listener;
        }
        if (listener != null) {
            tell(listener, connection);
        }
    }

    // The MIDlet's listener hears of a message; should it throw, its stack trace goes to the
    // console and receiving goes on (the thread that told it may be another connection's).
    private static void tell(MessageListener listener, Protocol connection) {
        try {
            listener.notifyIncomingMessage(connection);
        } catch (Throwable t) {
            System.err.println("Uncaught exception in a MIDlet callback:");
            t.printStackTrace();
        }
    }
}
