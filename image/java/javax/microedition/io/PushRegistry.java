package javax.microedition.io;

import com.vorn.push.Push;
import java.io.IOException;

// The running suite's push registrations: inbound SMS ports, server sockets and alarms that launch
// one of its MIDlets while it does not run.
public class PushRegistry {
    private PushRegistry() {
    }

    public static void registerConnection(String connection, String midlet, String filter)
            throws ClassNotFoundException, IOException {
        if (connection == null || midlet == null || filter == null) {
            throw new IllegalArgumentException();
        }
        String suite = Push.suite();
        Class.forName(midlet);
        boolean registered = false;
        try {
            Push.registerConnection(connection, filter, midlet, suite, Push.idText(), 1);
            registered = true;
        } finally {
            // A registration at run time is committed (opened) at once, or rolled back.
            Push.applyMarks(suite, registered ? 1 : 0, 1);
        }
    }

    public static boolean unregisterConnection(String connection) {
        if (connection == null) {
            return false;
        }
        return Push.unregisterConnection(connection, Push.suite()) == 1;
    }

    // The connection strings of the suite's registrations (only those with input waiting when
    // available is true).
    public static String[] listConnections(boolean available) {
        String suite = Push.suite();
        int[] entries = new int[Push.listConnections(available ? 1 : 0, 0, suite, null)];
        int count = Math.min(entries.length, Push.listConnections(available ? 1 : 0, 0, suite, entries));
        String[] connections = new String[count];
        for (int i = 0; i < count; i++) {
            connections[i] = Push.getEntryField(entries[i], 0);
        }
        return connections;
    }

    public static String getMIDlet(String connection) {
        return connection == null ? null : Push.getFieldForConnection(connection, 2, Push.suite());
    }

    public static String getFilter(String connection) {
        return connection == null ? null : Push.getFieldForConnection(connection, 1, Push.suite());
    }

    // Sets (or with time 0 removes) the MIDlet's alarm; the previous alarm time, 0 when none.
    public static long registerAlarm(String midlet, long time) throws ClassNotFoundException, ConnectionNotFoundException {
        if (midlet == null) {
            throw new IllegalArgumentException();
        }
        Class.forName(midlet);
        return Push.registerAlarm(time, midlet.concat(",").concat(Push.suite()).concat(",0000"), 1);
    }
}
