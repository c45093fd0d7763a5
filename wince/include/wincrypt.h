// The CryptoAPI certificate stores of the stand-in platform (the part the system uses).
//
// A system store is a folder of certificate files: store "<name>" is certs/<name> under the device
// root (wince_device.h), its name compared as given ("Root" and "My" on the phone). Opening reads
// every regular file of the folder in name order, each a DER certificate or PEM text with any
// number of certificates (wince_net_testing.h, certificatesInFile); files without one are
// skipped. A missing folder is an empty store, unless CERT_STORE_OPEN_EXISTING_FLAG is given;
// a store name that is not a plain file name, or a path that exists but is not a folder, does not
// open.
//
// Contexts are reference-counted as on the platform: every context returned by
// CertEnumCertificatesInStore or CertDuplicateCertificateContext is freed once with
// CertFreeCertificateContext (or by passing it back to CertEnumCertificatesInStore), and stays
// valid until then, also after its store is closed. Freeing a context that is not alive is a
// fault of the caller and stops the process with the stand-in's check report.
#pragma once

#include <windows.h>

typedef void* HCERTSTORE;
typedef ULONG_PTR HCRYPTPROV_LEGACY;
struct CERT_INFO;  // the decoded fields; not provided here (pCertInfo is null)

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  HCERTSTORE hCertStore;
};
typedef const CERT_CONTEXT* PCCERT_CONTEXT;
static_assert(sizeof(CERT_CONTEXT) == 40 && offsetof(CERT_CONTEXT, pbCertEncoded) == 8 &&
                  offsetof(CERT_CONTEXT, cbCertEncoded) == 16,
              "CERT_CONTEXT is laid out as on 64-bit Windows");

#define X509_ASN_ENCODING 0x00000001
#define PKCS_7_ASN_ENCODING 0x00010000

#define CERT_STORE_PROV_SYSTEM_W ((LPCSTR)(ULONG_PTR)10)
#define CERT_STORE_PROV_SYSTEM CERT_STORE_PROV_SYSTEM_W

#define CERT_STORE_NO_CRYPT_RELEASE_FLAG 0x00000001
#define CERT_STORE_READONLY_FLAG 0x00008000
#define CERT_STORE_OPEN_EXISTING_FLAG 0x00004000
#define CERT_SYSTEM_STORE_CURRENT_USER 0x00010000
#define CERT_SYSTEM_STORE_LOCAL_MACHINE 0x00020000
#define CERT_CLOSE_STORE_FORCE_FLAG 0x00000001
#define CERT_CLOSE_STORE_CHECK_FLAG 0x00000002

#define ERROR_PATH_NOT_FOUND 3

// Only CERT_STORE_PROV_SYSTEM with a store name (UTF-16) in `parameter`; the encoding type and the
// provider handle are ignored. Null with the last error set when the store does not open.
HCERTSTORE CertOpenStore(LPCSTR provider, DWORD encodingType, HCRYPTPROV_LEGACY cryptProvider,
                         DWORD flags, const void* parameter);
// The certificate after `previous` (the first when null), which is freed; null at the end with
// CRYPT_E_NOT_FOUND.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);  // null gives null
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);                // null is accepted
// Closes the store; its certificates that are still referenced stay valid. Null is accepted.
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

#define CRYPT_E_NOT_FOUND ((DWORD)0x80092004)
