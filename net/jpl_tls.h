// The TLS client of the class library's secure connections, over the system's TLS library
// (OpenSSL). A session works on memory only: the Java side carries its records over the socket
// natives (what arrives from the server is pushed in, what is to be sent is pulled out), so no
// socket, thread or wait of its own is needed. The server must present a chain that ends in one of
// the certificates the Java side trusts (those of the "Root" store) and that names the host it
// asked for. VM thread only; no lock.
#pragma once

#include <cstdint>

namespace vorn {
struct ArrayObject;
struct ClassObject;
struct ObjectHeader;
struct StringObject;
}  // namespace vorn

// Results of the handshake, read and write natives beside counts.
inline constexpr int32_t kTlsDone = 0;
inline constexpr int32_t kTlsWantsInput = -2;  // push what the server sends next, then call again
inline constexpr int32_t kTlsEnd = -1;         // the server closed the session (read)
inline constexpr int32_t kTlsFailed = -3;
// A certificate the client cannot accept: kTlsCertificateBase - the reason of
// javax.microedition.pki.CertificateException (1 to 14).
inline constexpr int32_t kTlsCertificateBase = -100;

// The CertificateException reason of an X509_V_ERR_ code.
int32_t jpl_tls_certificateReason(long verifyError);

// Sessions alive (for tests).
int32_t jpl_tls_sessionCount();

// Frees every session left and what the TLS library keeps for the calling thread (its random
// generators and error queue); the VM thread calls it when it ends.
void jpl_tls_threadEnd();

// The natives of com/vorn/security/TlsSession.
extern "C" {
// A new session for the host (checked against the server's certificate, and sent as the server
// name when it is not a numeric address): its number (above 0), 0 when it cannot be made.
int32_t jpl_tls_create(vorn::ClassObject* cls, vorn::StringObject* host);
// Trusts the DER certificate as an anchor of the session's chains: 0, or -1 when it is not one.
int32_t jpl_tls_trust(vorn::ClassObject* cls, int32_t session, vorn::ArrayObject* der);
// Goes on with the handshake: kTlsDone, kTlsWantsInput, kTlsFailed or a certificate result.
int32_t jpl_tls_handshake(vorn::ClassObject* cls, int32_t session);
// Takes bytes the server sent: their number, or -1.
int32_t jpl_tls_push(vorn::ClassObject* cls, int32_t session, vorn::ArrayObject* bytes, int32_t offset, int32_t length);
// Gives bytes to send to the server: their number (0 when none wait), or -1.
int32_t jpl_tls_pull(vorn::ClassObject* cls, int32_t session, vorn::ArrayObject* bytes, int32_t offset, int32_t length);
// Plain bytes the server sent: their number, kTlsEnd, kTlsWantsInput or kTlsFailed.
int32_t jpl_tls_read(vorn::ClassObject* cls, int32_t session, vorn::ArrayObject* bytes, int32_t offset, int32_t length);
// Plain bytes to send (pull the records afterwards): their number, or kTlsFailed.
int32_t jpl_tls_write(vorn::ClassObject* cls, int32_t session, vorn::ArrayObject* bytes, int32_t offset, int32_t length);
// Ends the session politely: the close notice waits to be pulled.
void jpl_tls_shutdown(vorn::ClassObject* cls, int32_t session);
// Forgets the session.
void jpl_tls_free(vorn::ClassObject* cls, int32_t session);
// The finalizer of a TlsSession object: forgets its session when it was dropped still holding it.
void jpl_tls_finalize(vorn::ObjectHeader* self);
// The DER bytes of the server's certificate, null when it sent none.
vorn::ArrayObject* jpl_tls_peerCertificate(vorn::ClassObject* cls, int32_t session);
// What the session agreed: 0 the protocol's name ("TLS"), 1 its version as SSL numbers it ("3.3"
// for TLS 1.2, "3.4" for TLS 1.3), 2 the cipher suite's standard name; null before the handshake.
vorn::StringObject* jpl_tls_describe(vorn::ClassObject* cls, int32_t session, int32_t what);
// Fields of a DER certificate for javax.microedition.pki.Certificate: 0 subject, 1 issuer, 2
// version ("3"), 3 signature algorithm ("SHA256withECDSA"), 4 serial number (hex bytes apart by
// ':'); null for a certificate that does not parse.
vorn::StringObject* jpl_tls_certificateText(vorn::ClassObject* cls, vorn::ArrayObject* der, int32_t field);
// 0 notBefore, 1 notAfter, in milliseconds since 1970 (0 when it does not parse).
int64_t jpl_tls_certificateTime(vorn::ClassObject* cls, vorn::ArrayObject* der, int32_t which);
}
