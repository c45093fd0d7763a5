package com.vorn.security;

// Receives one certificate from the certificate source.
public final class CertificateHolder {
    // The certificate's DER encoding.
    public byte[] encoded;
}
