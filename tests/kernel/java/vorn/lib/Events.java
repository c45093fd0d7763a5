package vorn.lib;

import com.vorn.kernel.Copyable;
import com.vorn.kernel.Event;
import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;

import java.util.Hashtable;
import java.util.Vector;

// Listeners of upcall events, registered before the test posts from native code and checked after
// the drain: every listener receives its own copy of the arguments.
public class Events {
    static class Recorder extends EventListener {
        int type = -1;
        int subCode;
        Object arguments;
        int calls;

        public void handleEvent(int eventType, int subCode, Object arguments) {
            this.type = eventType;
            this.subCode = subCode;
            this.arguments = arguments;
            calls++;
        }
    }

    static class Node implements Copyable {
        Node next;
        String name;
    }

    static class Plain {
    }

    static Recorder first;
    static Recorder second;
    static Recorder other;

    public static int register() {
        first = new Recorder();
        second = new Recorder();
        other = new Recorder();
        EventDispatcher.addListener(first, 400);
        EventDispatcher.addListener(second, 400);
        EventDispatcher.addListener(other, 300);
        return EventDispatcher.listenerCount();
    }

    // Delivers what the queue holds.
    static int deliverAll() {
        int n = 0;
        for (Event e = EventDispatcher.nextEvent(); e != null; e = EventDispatcher.nextEvent()) {
            EventDispatcher.deliver(e);
            n++;
        }
        return n;
    }

    // After one event 400 (sub-code 7, "I" with {3, 4}) and one event 300 ("ss").
    public static int check() {
        if (deliverAll() != 3) return 1;
        if (first.calls != 1 || second.calls != 1 || other.calls != 1) return 2;
        if (first.type != 400 || first.subCode != 7 || other.type != 300) return 3;
        int[] a = (int[]) first.arguments;
        int[] b = (int[]) second.arguments;
        if (a == b || a.length != 2 || a[0] != 3 || b[1] != 4) return 4;
        a[0] = 99;
        if (b[0] != 3) return 5;
        Object[] texts = (Object[]) other.arguments;
        if (texts.length != 2 || !"root".equals(texts[0]) || !"/path".equals(texts[1])) return 6;
        EventDispatcher.removeListener(second);
        EventDispatcher.removeListener(second);
        if (EventDispatcher.listenerCount() != 2) return 7;
        EventDispatcher.removeTaskListeners(null);
        if (EventDispatcher.listenerCount() != 0) return 8;
        return 0;
    }

    // The deep copy as listeners get it: shared parts copied once, cycles ended, image objects and
    // null kept, and non-copyable objects refused.
    public static int copies() {
        Recorder r = new Recorder();
        EventDispatcher.addListener(r, 1100);
        Node a = new Node();
        Node b = new Node();
        a.next = b;
        b.next = a;
        a.name = "literal";
        b.name = new String("heap");
        Vector v = new Vector();
        v.addElement(a);
        v.addElement(a);
        v.addElement(new Integer(5));
        Hashtable table = new Hashtable();
        table.put(new String("key"), new Integer(9));
        table.put("self", table);
        Object[] args = {v, null, "x", table};
        if (!dispatch(1100, 0, args)) return 1;
        deliverAll();
        Object[] got = (Object[]) r.arguments;
        if (got == args || got[1] != null || got[2] != "x") return 2;
        Vector cv = (Vector) got[0];
        Node ca = (Node) cv.elementAt(0);
        if (cv == v || ca == a || cv.elementAt(1) != ca || ca.next.next != ca) return 3;
        if (ca.name != "literal" || ca.next.name == b.name || !"heap".equals(ca.next.name)) return 4;
        if (!new Integer(5).equals(cv.elementAt(2)) || cv.elementAt(2) == v.elementAt(2)) return 5;
        Hashtable ct = (Hashtable) got[3];
        if (ct == table || !new Integer(9).equals(ct.get("key")) || ct.get("key") == table.get("key") || ct.get("self") != ct) return 9;
        Object[] refused = {new Plain()};
        try {
            dispatch(1100, 0, refused);
            return 6;
        } catch (Error e) {
            if (!e.getMessage().startsWith("Attempt to deep copy non-Copyable object of type ")) return 7;
        }
        EventDispatcher.removeListener(r);
        if (dispatch(1100, 0, null)) return 8;
        return 0;
    }

    private static boolean dispatch(int type, int subCode, Object args) {
        return dispatchForTest(type, subCode, args);
    }

    // The dispatcher's entry as the run step calls it (package access from the kernel's side).
    private static native boolean dispatchForTest(int type, int subCode, Object args);

    // Fills the event queue up to its largest size: java/lang/Error beyond 2047 waiting events.
    public static int flood() {
        Recorder r = new Recorder();
        EventDispatcher.addListener(r, 210);
        int queued = 0;
        try {
            for (int i = 0; i < 5000; i++) {
                dispatchForTest(210, i, null);
                queued++;
            }
            return -1;
        } catch (Error e) {
            int delivered = deliverAll();
            EventDispatcher.removeListener(r);
            return delivered == queued && r.subCode == queued - 1 ? queued : -2;
        }
    }
}
