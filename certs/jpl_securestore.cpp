// The certificate list over the CryptoAPI system stores.
#include "certs/jpl_securestore.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/vorn_assert.h"

namespace {

// One listed certificate, in enumeration order.
struct CertNode {
  PCCERT_CONTEXT context;  // a duplicate owned by the list
  CertNode* next;
  bool fromRoot;  // listed from the "Root" store (trusted as a root of chains), else from "My"
};

struct SecureStore {
  HCERTSTORE root = nullptr;
  HCERTSTORE my = nullptr;
  CertNode* head = nullptr;
  CertNode* tail = nullptr;
  CertNode* handOut = nullptr;  // the next node to hand out
  void* (*allocate)(size_t) = std::malloc;
};
SecureStore g_store;

enum class ListResult { kDone, kNoMemory, kDuplicationFailed };

// Appends a duplicate of every certificate of the store to the list.
ListResult listStore(HCERTSTORE store, bool fromRoot) {
  SecureStore& s = g_store;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
       c = CertEnumCertificatesInStore(store, c)) {
    auto* node = static_cast<CertNode*>(s.allocate(sizeof(CertNode)));
    PCCERT_CONTEXT duplicate = node != nullptr ? CertDuplicateCertificateContext(c) : nullptr;
    if (duplicate == nullptr) {
      std::free(node);
      CertFreeCertificateContext(c);  // the enumeration ends here: its context goes too
      return node == nullptr ? ListResult::kNoMemory : ListResult::kDuplicationFailed;
    }
    node->context = duplicate;
    node->next = nullptr;
    node->fromRoot = fromRoot;
    if (s.tail != nullptr) {
      s.tail->next = node;
    } else {
      s.head = node;
    }
    s.tail = node;
  }
  if (s.handOut == nullptr) s.handOut = s.head;
  return ListResult::kDone;
}

HCERTSTORE openSystemStore(const char16_t* name) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0,
                       CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_NO_CRYPT_RELEASE_FLAG, name);
}

}  // namespace

int32_t jpl_securestore_openStores() {
  SecureStore& s = g_store;
  // Opening again must not lose (and leak) what an earlier open listed.
  jpl_securestore_freeAll();
  for (HCERTSTORE* handle : {&s.root, &s.my}) {
    *handle = openSystemStore(handle == &s.root ? u"Root" : u"My");
    if (*handle == nullptr) continue;  // a store that does not open yields no certificates
    const ListResult result = listStore(*handle, handle == &s.root);
    if (result == ListResult::kNoMemory) {
      jpl_securestore_freeAll();
      return kSecureStoreNoMemory;
    }
    if (result == ListResult::kDuplicationFailed) {
      jpl_securestore_freeAll();
      return kSecureStoreOk;
    }
  }
  return kSecureStoreOk;
}

PCCERT_CONTEXT jpl_securestore_next(bool restart, bool* fromRoot) {
  SecureStore& s = g_store;
  if (restart) s.handOut = s.head;
  if (fromRoot != nullptr) *fromRoot = s.handOut != nullptr && s.handOut->fromRoot;
  return s.handOut != nullptr ? s.handOut->context : nullptr;
}

void jpl_securestore_advance() {
  SecureStore& s = g_store;
  if (s.handOut != nullptr) s.handOut = s.handOut->next;
}

void jpl_securestore_freeAll() {
  SecureStore& s = g_store;
  for (CertNode* node = s.head; node != nullptr;) {
    CertNode* next = node->next;
    CertFreeCertificateContext(node->context);
    std::free(node);
    node = next;
  }
  s.head = s.tail = s.handOut = nullptr;
  for (HCERTSTORE* handle : {&s.root, &s.my}) {
    if (*handle != nullptr) CertCloseStore(*handle, 0);
    *handle = nullptr;
  }
}

void jpl_securestore_setNodeAllocatorForTesting(void* (*allocate)(size_t size)) {
  g_store.allocate = allocate != nullptr ? allocate : std::malloc;
}

extern "C" void jpl_securestore_open(vorn::ClassObject*) {
  if (jpl_securestore_openStores() == kSecureStoreNoMemory) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
}

extern "C" int32_t jpl_securestore_nextCertificate(vorn::ClassObject*, int32_t restart, vorn::ObjectHeader* holder) {
  bool fromRoot = false;
  PCCERT_CONTEXT certificate = jpl_securestore_next(restart != 0, &fromRoot);
  if (certificate == nullptr) return 0;
  struct Fields {
    uint32_t encoded;
    uint32_t root;
  };
  static const Fields fields = [] {
    vorn::ClassObject* cls = vorn::VornKNI_FindClass("com/vorn/security/CertificateHolder");
    const Fields f{vorn::VornKNI_FindField(cls, "encoded", "[B", 0), vorn::VornKNI_FindField(cls, "root", "Z", 0)};
    VORN_ASSERT(f.encoded != 0 && f.root != 0);
    return f;
  }();
  if (certificate->cbCertEncoded > INT32_MAX) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  // The holder stays a root while the array is allocated (the allocation may move it).
  NativeRootScope roots;
  roots.push(&holder);
  vorn::ArrayObject* bytes = vorn::VornKNI_NewByteArray(static_cast<int32_t>(certificate->cbCertEncoded));
  if (bytes == nullptr) vorn::VornKNI_ThrowByCode(vorn::kKniOutOfMemory);
  const uint32_t word = vorn::wordFromPointer(bytes);
  std::memcpy(reinterpret_cast<uint8_t*>(holder) + fields.encoded, &word, sizeof word);
  reinterpret_cast<uint8_t*>(holder)[fields.root] = fromRoot ? 1 : 0;
  std::memcpy(bytes->elements<uint8_t>(), certificate->pbCertEncoded, certificate->cbCertEncoded);
  jpl_securestore_advance();
  return 1;
}

extern "C" void jpl_securestore_close(vorn::ClassObject*) { jpl_securestore_freeAll(); }
