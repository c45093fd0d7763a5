// The TLS client over OpenSSL's memory BIOs.
#include "net/jpl_tls.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/object_model.h"

namespace {

// CertificateException reasons.
constexpr int32_t kBadExtensions = 1;
constexpr int32_t kChainTooLong = 2;
constexpr int32_t kExpired = 3;
constexpr int32_t kUnauthorizedIntermediateCa = 4;
constexpr int32_t kNotYetValid = 6;
constexpr int32_t kSitenameMismatch = 7;
constexpr int32_t kUnrecognizedIssuer = 8;
constexpr int32_t kUnsupportedSigalg = 9;
constexpr int32_t kInappropriateKeyUsage = 10;
constexpr int32_t kBrokenChain = 11;
constexpr int32_t kVerificationFailed = 14;

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};

// One session: its own context (its own trusted certificates) and the connection over two memory
// BIOs, the network's bytes in and out.
struct Session {
  std::unique_ptr<SSL_CTX, CtxFree> context;
  std::unique_ptr<SSL, SslFree> ssl;
  BIO* fromNetwork = nullptr;  // owned by the SSL
  BIO* toNetwork = nullptr;
  // The server's certificate as the chain's check saw it: kept also when the check refuses it,
  // for the CertificateException.
  std::unique_ptr<X509, X509Free> server;
};

// Sessions by number - 1; a freed number is given out again.
std::vector<std::unique_ptr<Session>> g_sessions;

Session* sessionOf(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > g_sessions.size()) return nullptr;
  return g_sessions[static_cast<size_t>(number) - 1].get();
}

// The bytes of offset and length within the array, checked in 64-bit arithmetic; throws
// NullPointerException or IndexOutOfBoundsException into Java otherwise.
uint8_t* sliceOf(vorn::ArrayObject* bytes, int32_t offset, int32_t length) {
  if (bytes == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniNullPointer);
  const int64_t size = bytes->length;
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > size) {
    vorn::VornKNI_ThrowByCode(vorn::kKniIndexOutOfBounds);
  }
  return bytes->elements<uint8_t>() + offset;
}

bool isIpv4Literal(const std::string& host) {
  int parts = 0;
  size_t i = 0;
  while (i < host.size()) {
    size_t digits = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9') ++i, ++digits;
    if (digits == 0 || digits > 3) return false;
    ++parts;
    if (i < host.size() && host[i++] != '.') return false;
  }
  return parts == 4 && host.back() != '.';
}

// The certificate of DER bytes, or null.
std::unique_ptr<X509, X509Free> parseDer(vorn::ArrayObject* der) {
  if (der == nullptr) return nullptr;
  const unsigned char* p = der->elements<uint8_t>();
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, der->length));
}

std::string nameText(const X509_NAME* name) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// The signature algorithm as Java names it ("SHA256withRSA"), else OpenSSL's long name.
std::string signatureName(const X509* x) {
  struct Row {
    int nid;
    const char* name;
  };
  static constexpr Row kNames[] = {
      {NID_md5WithRSAEncryption, "MD5withRSA"},       {NID_sha1WithRSAEncryption, "SHA1withRSA"},
      {NID_sha224WithRSAEncryption, "SHA224withRSA"}, {NID_sha256WithRSAEncryption, "SHA256withRSA"},
      {NID_sha384WithRSAEncryption, "SHA384withRSA"}, {NID_sha512WithRSAEncryption, "SHA512withRSA"},
      {NID_ecdsa_with_SHA1, "SHA1withECDSA"},         {NID_ecdsa_with_SHA256, "SHA256withECDSA"},
      {NID_ecdsa_with_SHA384, "SHA384withECDSA"},     {NID_ecdsa_with_SHA512, "SHA512withECDSA"},
      {NID_dsaWithSHA1, "SHA1withDSA"},               {NID_ED25519, "Ed25519"},
  };
  const int nid = X509_get_signature_nid(x);
  for (const Row& r : kNames) {
    if (r.nid == nid) return r.name;
  }
  const char* name = OBJ_nid2ln(nid);
  return name != nullptr ? name : "";
}

std::string serialText(const X509* x) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  std::string text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; serial != nullptr && i < serial->length; ++i) {
    if (i > 0) text += ':';
    text += kHex[serial->data[i] >> 4];
    text += kHex[serial->data[i] & 15];
  }
  return text;
}

int64_t timeMillis(const ASN1_TIME* t) {
  tm when{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &when) != 1) return 0;
  return static_cast<int64_t>(timegm(&when)) * 1000;
}

// Keeps the server's certificate when the chain is checked; the check's verdict stands.
int keepServerCertificate(int preverified, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* s = ssl != nullptr ? static_cast<Session*>(SSL_get_app_data(ssl)) : nullptr;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (s != nullptr && !s->server && leaf != nullptr && X509_up_ref(leaf) == 1) s->server.reset(leaf);
  return preverified;
}

vorn::StringObject* newString(const std::string& text) {
  return vorn::VornKNI_NewStringFromUtf8(text.c_str());
}

}  // namespace

int32_t jpl_tls_certificateReason(long verifyError) {
  switch (verifyError) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
      return kSitenameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
      return kExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return kNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return kUnrecognizedIssuer;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_SUBJECT_ISSUER_MISMATCH:
    case X509_V_ERR_AKID_SKID_MISMATCH:
      return kBrokenChain;
    case X509_V_ERR_INVALID_CA:
      return kUnauthorizedIntermediateCa;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
      return kChainTooLong;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
      return kBadExtensions;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
      return kInappropriateKeyUsage;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
      return kUnsupportedSigalg;
    default:
      return kVerificationFailed;
  }
}

void jpl_tls_threadEnd() {
  g_sessions.clear();
  OPENSSL_thread_stop();
}

int32_t jpl_tls_sessionCount() {
  int32_t n = 0;
  for (const auto& s : g_sessions) n += s != nullptr;
  return n;
}

extern "C" {

int32_t jpl_tls_create(vorn::ClassObject*, vorn::StringObject* hostObject) {
  char host[256];
  if (hostObject == nullptr || vorn::VornKNI_StringToUtf8(hostObject, host, sizeof host) <= 0) return 0;
  auto s = std::make_unique<Session>();
  s->context.reset(SSL_CTX_new(TLS_client_method()));
  if (!s->context) return 0;
  // The chain must end in a certificate the session was told to trust: the store starts empty and
  // the system's own trusted certificates are never loaded.
  SSL_CTX_set_min_proto_version(s->context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(s->context.get(), SSL_VERIFY_PEER, keepServerCertificate);
  s->ssl.reset(SSL_new(s->context.get()));
  if (!s->ssl) return 0;
  SSL_set_app_data(s->ssl.get(), s.get());
  s->fromNetwork = BIO_new(BIO_s_mem());
  s->toNetwork = BIO_new(BIO_s_mem());
  if (s->fromNetwork == nullptr || s->toNetwork == nullptr) {
    BIO_free(s->fromNetwork);
    BIO_free(s->toNetwork);
    return 0;
  }
  SSL_set_bio(s->ssl.get(), s->fromNetwork, s->toNetwork);
  SSL_set_connect_state(s->ssl.get());
  // The server's certificate must name the host asked for: its DNS name (no partial wildcards),
  // or its address for a numeric host.
  X509_VERIFY_PARAM* param = SSL_get0_param(s->ssl.get());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const std::string name(host);
  if (isIpv4Literal(name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) return 0;
  } else {
    if (X509_VERIFY_PARAM_set1_host(param, host, 0) != 1) return 0;
    SSL_set_tlsext_host_name(s->ssl.get(), host);
  }
  for (size_t i = 0; i < g_sessions.size(); ++i) {
    if (!g_sessions[i]) {
      g_sessions[i] = std::move(s);
      return static_cast<int32_t>(i + 1);
    }
  }
  g_sessions.push_back(std::move(s));
  return static_cast<int32_t>(g_sessions.size());
}

int32_t jpl_tls_trust(vorn::ClassObject*, int32_t number, vorn::ArrayObject* der) {
  Session* s = sessionOf(number);
  auto certificate = parseDer(der);
  if (s == nullptr || !certificate) return -1;
  X509_STORE* store = SSL_CTX_get_cert_store(s->context.get());
  if (X509_STORE_add_cert(store, certificate.get()) != 1) {
    ERR_clear_error();  // the same certificate twice: it is trusted already
  }
  return 0;
}

int32_t jpl_tls_handshake(vorn::ClassObject*, int32_t number) {
  Session* s = sessionOf(number);
  if (s == nullptr) return kTlsFailed;
  const int r = SSL_do_handshake(s->ssl.get());
  if (r == 1) return kTlsDone;
  const int error = SSL_get_error(s->ssl.get(), r);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    return kTlsWantsInput;
  }
  ERR_clear_error();
  const long verify = SSL_get_verify_result(s->ssl.get());
  if (verify != X509_V_OK) return kTlsCertificateBase - jpl_tls_certificateReason(verify);
  return kTlsFailed;
}

int32_t jpl_tls_push(vorn::ClassObject*, int32_t number, vorn::ArrayObject* bytes, int32_t offset, int32_t length) {
  uint8_t* data = sliceOf(bytes, offset, length);
  Session* s = sessionOf(number);
  if (s == nullptr) return -1;
  if (length == 0) return 0;
  const int n = BIO_write(s->fromNetwork, data, length);
  return n > 0 ? n : -1;
}

int32_t jpl_tls_pull(vorn::ClassObject*, int32_t number, vorn::ArrayObject* bytes, int32_t offset, int32_t length) {
  uint8_t* data = sliceOf(bytes, offset, length);
  Session* s = sessionOf(number);
  if (s == nullptr) return -1;
  if (length == 0 || BIO_ctrl_pending(s->toNetwork) == 0) return 0;
  const int n = BIO_read(s->toNetwork, data, length);
  return n > 0 ? n : 0;
}

int32_t jpl_tls_read(vorn::ClassObject*, int32_t number, vorn::ArrayObject* bytes, int32_t offset, int32_t length) {
  uint8_t* data = sliceOf(bytes, offset, length);
  Session* s = sessionOf(number);
  if (s == nullptr) return kTlsFailed;
  if (length == 0) return 0;
  const int n = SSL_read(s->ssl.get(), data, length);
  if (n > 0) return n;
  const int error = SSL_get_error(s->ssl.get(), n);
  ERR_clear_error();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return kTlsWantsInput;
  if (error == SSL_ERROR_ZERO_RETURN) return kTlsEnd;
  return kTlsFailed;
}

int32_t jpl_tls_write(vorn::ClassObject*, int32_t number, vorn::ArrayObject* bytes, int32_t offset, int32_t length) {
  uint8_t* data = sliceOf(bytes, offset, length);
  Session* s = sessionOf(number);
  if (s == nullptr) return kTlsFailed;
  if (length == 0) return 0;
  const int n = SSL_write(s->ssl.get(), data, length);
  if (n > 0) return n;
  const int error = SSL_get_error(s->ssl.get(), n);
  ERR_clear_error();
  return error == SSL_ERROR_WANT_READ ? kTlsWantsInput : kTlsFailed;
}

void jpl_tls_shutdown(vorn::ClassObject*, int32_t number) {
  if (Session* s = sessionOf(number)) {
    SSL_shutdown(s->ssl.get());
    ERR_clear_error();
  }
}

void jpl_tls_free(vorn::ClassObject*, int32_t number) {
  if (sessionOf(number) != nullptr) g_sessions[static_cast<size_t>(number) - 1].reset();
}

void jpl_tls_finalize(vorn::ObjectHeader* self) {
  static const uint32_t sessionField = [] {
    vorn::ClassObject* cls = vorn::VornKNI_FindClass("com/vorn/security/TlsSession");
    return vorn::VornKNI_FindField(cls, "session", "I", 0);
  }();
  int32_t number = 0;
  std::memcpy(&number, reinterpret_cast<const uint8_t*>(self) + sessionField, sizeof number);
  jpl_tls_free(nullptr, number);
}

vorn::ArrayObject* jpl_tls_peerCertificate(vorn::ClassObject*, int32_t number) {
  Session* s = sessionOf(number);
  X509* peer = s != nullptr ? s->server.get() : nullptr;
  if (peer == nullptr) return nullptr;
  const int length = i2d_X509(peer, nullptr);
  if (length <= 0) return nullptr;
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  if (i2d_X509(peer, &out) != length) return nullptr;
  vorn::ArrayObject* bytes = vorn::VornKNI_NewByteArray(length);
  if (bytes == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  std::memcpy(bytes->elements<uint8_t>(), der.data(), der.size());
  return bytes;
}

vorn::StringObject* jpl_tls_describe(vorn::ClassObject*, int32_t number, int32_t what) {
  Session* s = sessionOf(number);
  if (s == nullptr || !SSL_is_init_finished(s->ssl.get())) return nullptr;
  if (what == 0) return newString("TLS");
  if (what == 1) {
    // SSL numbers TLS 1.0 as 3.1, so TLS 1.2 is 3.3.
    const int version = SSL_version(s->ssl.get());
    return newString(std::to_string(version >> 8) + "." + std::to_string(version & 0xFF));
  }
  const SSL_CIPHER* cipher = SSL_get_current_cipher(s->ssl.get());
  const char* name = cipher != nullptr ? SSL_CIPHER_standard_name(cipher) : nullptr;
  return name != nullptr ? newString(name) : nullptr;
}

vorn::StringObject* jpl_tls_certificateText(vorn::ClassObject*, vorn::ArrayObject* der, int32_t field) {
  auto x = parseDer(der);
  if (!x) return nullptr;
  std::string text;
  switch (field) {
    case 0: text = nameText(X509_get_subject_name(x.get())); break;
    case 1: text = nameText(X509_get_issuer_name(x.get())); break;
    case 2: text = std::to_string(X509_get_version(x.get()) + 1); break;
    case 3: text = signatureName(x.get()); break;
    case 4: text = serialText(x.get()); break;
    default: return nullptr;
  }
  x.reset();
  return newString(text);
}

int64_t jpl_tls_certificateTime(vorn::ClassObject*, vorn::ArrayObject* der, int32_t which) {
  auto x = parseDer(der);
  if (!x) return 0;
  return timeMillis(which == 0 ? X509_get0_notBefore(x.get()) : X509_get0_notAfter(x.get()));
}

}  // extern "C"
