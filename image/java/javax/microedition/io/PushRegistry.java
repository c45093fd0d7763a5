package javax.microedition.io;

import com.vorn.push.Push;
import java.io.IOException;

// The running suite's push registrations: inbound SMS ports, server sockets and alarms that launch
// one of its MIDlets while it does not run.
public class PushRegistry {
    private PushRegistry() {
    }

    // Registers a server connection, "sms://:<port>" or "socket://:<port>", for one of the suite's
    // MIDlets, with the senders it accepts. IllegalArgumentException for a string of another form
    // (a client's "socket://host:80" among them), ConnectionNotFoundException for a protocol that
    // push does not serve, ClassNotFoundException for a class that no MIDlet-<n> attribute of the
    // suite names, IOException when the connection is registered already.
    public static void registerConnection(String connection, String midlet, String filter)
            throws ClassNotFoundException, IOException {
        if (connection == null || midlet == null || filter == null) {
            throw new IllegalArgumentException();
        }
        checkConnection(connection);
        Push.checkMidlet(midlet);
        String suite = Push.suite();
        boolean registered = false;
        try {
            Push.registerConnection(connection, filter, midlet, suite, Push.idText(), 1);
            registered = true;
        } finally {
            // A registration at run time is committed (opened and saved) at once, or rolled back;
            // one whose save fails is rolled back too.
            if (Push.applyMarks(suite, registered ? 1 : 0, 1) == 0 && registered) {
                throw new IOException("The registration cannot be saved");
            }
        }
    }

    // The server form of the two protocols push serves: the scheme, "://:" and a port (1 to 65535
    // for a socket, 0 to 65535 for SMS), nothing else.
    private static void checkConnection(String connection) throws ConnectionNotFoundException {
        int separator = connection.indexOf("://");
        if (separator < 1) {
            throw new IllegalArgumentException("Not a connection string: ".concat(connection));
        }
        String scheme = connection.substring(0, separator);
        int lowest;
        if (scheme.equals("socket")) {
            lowest = 1;
        } else if (scheme.equals("sms")) {
            lowest = 0;
        } else {
            throw new ConnectionNotFoundException("No push for ".concat(connection));
        }
        String rest = connection.substring(separator + 3);
        int port = -1;
        if (rest.length() > 1 && rest.length() <= 6 && rest.charAt(0) == ':') {
            port = 0;
            for (int i = 1; i < rest.length() && port >= 0; i++) {
                char c = rest.charAt(i);
                port = c >= '0' && c <= '9' ? port * 10 + (c - '0') : -1;
            }
        }
        if (port < lowest || port > 0xFFFF) {
            throw new IllegalArgumentException("Not a server connection: ".concat(connection));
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
    // ClassNotFoundException for a class that no MIDlet-<n> attribute of the suite names.
    public static long registerAlarm(String midlet, long time) throws ClassNotFoundException, ConnectionNotFoundException {
        if (midlet == null) {
            throw new IllegalArgumentException();
        }
        Push.checkMidlet(midlet);
        return Push.registerAlarm(time, midlet.concat(",").concat(Push.suite()).concat(",0000"), 1);
    }
}
