package com.vorn.security;

import com.vorn.io.Slices;
import com.vorn.kernel.Finalizable;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.Certificate;
import javax.microedition.pki.CertificateException;

// A TLS session over a connection's two streams: the handshake at once, then streams of plain
// bytes. The records are made and read by the native session (OpenSSL); this side carries them
// between it and the connection. The server's chain must end in a certificate of the "Root" store
// and name the host: otherwise the handshake ends with CertificateException and its reason.
public final class TlsSession implements Finalizable, SecurityInfo {
    // Results of the natives (see net/jpl_tls.h).
    private static final int DONE = 0;
    private static final int END = -1;
    private static final int WANTS_INPUT = -2;
    private static final int CERTIFICATE_BASE = -100;

    // The native session's number; 0 once freed. The finalizer reads it.
    int session;
    private final InputStream netIn;
    private final OutputStream netOut;
    private final byte[] net = new byte[17 * 1024];
    private boolean ended;
    private boolean closed;
    private boolean described;
    private Certificate server;
    private String protocolName;
    private String protocolVersion;
    private String cipherSuite;
    private final Input input = new Input();
    private final Output output = new Output();

    private TlsSession(int session, InputStream netIn, OutputStream netOut) {
        this.session = session;
        this.netIn = netIn;
        this.netOut = netOut;
    }

    // Makes the session and runs the handshake with the server of that name.
    public static TlsSession start(String host, InputStream in, OutputStream out) throws IOException {
        int number = create0(host);
        if (number <= 0) {
            throw new IOException("No TLS session for ".concat(host));
        }
        TlsSession s = new TlsSession(number, in, out);
        try {
            byte[][] roots = CertificateSource.rootCertificates();
            for (int i = 0; i < roots.length; i++) {
                trust0(number, roots[i]);
            }
            s.handshake();
        } catch (IOException e) {
            s.release();
            throw e;
        } catch (RuntimeException e) {
            s.release();
            throw e;
        }
        return s;
    }

    public InputStream input() {
        return input;
    }

    public OutputStream output() {
        return output;
    }

    // What the handshake agreed on.
    public synchronized SecurityInfo securityInfo() {
        if (!described) {
            byte[] der = peerCertificate0(session);
            server = der == null ? null : new X509Certificate(der);
            protocolName = describe0(session, 0);
            protocolVersion = describe0(session, 1);
            cipherSuite = describe0(session, 2);
            described = true;
        }
        return this;
    }

    public Certificate getServerCertificate() {
        return server;
    }

    public String getProtocolVersion() {
        return protocolVersion;
    }

    public String getProtocolName() {
        return protocolName;
    }

    public String getCipherSuite() {
        return cipherSuite;
    }

    // Sends the close notice (when it can) and forgets the session; the connection's streams stay
    // the caller's to close.
    public synchronized void close() {
        if (closed) {
            return;
        }
        closed = true;
        try {
            shutdown0(session);
            sendPending();
        } catch (IOException e) {
            // the peer is gone: nothing more to tell it
        }
        release();
    }

    public native void finalize();

    private void release() {
        int number = session;
        session = 0;
        free0(number);
    }

    private void handshake() throws IOException {
        while (true) {
            int r = handshake0(session);
            sendPending();
            if (r == DONE) {
                return;
            }
            if (r == WANTS_INPUT) {
                if (!receive()) {
                    throw new IOException("The server closed the connection in the TLS handshake");
                }
                continue;
            }
            if (r <= CERTIFICATE_BASE - 1 && r >= CERTIFICATE_BASE - 14) {
                byte[] der = peerCertificate0(session);
                byte reason = (byte) (CERTIFICATE_BASE - r);
                throw new CertificateException(reasonText(reason), der == null ? null : new X509Certificate(der),
                        reason);
            }
            throw new IOException("The TLS handshake failed");
        }
    }

    private static String reasonText(byte reason) {
        switch (reason) {
            case CertificateException.SITENAME_MISMATCH:
                return "The server's certificate is for another site";
            case CertificateException.UNRECOGNIZED_ISSUER:
                return "The server's certificate is not issued by a trusted root";
            case CertificateException.EXPIRED:
                return "The server's certificate has expired";
            case CertificateException.NOT_YET_VALID:
                return "The server's certificate is not valid yet";
            default:
                return "The server's certificate cannot be verified";
        }
    }

    // Writes what the session has to send.
    private void sendPending() throws IOException {
        boolean any = false;
        for (int n; (n = pull0(session, net, 0, net.length)) > 0;) {
            netOut.write(net, 0, n);
            any = true;
        }
        if (any) {
            netOut.flush();
        }
    }

    // Hands the session what the server sent next; false at the end of the connection.
    private boolean receive() throws IOException {
        int n = netIn.read(net, 0, net.length);
        if (n < 0) {
            return false;
        }
        if (n > 0 && push0(session, net, 0, n) != n) {
            throw new IOException("TLS session failed");
        }
        return true;
    }

    // Plain bytes from the server; -1 at its close notice, or when it closed the connection without
    // one (the protocol above delimits what it sends, so a cut is seen there).
    synchronized int read(byte[] b, int off, int len) throws IOException {
        if (closed) {
            throw new IOException("The TLS session is closed");
        }
        if (len == 0) {
            return 0;
        }
        while (!ended) {
            int r = read0(session, b, off, len);
            sendPending();
            if (r > 0) {
                return r;
            }
            if (r == END) {
                ended = true;
            } else if (r == WANTS_INPUT) {
                if (!receive()) {
                    ended = true;
                }
            } else {
                throw new IOException("TLS session failed");
            }
        }
        return -1;
    }

    synchronized void write(byte[] b, int off, int len) throws IOException {
        if (closed) {
            throw new IOException("The TLS session is closed");
        }
        while (len > 0) {
            int r = write0(session, b, off, len);
            sendPending();
            if (r > 0) {
                off += r;
                len -= r;
            } else if (r == WANTS_INPUT) {
                if (!receive()) {
                    throw new IOException("The server closed the connection");
                }
            } else {
                throw new IOException("TLS session failed");
            }
        }
    }

    private final class Input extends InputStream {
        private final byte[] one = new byte[1];

        public int read() throws IOException {
            return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
        }

        public int read(byte[] b, int off, int len) throws IOException {
            Slices.check(b, off, len);
            return TlsSession.this.read(b, off, len);
        }

        public void close() throws IOException {
            TlsSession.this.close();
        }
    }

    private final class Output extends OutputStream {
        public void write(int b) throws IOException {
            write(new byte[] {(byte) b}, 0, 1);
        }

        public void write(byte[] b, int off, int len) throws IOException {
            Slices.check(b, off, len);
            TlsSession.this.write(b, off, len);
        }

        public void close() throws IOException {
            TlsSession.this.close();
        }
    }

    // ---- Natives (net/jpl_tls.h) ----

    private static native int create0(String host);

    private static native int trust0(int session, byte[] der);

    private static native int handshake0(int session);

    private static native int push0(int session, byte[] b, int off, int len);

    private static native int pull0(int session, byte[] b, int off, int len);

    private static native int read0(int session, byte[] b, int off, int len);

    private static native int write0(int session, byte[] b, int off, int len);

    private static native void shutdown0(int session);

    private static native void free0(int session);

    private static native byte[] peerCertificate0(int session);

    private static native String describe0(int session, int what);

    static native String certificateText(byte[] der, int field);

    static native long certificateTime(byte[] der, int which);
}
