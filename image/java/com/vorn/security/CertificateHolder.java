package com.vorn.security;

// Receives one certificate from the certificate source.
public final class CertificateHolder {
    // The certificate's DER encoding.
    public byte[] encoded;
    // Whether it came from the "Root" store (a trusted root of chains) rather than "My".
    public boolean root;
}
