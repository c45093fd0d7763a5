// The CryptoAPI stores of the stand-in: certificate files read as DER or PEM, stores over the
// device folders, and the reference counting of contexts.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_certificates.h"
#include "wince_net_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> parse(const std::string& text) {
  return wince::certificatesInFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
std::vector<Bytes> parse(const Bytes& bytes) {
  return wince::certificatesInFile(bytes.data(), bytes.size());
}

TEST(CertificateFiles, DerPemAndGarbage) {
  const Bytes a = testcert::makeCertificate("a");
  const Bytes b = testcert::makeCertificate("b");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(parse(a), std::vector<Bytes>{a});
  EXPECT_EQ(parse(testcert::pem(a) + testcert::pem(b)), (std::vector<Bytes>{a, b}));
  EXPECT_EQ(parse(testcert::pem(a, "X509 CERTIFICATE")), std::vector<Bytes>{a});
  // Blocks of other kinds and text around the blocks are passed over.
  EXPECT_EQ(parse("subject=a\n" + testcert::pem(a) + testcert::pem(Bytes{1, 2, 3}, "PRIVATE KEY") +
                  "\n" + testcert::pem(b)),
            (std::vector<Bytes>{a, b}));
  // A certificate block holding something else gives nothing for it.
  EXPECT_EQ(parse(testcert::pem(Bytes{0x30, 0x03, 0x02, 0x01, 0x05}) + testcert::pem(b)), std::vector<Bytes>{b});
  Bytes truncated(a.begin(), a.end() - 1);
  Bytes trailing = a;
  trailing.push_back(0);
  const std::vector<Bytes> none;
  EXPECT_EQ(parse(truncated), none);
  EXPECT_EQ(parse(trailing), none);
  EXPECT_EQ(parse(std::string("not a certificate at all")), none);
  EXPECT_EQ(parse(std::string("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n")), none);
  EXPECT_EQ(wince::certificatesInFile(nullptr, 0), none);
}

class CertStoreTest : public ::testing::Test {
 protected:
  std::vector<Bytes> enumerate(const char16_t* name, DWORD flags = CERT_SYSTEM_STORE_CURRENT_USER) {
    std::vector<Bytes> found;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, flags, name);
    if (store == nullptr) return {Bytes{0xDE, 0xAD}};
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
      found.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    }
    EXPECT_TRUE(CertCloseStore(store, 0));
    return found;
  }
  testcert::TemporaryDeviceRoot root_;
};

TEST_F(CertStoreTest, StoresAreTheirFoldersInNameOrder) {
  const Bytes r1 = testcert::makeCertificate("root one");
  const Bytes r2 = testcert::makeCertificate("root two");
  const Bytes r3 = testcert::makeCertificate("root three");
  const Bytes m1 = testcert::makeCertificate("mine");
  ASSERT_TRUE(root_.write("certs/Root/b.pem", testcert::pem(r2) + testcert::pem(r3)));
  ASSERT_TRUE(root_.write("certs/Root/a.cer", r1));
  ASSERT_TRUE(root_.write("certs/Root/c.txt", std::string("junk")));
  std::filesystem::create_directories(root_.path() + "/certs/Root/d-folder");
  ASSERT_TRUE(root_.write("certs/My/m.der", m1));
  EXPECT_EQ(enumerate(u"Root"), (std::vector<Bytes>{r1, r2, r3}));
  EXPECT_EQ(enumerate(u"My"), std::vector<Bytes>{m1});
  EXPECT_EQ(enumerate(u"CA"), std::vector<Bytes>{}) << "a missing folder is an empty store";
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, CERT_STORE_OPEN_EXISTING_FLAG, u"CA"), nullptr);
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, 0, u"../Root"), nullptr);
  EXPECT_EQ(CertOpenStore(reinterpret_cast<LPCSTR>(2), 0, 0, 0, u"Root"), nullptr);
  ASSERT_TRUE(root_.write("certs/Plain", std::string("a file")));
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, 0, u"Plain"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(CertStoreTest, ContextsOutliveTheirStore) {
  const Bytes a = testcert::makeCertificate("a");
  ASSERT_TRUE(root_.write("certs/Root/a.der", a));
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, 0x10001, u"Root");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->dwCertEncodingType, static_cast<DWORD>(X509_ASN_ENCODING));
  PCCERT_CONTEXT kept = CertDuplicateCertificateContext(first);
  EXPECT_EQ(kept, first);
  EXPECT_EQ(CertEnumCertificatesInStore(store, first), nullptr);  // frees `first` once
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
  EXPECT_TRUE(CertCloseStore(store, 0));
  EXPECT_EQ(Bytes(kept->pbCertEncoded, kept->pbCertEncoded + kept->cbCertEncoded), a);
  EXPECT_TRUE(CertFreeCertificateContext(kept));
  EXPECT_FALSE(CertCloseStore(store, 0)) << "closed already";
}

TEST_F(CertStoreTest, FreeingAFreedContextStopsTheProcess) {
  ASSERT_TRUE(root_.write("certs/Root/a.der", testcert::makeCertificate("a")));
  EXPECT_DEATH(
      {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM, 0, 0, 0, u"Root");
        PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr);
        CertFreeCertificateContext(c);
        CertCloseStore(store, 0);
        CertFreeCertificateContext(c);
      },
      "");
}

}  // namespace
