package com.vorn.io.j2me.socket;

import java.util.Vector;

// Deadlines for the socket work of one thread (an over-the-air download): a connection must be made
// within connectMs, no byte may take longer than stallMs to come once connected, and the whole of
// it may take graceMs plus one second for every bytesPerSecond bytes received (an average rate a
// slow but moving link keeps). A value of 0 sets no such deadline.
//
// The connections that the thread makes while the deadlines hold are watched by a thread of their
// own, which aborts them all when a deadline passes: the operation waiting in one of them ends at
// once with an IOException, whatever locks its caller holds (an HTTP connection keeps its own while
// it waits for the server), and expired() tells the reason. One thread at a time has deadlines.
public final class Deadlines implements Runnable {
    private static final Object LOCK = new Object();
    // The deadlines in force, or null; guarded by LOCK.
    private static Deadlines active;

    private final Thread owner;
    private final long connectMs;
    private final long stallMs;
    private final long graceMs;
    private final long bytesPerSecond;
    private final long start;
    // The rest is guarded by this object's monitor.
    private final Vector sockets = new Vector();
    private long connectStart = -1;  // while a connection is being made
    private long lastByte;           // the start, the connection made, or the last byte received
    private long received;
    private String expired;
    private boolean ended;

    private Deadlines(long connectMs, long stallMs, long graceMs, long bytesPerSecond) {
        this.owner = Thread.currentThread();
        this.connectMs = connectMs;
        this.stallMs = stallMs;
        this.graceMs = graceMs;
        this.bytesPerSecond = bytesPerSecond;
        start = System.currentTimeMillis();
        lastByte = start;
    }

    // Puts the deadlines in force for the current thread's connections from now until end().
    // IllegalStateException when another thread's deadlines are in force.
    public static Deadlines begin(long connectMs, long stallMs, long graceMs, long bytesPerSecond) {
        Deadlines d = new Deadlines(Math.max(connectMs, 0), Math.max(stallMs, 0), Math.max(graceMs, 0),
                                    Math.max(bytesPerSecond, 0));
        synchronized (LOCK) {
            if (active != null) {
                throw new IllegalStateException("Deadlines are in force already");
            }
            active = d;
        }
        new Thread(d).start();
        return d;
    }

    // The deadlines no longer hold; the watchdog ends.
    public void end() {
        synchronized (LOCK) {
            if (active == this) {
                active = null;
            }
        }
        synchronized (this) {
            ended = true;
            sockets.removeAllElements();
            notifyAll();
        }
    }

    // Why a deadline passed ("no connection within 30 s", ...), or null while none has.
    public synchronized String expired() {
        return expired;
    }

    // The current thread's deadlines, or null. (Every socket read asks: while no deadlines are in
    // force, which is nearly always, the answer takes no lock.)
    private static Deadlines current() {
        if (active == null) {
            return null;
        }
        synchronized (LOCK) {
            return active != null && active.owner == Thread.currentThread() ? active : null;
        }
    }

    // A connection of the current thread is about to be made.
    static void connecting(Protocol c) {
        Deadlines d = current();
        if (d != null) {
            synchronized (d) {
                if (d.ended) {
                    return;
                }
                d.sockets.addElement(c);
                d.connectStart = System.currentTimeMillis();
                d.notifyAll();
            }
        }
    }

    // The time the current thread's connection being made has left before its deadline (at least
    // 1 ms), or 0 when it has none.
    static int connectTimeLeft() {
        Deadlines d = current();
        if (d == null || d.connectMs <= 0) {
            return 0;
        }
        synchronized (d) {
            if (d.connectStart < 0) {
                return 0;
            }
            long left = d.connectStart + d.connectMs - System.currentTimeMillis();
            return (int) Math.max(1, Math.min(left, Integer.MAX_VALUE));
        }
    }

    // Looking the host's name up took the whole connect deadline: it has passed, whether or not
    // the watchdog has seen it yet.
    static void connectTimedOut() {
        Deadlines d = current();
        if (d != null) {
            synchronized (d) {
                if (d.expired == null && !d.ended) {
                    d.expired = "no connection within ".concat(seconds(d.connectMs));
                    d.notifyAll();
                }
            }
        }
    }

    // After each step of making the connection: a deadline that passed before the socket was open
    // (when aborting it did nothing) aborts it now, so that the wait for it ends.
    static void connectStep(Protocol c) {
        Deadlines d = current();
        if (d != null) {
            synchronized (d) {
                if (d.expired != null) {
                    c.abort();
                }
            }
        }
    }

    // The connection is made (or failed): the wait for its bytes begins.
    static void connected() {
        Deadlines d = current();
        if (d != null) {
            synchronized (d) {
                d.connectStart = -1;
                d.lastByte = System.currentTimeMillis();
                d.notifyAll();
            }
        }
    }

    // Bytes came on a connection of the current thread.
    static void receivedBytes(int n) {
        Deadlines d = current();
        if (d != null && n > 0) {
            synchronized (d) {
                d.received += n;
                d.lastByte = System.currentTimeMillis();
            }
        }
    }

    // The watchdog: sleeps until the nearest deadline (woken when one moves) and aborts the
    // connections when it has passed.
    public void run() {
        synchronized (this) {
            while (!ended && expired == null) {
                long now = System.currentTimeMillis();
                long next = Long.MAX_VALUE;
                String why = null;
                if (connectMs > 0 && connectStart >= 0) {
                    next = connectStart + connectMs;
                    if (now >= next) {
                        why = "no connection within ".concat(seconds(connectMs));
                    }
                } else if (stallMs > 0) {
                    next = lastByte + stallMs;
                    if (now >= next) {
                        why = "nothing came for ".concat(seconds(stallMs));
                    }
                }
                if (why == null && graceMs > 0 && bytesPerSecond > 0) {
                    long whole = start + graceMs + received * 1000 / bytesPerSecond;
                    if (now >= whole) {
                        why = new StringBuffer("the download was too slow: ").append(received).append(" bytes in ")
                                .append(seconds(now - start)).append(" (it may take ").append(seconds(graceMs))
                                .append(" and 1 s for every ").append(bytesPerSecond).append(" bytes)").toString();
                    }
                    next = Math.min(next, whole);
                }
                if (why != null) {
                    expired = why;
                    for (int i = 0; i < sockets.size(); i++) {
                        ((Protocol) sockets.elementAt(i)).abort();
                    }
                    return;
                }
                try {
                    wait(next == Long.MAX_VALUE ? 0 : next - now);
                } catch (InterruptedException e) {
                    // the deadlines are looked at again
                }
            }
        }
    }

    // Milliseconds as seconds: "30 s", "0.25 s".
    static String seconds(long ms) {
        StringBuffer s = new StringBuffer().append(ms / 1000);
        long fraction = ms % 1000;
        if (fraction != 0) {
            String digits = String.valueOf(1000 + fraction).substring(1);
            int end = digits.length();
            while (digits.charAt(end - 1) == '0') {
                end--;
            }
            s.append('.').append(digits.substring(0, end));
        }
        return s.append(" s").toString();
    }
}
