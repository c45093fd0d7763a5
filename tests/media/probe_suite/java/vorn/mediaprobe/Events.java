package vorn.mediaprobe;

import java.util.Vector;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;

// What a player told its listener, and waits for an event, bounded: a probe that waits in vain
// says so and goes on.
final class Events implements PlayerListener {
    static final long WAIT_MS = 20000;
    private final Vector events = new Vector();
    private final Vector data = new Vector();

    public synchronized void playerUpdate(Player player, String event, Object eventData) {
        events.addElement(event);
        data.addElement(eventData);
        notifyAll();
    }

    // Waits until the event has come `count` times in all: its last data, or null after WAIT_MS.
    Object await(String event, int count) throws InterruptedException {
        return await(event, count, WAIT_MS);
    }

    // The same, waiting `ms` at the most.
    synchronized Object await(String event, int count, long ms) throws InterruptedException {
        long deadline = System.currentTimeMillis() + ms;
        for (;;) {
            int seen = 0;
            Object last = null;
            for (int i = 0; i < events.size(); i++) {
                if (events.elementAt(i).equals(event)) {
                    seen++;
                    last = data.elementAt(i);
                }
            }
            long left = deadline - System.currentTimeMillis();
            if (seen >= count || left <= 0) {
                return seen >= count ? last : null;
            }
            wait(left);
        }
    }

    // The events so far, in order.
    synchronized String names() {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < events.size(); i++) {
            s.append(i == 0 ? "" : " ").append(events.elementAt(i));
        }
        return s.toString();
    }
}
