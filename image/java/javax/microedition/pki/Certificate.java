package javax.microedition.pki;

// An X.509 certificate as a secure connection's server presented it.
public interface Certificate {
    // The distinguished name of the subject ("CN=..., O=...").
    String getSubject();

    String getIssuer();

    // "X.509".
    String getType();

    String getVersion();

    // The signature algorithm ("SHA256withRSA" and the like).
    String getSigAlgName();

    long getNotBefore();

    long getNotAfter();

    // The serial number in hexadecimal, bytes apart by ":".
    String getSerialNumber();
}
