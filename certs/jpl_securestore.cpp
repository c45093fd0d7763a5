// The certificate list over the CryptoAPI system stores.
#include "certs/jpl_securestore.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// One listed certificate, in enumeration order.
struct CertNode {
  PCCERT_CONTEXT context;  // a duplicate owned by the list
  CertNode* next;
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
ListResult listStore(HCERTSTORE store) {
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
    const ListResult result = listStore(*handle);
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

PCCERT_CONTEXT jpl_securestore_takeNext(bool restart) {
  SecureStore& s = g_store;
  if (restart) s.handOut = s.head;
  CertNode* node = s.handOut;
  if (node == nullptr) return nullptr;
  s.handOut = node->next;
  return node->context;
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
