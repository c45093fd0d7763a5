package com.vorn.security;

// The phone's trusted certificates: those of the system stores "Root" and then "My", listed when
// the source is made and handed out one at a time until the source is closed.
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

    private static native void open();

    private static native int nextCertificate(boolean restart, CertificateHolder holder);

    private static native void close0();
}
