// Certificates made for tests with libcrypto: small self-signed X.509 certificates and their PEM
// text, so tests carry no binary fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testcert {

// A self-signed certificate (P-256 key) for the common name, DER-encoded. Every call makes a new
// key, so two certificates never share bytes.
std::vector<uint8_t> makeCertificate(const std::string& commonName);
// PEM text of DER bytes under the given label ("CERTIFICATE", ...), 64 characters a line.
std::string pem(const std::vector<uint8_t>& der, const std::string& label = "CERTIFICATE");
// Writes bytes to a file, creating its folders; false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A certificate authority of a test and the server certificates it issues (P-256 keys, SHA-256
// signatures), for TLS peers on loopback.
class Authority {
 public:
  explicit Authority(const std::string& commonName);
  ~Authority();
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  // The authority's own certificate (CA:TRUE, keyCertSign), DER.
  const std::vector<uint8_t>& der() const { return der_; }

  struct Issued {
    std::vector<uint8_t> der;  // the server's certificate
    std::string keyPem;        // its private key, PEM
  };
  // A server certificate for the names ("DNS:a.example", "IP:127.0.0.1" as subjectAltName entries),
  // valid from `fromDays` to `toDays` days from now.
  Issued issue(const std::string& commonName, const std::string& altNames, long fromDays = -1,
               long toDays = 365) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
  std::vector<uint8_t> der_;
};

// A device root of its own (VORN_DEVICE_ROOT) for the lifetime of the object, removed afterwards.
class TemporaryDeviceRoot {
 public:
  TemporaryDeviceRoot();
  ~TemporaryDeviceRoot();
  TemporaryDeviceRoot(const TemporaryDeviceRoot&) = delete;
  TemporaryDeviceRoot& operator=(const TemporaryDeviceRoot&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file under the root, e.g. "certs/Root/a.der".
  bool write(const std::string& relative, const std::string& bytes) const;
  bool write(const std::string& relative, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace testcert
