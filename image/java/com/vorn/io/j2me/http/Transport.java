package com.vorn.io.j2me.http;

import com.vorn.security.TlsSession;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.Connector;
import javax.microedition.io.StreamConnection;

// The way to the server (or the proxy): a socket connection and its two streams, or the streams of
// a TLS session over them. Closing it ends the session and closes the streams and the connection,
// so that the socket itself goes.
class Transport {
    private final StreamConnection connection;
    private InputStream socketIn;
    private OutputStream socketOut;
    private TlsSession tls;
    InputStream in;
    OutputStream out;

    Transport(String host, int port) throws IOException {
        connection = (StreamConnection) com.vorn.io.j2me.socket.Protocol.open(
                new StringBuffer("//").append(host).append(':').append(port).toString(), Connector.READ_WRITE);
        try {
            socketIn = connection.openInputStream();
            socketOut = connection.openOutputStream();
        } catch (IOException e) {
            close();
            throw e;
        }
        in = socketIn;
        out = socketOut;
    }

    // From now on the bytes go through a TLS session with the server of that name.
    void startTls(String host) throws IOException {
        tls = TlsSession.start(host, socketIn, socketOut);
        in = tls.input();
        out = tls.output();
    }

    TlsSession tls() {
        return tls;
    }

    void close() {
        if (tls != null) {
            tls.close();
        }
        try {
            if (socketOut != null) {
                socketOut.close();
            }
        } catch (IOException e) {
            // the streams and the socket go regardless
        }
        try {
            if (socketIn != null) {
                socketIn.close();
            }
        } catch (IOException e) {
            // as above
        }
        try {
            connection.close();
        } catch (IOException e) {
            // as above
        }
    }
}
