// The certificate list: both stores in order, hand-out and restart, opening again, closing twice,
// and running out of memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "certs/jpl_securestore.h"
#include "tests/support/test_certificates.h"
#include "wince_net_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SecureStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    jpl_securestore_freeAll();
    jpl_securestore_setNodeAllocatorForTesting(nullptr);
    EXPECT_EQ(wince::cryptOpenStoreCount(), 0);
    EXPECT_EQ(wince::cryptLiveContextCount(), 0);
  }
  void write(const std::string& relative, const Bytes& bytes) { ASSERT_TRUE(root_.write(relative, bytes)); }
  void write(const std::string& relative, const std::string& text) { ASSERT_TRUE(root_.write(relative, text)); }
  // Hands out what is left, restarting first when asked.
  static std::vector<Bytes> handOut(bool restart) {
    std::vector<Bytes> all;
    for (PCCERT_CONTEXT c = jpl_securestore_next(restart); c != nullptr; c = jpl_securestore_next(false)) {
      all.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
      jpl_securestore_advance();
    }
    return all;
  }
  testcert::TemporaryDeviceRoot root_;
};

TEST_F(SecureStoreTest, RootBeforeMyByteForByte) {
  const Bytes r1 = testcert::makeCertificate("root 1");
  const Bytes r2 = testcert::makeCertificate("root 2");
  const Bytes r3 = testcert::makeCertificate("root 3");
  const Bytes m1 = testcert::makeCertificate("my 1");
  write("certs/My/a.der", m1);
  write("certs/Root/1.cer", r1);
  write("certs/Root/2.pem", testcert::pem(r2) + testcert::pem(r3));
  write("certs/Root/3.txt", std::string("garbage, skipped"));
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  const std::vector<Bytes> expected = {r1, r2, r3, m1};
  EXPECT_EQ(handOut(true), expected);
  EXPECT_EQ(jpl_securestore_next(false), nullptr);
  // After the whole list was handed out, a restart hands it out again.
  EXPECT_EQ(handOut(true), expected);
  EXPECT_EQ(wince::cryptOpenStoreCount(), 2);
}

TEST_F(SecureStoreTest, EmptyStoresAndCloseTwice) {
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  EXPECT_EQ(jpl_securestore_next(true), nullptr);
  jpl_securestore_freeAll();
  jpl_securestore_freeAll();
  EXPECT_EQ(jpl_securestore_next(true), nullptr);
  EXPECT_EQ(wince::cryptOpenStoreCount(), 0);
}

TEST_F(SecureStoreTest, OpeningAgainReplacesTheList) {
  const Bytes r1 = testcert::makeCertificate("root 1");
  write("certs/Root/1.der", r1);
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  ASSERT_NE(jpl_securestore_next(true), nullptr);
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  EXPECT_EQ(handOut(false), std::vector<Bytes>{r1}) << "the new list starts at its head";
  EXPECT_EQ(wince::cryptLiveContextCount(), 1) << "the first list's contexts were freed";
  EXPECT_EQ(wince::cryptOpenStoreCount(), 2);
}

TEST_F(SecureStoreTest, AStoreThatDoesNotOpenIsSkipped) {
  const Bytes r1 = testcert::makeCertificate("root 1");
  write("certs/Root/1.der", r1);
  write("certs/My", std::string("a file where the folder should be"));
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  EXPECT_EQ(handOut(true), std::vector<Bytes>{r1});
  EXPECT_EQ(wince::cryptOpenStoreCount(), 1);
}

int g_allowed = 0;
void* failingAllocator(size_t size) { return g_allowed-- > 0 ? std::malloc(size) : nullptr; }

TEST_F(SecureStoreTest, NoMemoryFreesEverythingListed) {
  for (int i = 0; i < 3; ++i) write("certs/Root/" + std::to_string(i) + ".der", testcert::makeCertificate("r"));
  write("certs/My/m.der", testcert::makeCertificate("m"));
  for (int allowed : {0, 2, 3}) {
    SCOPED_TRACE(allowed);
    g_allowed = allowed;
    jpl_securestore_setNodeAllocatorForTesting(failingAllocator);
    EXPECT_EQ(jpl_securestore_openStores(), kSecureStoreNoMemory);
    EXPECT_EQ(jpl_securestore_next(true), nullptr);
    EXPECT_EQ(wince::cryptOpenStoreCount(), 0);
    EXPECT_EQ(wince::cryptLiveContextCount(), 0);
  }
  jpl_securestore_setNodeAllocatorForTesting(nullptr);
  ASSERT_EQ(jpl_securestore_openStores(), kSecureStoreOk);
  EXPECT_EQ(handOut(true).size(), 4u);
}

}  // namespace
