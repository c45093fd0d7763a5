// CryptoAPI certificate stores over folders of certificate files, read with OpenSSL's libcrypto.
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "wince/wince_check.h"
#include "wince_device.h"
#include "wince_net_testing.h"

namespace wince {
namespace {

// Larger files are not certificate files; they are skipped unread.
constexpr uintmax_t kMaxCertificateFile = 1u << 20;

struct Store;

// A certificate context and what it owns. The context comes first, so the pointer handed out is
// the record's address.
struct Record {
  CERT_CONTEXT context;
  int references = 0;
  Store* store = nullptr;
  size_t index = 0;  // position in the store's list
  std::vector<uint8_t> der;
};
static_assert(offsetof(Record, context) == 0, "a context pointer is its record's address");

// A store lives while it is open or any of its contexts is alive.
struct Store {
  bool open = true;
  int liveRecords = 0;
  std::vector<Record*> list;  // the store's own reference on each, until it is closed
};

struct CryptState {
  std::mutex lock;
  std::unordered_set<const Store*> stores;        // open stores
  std::unordered_set<const CERT_CONTEXT*> alive;  // contexts with references
};

CryptState& state() {
  static CryptState* s = new CryptState();
  return *s;
}

// Drops one reference; the last one frees the record, and its store when that was closed and
// this was its last record. Lock held.
void release(CryptState& cs, Record* r) {
  if (--r->references > 0) return;
  cs.alive.erase(&r->context);
  Store* store = r->store;
  delete r;
  if (--store->liveRecords == 0 && !store->open) delete store;
}

Record* recordOf(PCCERT_CONTEXT context) {
  return reinterpret_cast<Record*>(const_cast<CERT_CONTEXT*>(context));
}

std::vector<uint8_t> derOf(X509* certificate) {
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  if (i2d_X509(certificate, &out) != length) return {};
  return der;
}

// One DER certificate filling exactly `size` bytes, re-encoded; empty when it is not one.
std::vector<uint8_t> exactCertificate(const uint8_t* bytes, size_t size) {
  if (size == 0 || size > LONG_MAX) return {};
  const unsigned char* at = bytes;
  X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(size));
  std::vector<uint8_t> der;
  if (certificate != nullptr && at == bytes + size) der = derOf(certificate);
  X509_free(certificate);
  return der;
}

bool isCertificateBlock(const char* name) {
  return std::strcmp(name, "CERTIFICATE") == 0 || std::strcmp(name, "X509 CERTIFICATE") == 0;
}

// The certificates of one store folder, files in name order.
std::vector<std::vector<uint8_t>> readStoreFolder(const std::filesystem::path& folder) {
  std::vector<std::vector<uint8_t>> all;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::error_code sizeError;
    const uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (sizeError || size == 0 || size > kMaxCertificateFile) continue;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) continue;
    for (auto& der : certificatesInFile(bytes.data(), bytes.size())) all.push_back(std::move(der));
  }
  return all;
}

// A store name is one plain file name.
bool plainName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) {
    return c >= 0x20 && c < 0x7F && c != u'/' && c != u'\\' && c != u':';
  });
}

}  // namespace

std::vector<std::vector<uint8_t>> certificatesInFile(const uint8_t* bytes, size_t size) {
  std::vector<std::vector<uint8_t>> found;
  if (bytes == nullptr || size == 0 || size > INT_MAX) return found;
  if (std::vector<uint8_t> der = exactCertificate(bytes, size); !der.empty()) {
    found.push_back(std::move(der));
    return found;
  }
  BIO* bio = BIO_new_mem_buf(bytes, static_cast<int>(size));
  if (bio == nullptr) return found;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // Reads the next block of any kind; stops at the end or at a block that does not decode.
    if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) break;
    if (isCertificateBlock(name) && length > 0) {
      std::vector<uint8_t> der = exactCertificate(data, static_cast<size_t>(length));
      if (!der.empty()) found.push_back(std::move(der));
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  BIO_free(bio);
  ERR_clear_error();
  return found;
}

int cryptOpenStoreCount() {
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  return static_cast<int>(cs.stores.size());
}

int cryptLiveContextCount() {
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  return static_cast<int>(cs.alive.size());
}

}  // namespace wince

using namespace wince;

HCERTSTORE CertOpenStore(LPCSTR provider, DWORD, HCRYPTPROV_LEGACY, DWORD flags, const void* parameter) {
  if (provider != CERT_STORE_PROV_SYSTEM || parameter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name(static_cast<const WCHAR*>(parameter));
  if (!plainName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::filesystem::path folder =
      std::filesystem::path(deviceRoot()) / "certs" / std::string(name.begin(), name.end());
  struct stat info{};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
  } else if (flags & CERT_STORE_OPEN_EXISTING_FLAG) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::vector<uint8_t>> certificates = readStoreFolder(folder);
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  auto* store = new Store();
  for (auto& der : certificates) {
    auto* r = new Record();
    r->der = std::move(der);
    r->context.dwCertEncodingType = X509_ASN_ENCODING;
    r->context.pbCertEncoded = r->der.data();
    r->context.cbCertEncoded = static_cast<DWORD>(r->der.size());
    r->context.pCertInfo = nullptr;
    r->context.hCertStore = store;
    r->references = 1;
    r->store = store;
    r->index = store->list.size();
    store->list.push_back(r);
    ++store->liveRecords;
    cs.alive.insert(&r->context);
  }
  cs.stores.insert(store);
  return store;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE handle, PCCERT_CONTEXT previous) {
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  auto* store = static_cast<Store*>(handle);
  if (!cs.stores.contains(store)) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return nullptr;
  }
  size_t next = 0;
  if (previous != nullptr) {
    WINCE_CHECK(cs.alive.contains(previous));
    Record* prior = recordOf(previous);
    WINCE_CHECK(prior->store == store);
    next = prior->index + 1;
    release(cs, prior);
  }
  if (next >= store->list.size()) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
  }
  Record* r = store->list[next];
  ++r->references;
  return &r->context;
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  if (context == nullptr) return nullptr;
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  WINCE_CHECK(cs.alive.contains(context));
  ++recordOf(context)->references;
  return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (context == nullptr) return TRUE;
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  WINCE_CHECK(cs.alive.contains(context));
  release(cs, recordOf(context));
  return TRUE;
}

BOOL CertCloseStore(HCERTSTORE handle, DWORD) {
  if (handle == nullptr) return TRUE;
  CryptState& cs = state();
  std::lock_guard<std::mutex> guard(cs.lock);
  auto* store = static_cast<Store*>(handle);
  if (cs.stores.erase(store) == 0) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return FALSE;
  }
  store->open = false;
  std::vector<Record*> list = std::move(store->list);
  store->list.clear();
  if (list.empty()) {
    delete store;
    return TRUE;
  }
  // The store's own references go; the last record to go frees the store.
  for (Record* r : list) release(cs, r);
  return TRUE;
}
