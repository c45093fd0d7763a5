package javax.microedition.io;

import javax.microedition.pki.Certificate;

// What a secure connection agreed with its server.
public interface SecurityInfo {
    Certificate getServerCertificate();

    // "3.0" for SSL 3.0, "3.1" for TLS 1.0, and so on.
    String getProtocolVersion();

    // "TLS" or "SSL".
    String getProtocolName();

    // The cipher suite's standard name (such as "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256").
    String getCipherSuite();
}
