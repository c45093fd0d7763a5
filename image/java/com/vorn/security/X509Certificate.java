package com.vorn.security;

import javax.microedition.pki.Certificate;

// An X.509 certificate a server presented, read from its DER bytes.
final class X509Certificate implements Certificate {
    private final byte[] der;

    X509Certificate(byte[] der) {
        this.der = der;
    }

    public String getSubject() {
        return TlsSession.certificateText(der, 0);
    }

    public String getIssuer() {
        return TlsSession.certificateText(der, 1);
    }

    public String getType() {
        return "X.509";
    }

    public String getVersion() {
        return TlsSession.certificateText(der, 2);
    }

    public String getSigAlgName() {
        return TlsSession.certificateText(der, 3);
    }

    public long getNotBefore() {
        return TlsSession.certificateTime(der, 0);
    }

    public long getNotAfter() {
        return TlsSession.certificateTime(der, 1);
    }

    public String getSerialNumber() {
        return TlsSession.certificateText(der, 4);
    }
}
