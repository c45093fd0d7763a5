package javax.microedition.io;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

// Opens connections by URL: "sms:" for text and binary messages, "socket:" for TCP connections
// ("socket://host:port") and server sockets ("socket://:port"), "serversocket:" for server sockets,
// "file:" for files and directories, "http:" and "https:" for HTTP requests; any other scheme
// (datagram, comm among them) is not found.
public class Connector {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    private Connector() {
    }

    public static Connection open(String name) throws IOException {
        return open(name, READ_WRITE, false);
    }

    public static Connection open(String name, int mode) throws IOException {
        return open(name, mode, false);
    }

    public static Connection open(String name, int mode, boolean timeouts) throws IOException {
        if (name == null) {
            throw new IllegalArgumentException("Null URL");
        }
        if (mode < READ || mode > READ_WRITE) {
            throw new IllegalArgumentException("Illegal mode");
        }
        int colon = name.indexOf(':');
        if (colon < 1) {
            throw new IllegalArgumentException("No scheme in ".concat(name));
        }
        String scheme = name.substring(0, colon).toLowerCase();
        if (scheme.equals("sms")) {
            return com.vorn.io.j2me.sms.Protocol.open(name.substring(colon + 1), mode);
        }
        if (scheme.equals("socket")) {
            return com.vorn.io.j2me.socket.Protocol.open(name.substring(colon + 1), mode);
        }
        if (scheme.equals("serversocket")) {
            return com.vorn.io.j2me.socket.Protocol.openServer(name.substring(colon + 1), mode);
        }
        if (scheme.equals("file")) {
            return com.vorn.io.j2me.file.Protocol.open(name.substring(colon + 1), mode);
        }
        if (scheme.equals("http")) {
            return com.vorn.io.j2me.http.Protocol.open(name.substring(colon + 1), mode);
        }
        if (scheme.equals("https")) {
            return com.vorn.io.j2me.http.SecureProtocol.open(name.substring(colon + 1), mode);
        }
        throw new ConnectionNotFoundException("The requested protocol does not exist ".concat(name));
    }

    // The stream helpers open the connection, take its stream and close the connection; the stream
    // keeps what it needs open until it is closed itself.
    public static InputStream openInputStream(String name) throws IOException {
        Connection c = open(name, READ);
        try {
            if (!(c instanceof InputConnection)) {
                throw new IllegalArgumentException("Not an input connection: ".concat(name));
            }
            return ((InputConnection) c).openInputStream();
        } finally {
            c.close();
        }
    }

    public static DataInputStream openDataInputStream(String name) throws IOException {
        return new DataInputStream(openInputStream(name));
    }

    public static OutputStream openOutputStream(String name) throws IOException {
        Connection c = open(name, WRITE);
        try {
            if (!(c instanceof OutputConnection)) {
                throw new IllegalArgumentException("Not an output connection: ".concat(name));
            }
            return ((OutputConnection) c).openOutputStream();
        } finally {
            c.close();
        }
    }

    public static DataOutputStream openDataOutputStream(String name) throws IOException {
        return new DataOutputStream(openOutputStream(name));
    }
}
