// Test certificates through libcrypto.
#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace testcert {

std::vector<uint8_t> makeCertificate(const std::string& commonName) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  if (!key || !x) return {};
  static long serial = 1;
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600L * 24 * 365);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  if (X509_sign(x.get(), key.get(), EVP_sha256()) <= 0) return {};
  const int length = i2d_X509(x.get(), nullptr);
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(x.get(), &out);
  return der;
}

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

std::vector<uint8_t> derOf(X509* x) {
  const int length = i2d_X509(x, nullptr);
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(x, &out);
  return der;
}

void addExtension(X509* x, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (e != nullptr) {
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
  }
}

// A certificate of the subject's key, its names and validity; the issuer's fields come later.
Certificate newCertificate(EVP_PKEY* key, const std::string& commonName, long fromDays, long toDays) {
  static long serial = 1000;
  Certificate x(X509_new(), X509_free);
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), fromDays * 24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), toDays * 24 * 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_pubkey(x.get(), key);
  return x;
}

}  // namespace

Authority::Authority(const std::string& commonName) {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate x = newCertificate(key.get(), commonName, -1, 3650);
  X509_set_issuer_name(x.get(), X509_get_subject_name(x.get()));
  addExtension(x.get(), x.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(x.get(), x.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(x.get(), x.get(), NID_subject_key_identifier, "hash");
  X509_sign(x.get(), key.get(), EVP_sha256());
  der_ = derOf(x.get());
  key_ = key.release();
}

Authority::~Authority() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

Authority::Issued Authority::issue(const std::string& commonName, const std::string& altNames, long fromDays,
                                   long toDays) const {
  const unsigned char* p = der_.data();
  Certificate ca(d2i_X509(nullptr, &p, static_cast<long>(der_.size())), X509_free);
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate x = newCertificate(key.get(), commonName, fromDays, toDays);
  X509_set_issuer_name(x.get(), X509_get_subject_name(ca.get()));
  addExtension(x.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(x.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(x.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (!altNames.empty()) addExtension(x.get(), ca.get(), NID_subject_alt_name, altNames.c_str());
  X509_sign(x.get(), static_cast<EVP_PKEY*>(key_), EVP_sha256());
  Issued issued;
  issued.der = derOf(x.get());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio, &text);
  issued.keyPem.assign(text, static_cast<size_t>(length));
  BIO_free(bio);
  return issued;
}

std::string pem(const std::vector<uint8_t>& der, const std::string& label) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio(bio, label.c_str(), "", der.data(), static_cast<long>(der.size()));
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio, &text);
  std::string result(text, static_cast<size_t>(length));
  BIO_free(bio);
  return result;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return writeFile(path, std::string(bytes.begin(), bytes.end()));
}

TemporaryDeviceRoot::TemporaryDeviceRoot() {
  char pattern[] = "/tmp/vorn-device-XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
  setenv("VORN_DEVICE_ROOT", path_.c_str(), 1);
}

TemporaryDeviceRoot::~TemporaryDeviceRoot() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool TemporaryDeviceRoot::write(const std::string& relative, const std::string& bytes) const {
  return !path_.empty() && writeFile(path_ + "/" + relative, bytes);
}

bool TemporaryDeviceRoot::write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  return write(relative, std::string(bytes.begin(), bytes.end()));
}

}  // namespace testcert
