// The certificate stores behind the class library's certificate source: the phone's trusted
// certificates of the CryptoAPI system stores "Root" and "My", listed once when the source opens
// and handed to Java one at a time as DER bytes. VM thread only; no lock.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kSecureStoreOk = 0;
inline constexpr int32_t kSecureStoreNoMemory = -1;

// Frees what an earlier open listed, opens both stores and lists a duplicate of every certificate,
// "Root" first, then "My", each in its store's order. A store that does not open is skipped; a
// certificate that cannot be duplicated ends the listing with nothing listed. kSecureStoreNoMemory
// when a list node cannot be allocated (everything listed is freed then).
int32_t jpl_securestore_openStores();

// The certificate to hand out next, or null when none is left; `restart` starts again at the
// first. It stays the next one until jpl_securestore_advance, so a hand-out that fails half-way
// (no memory for its bytes) hands out the same certificate again. Listed certificates stay listed
// (and alive) until jpl_securestore_freeAll, so the hand-out can restart at any time. *fromRoot
// (when given) tells whether it came from the "Root" store.
PCCERT_CONTEXT jpl_securestore_next(bool restart, bool* fromRoot = nullptr);
// Moves the hand-out past the certificate that jpl_securestore_next gave.
void jpl_securestore_advance();

// Frees every listed certificate and node, closes both stores and clears the list and the
// hand-out; harmless when nothing is open.
void jpl_securestore_freeAll();

// Test hook: the allocator of list nodes (null: malloc again); nodes are freed with free.
void jpl_securestore_setNodeAllocatorForTesting(void* (*allocate)(size_t size));

namespace vorn {
struct ClassObject;
struct ObjectHeader;
}

// The natives of com/vorn/security/CertificateSource.
extern "C" {
// Lists the certificates (jpl_securestore_openStores); OutOfMemoryError when a node cannot be
// allocated.
void jpl_securestore_open(vorn::ClassObject* cls);
// Stores the next certificate's DER bytes into the holder's "encoded" field as a new byte[] (and
// into its "root" field whether it came from the "Root" store) and returns nonzero; 0 when none is
// left. OutOfMemoryError when the array cannot be allocated (the
// certificate is then handed out by the next call).
int32_t jpl_securestore_nextCertificate(vorn::ClassObject* cls, int32_t restart, vorn::ObjectHeader* holder);
// jpl_securestore_freeAll.
void jpl_securestore_close(vorn::ClassObject* cls);
}
