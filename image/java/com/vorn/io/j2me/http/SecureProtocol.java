package com.vorn.io.j2me.http;

import java.io.IOException;

import javax.microedition.io.HttpsConnection;
import javax.microedition.io.SecurityInfo;

// An HTTPS connection: HTTP over a TLS session with the server, whose certificate chain must end in
// a certificate of the device's "Root" store and name the URL's host (CertificateException
// otherwise). Through the HTTP proxy of the data connection, when it has one, the session runs in
// a tunnel the proxy opens with CONNECT.
public final class SecureProtocol extends Protocol implements HttpsConnection {
    private SecurityInfo info;

    private SecureProtocol(String rest, int mode) {
        super("https", rest, mode, 443);
    }

    // Opens the part of an "https:" URL after the scheme.
    public static SecureProtocol open(String rest, int mode) {
        return new SecureProtocol(rest, mode);
    }

    public SecurityInfo getSecurityInfo() throws IOException {
        connect();
        return info;
    }

    Transport openTransport() throws IOException {
        Transport t = proxyHost() != null ? tunnel() : new Transport(host, port);
        try {
            t.startTls(host);
            info = t.tls().securityInfo();
        } catch (IOException e) {
            t.close();
            throw e;
        }
        return t;
    }

    // Requests go to the server through the tunnel, by their path.
    boolean absoluteRequestTarget() {
        return false;
    }

    // A connection through the proxy to the server's port.
    private Transport tunnel() throws IOException {
        Transport t = new Transport(proxyHost(), proxyPort());
        try {
            String target = new StringBuffer(host).append(':').append(port).toString();
            String head = new StringBuffer("CONNECT ").append(target).append(" HTTP/1.1\r\nHost: ").append(target)
                    .append("\r\n").append(proxyAuthorization()).append("\r\n").toString();
            t.out.write(head.getBytes("ISO-8859-1"));
            t.out.flush();
            Source answer = new Source(t.in);
            String status = answer.readLine();
            // The proxy's headers, bounded as a server's are, are not kept.
            if (status == null || !answer.readFields(null, null, status.length() + 2) || !status.startsWith("HTTP/1.")
                    || status.length() < 12 || status.charAt(9) != '2' || answer.buffered() > 0) {
                throw new IOException("The proxy did not open a tunnel: ".concat(String.valueOf(status)));
            }
        } catch (IOException e) {
            t.close();
            throw e;
        }
        return t;
    }
}
