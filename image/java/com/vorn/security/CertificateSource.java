package com.vorn.security;

import java.util.Vector;

// The phone's trusted certificates: those of the system stores "Root" and then "My", listed when
// the source is made and handed out one at a time until the source is closed. The stores' list is
// one for the whole VM, so one source is used at a time.
public final class CertificateSource {
    public CertificateSource() {
        open();
    }

    // The DER bytes of the next certificate, or null when none is left; with restart the hand-out
    // starts again at the first.
    public byte[] next(boolean restart) {
        CertificateHolder holder = new CertificateHolder();
        return nextCertificate(restart, holder) != 0 ? holder.encoded : null;
    }

    public void close() {
        close0();
    }

    // The DER bytes of the certificates of the "Root" store: the roots a TLS server's chain must
    // end in.
    public static byte[][] rootCertificates() {
        Vector roots = new Vector();
        synchronized (CertificateSource.class) {
            CertificateSource source = new CertificateSource();
            try {
                CertificateHolder holder = new CertificateHolder();
                for (boolean restart = true; nextCertificate(restart, holder) != 0; restart = false) {
                    if (holder.root) {
                        roots.addElement(holder.encoded);
                    }
                }
            } finally {
                source.close();
            }
        }
        byte[][] result = new byte[roots.size()][];
        roots.copyInto(result);
        return result;
    }

    private static native void open();

    private static native int nextCertificate(boolean restart, CertificateHolder holder);

    private static native void close0();
}
