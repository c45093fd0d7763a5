// The certificate natives over the product image: each certificate arrives in the holder's field as
// a new byte[] of its DER bytes; restart, the end, and running out of memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "certs/jpl_securestore.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/runtime_types.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/test_certificates.h"
#include "wince_net_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SecureStoreNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn::startVm(false);
    vorn::installRuntimeTypes(vorn::imageDictionary(), &vorn::imageNames().fields);
    source_ = vorn::VornKNI_FindClass("com/vorn/security/CertificateSource");
    holderClass_ = vorn::VornKNI_FindClass("com/vorn/security/CertificateHolder");
    ASSERT_NE(source_, nullptr);
    ASSERT_NE(holderClass_, nullptr);
    encoded_ = vorn::VornKNI_FindField(holderClass_, "encoded", "[B", 0);
    root_field_ = vorn::VornKNI_FindField(holderClass_, "root", "Z", 0);
    ASSERT_NE(encoded_, 0u);
    ASSERT_NE(root_field_, 0u);
  }
  void TearDown() override {
    jpl_securestore_close(source_);
    jpl_securestore_setNodeAllocatorForTesting(nullptr);
    vorn::uninstallRuntimeTypes();
    vorn::stopVm();
    EXPECT_EQ(wince::cryptLiveContextCount(), 0);
  }
  // What the class library's enumeration does: one native call per certificate, a new holder
  // each time, the restart flag on the first.
  std::vector<Bytes> enumerate() {
    std::vector<Bytes> all;
    for (bool restart = true;; restart = false) {
      vorn::ObjectHeader* holder = vorn::heap::VornRT_newObject(holderClass_);
      if (jpl_securestore_nextCertificate(source_, restart ? 1 : 0, holder) == 0) return all;
      uint32_t word;
      std::memcpy(&word, reinterpret_cast<uint8_t*>(holder) + encoded_, 4);
      auto* bytes = vorn::pointerFromWord<vorn::ArrayObject>(word);
      all.emplace_back(bytes->elements<uint8_t>(), bytes->elements<uint8_t>() + bytes->length);
      fromRoot_.push_back(reinterpret_cast<uint8_t*>(holder)[root_field_] != 0);
    }
  }
  testcert::TemporaryDeviceRoot root_;
  vorn::ClassObject* source_ = nullptr;
  vorn::ClassObject* holderClass_ = nullptr;
  uint32_t encoded_ = 0;
  uint32_t root_field_ = 0;
  std::vector<bool> fromRoot_;  // of each certificate handed out, in order
};

TEST_F(SecureStoreNatives, HandsOutEveryCertificateAndRestarts) {
  const Bytes r = testcert::makeCertificate("root");
  const Bytes m1 = testcert::makeCertificate("my 1");
  const Bytes m2 = testcert::makeCertificate("my 2");
  ASSERT_TRUE(root_.write("certs/My/m.pem", testcert::pem(m1) + testcert::pem(m2)));
  ASSERT_TRUE(root_.write("certs/Root/r.der", r));
  ASSERT_TRUE(root_.write("certs/Root/z.bin", std::string("not one")));
  jpl_securestore_open(source_);
  const std::vector<Bytes> expected = {r, m1, m2};
  EXPECT_EQ(enumerate(), expected);
  EXPECT_EQ(fromRoot_, (std::vector<bool>{true, false, false})) << "only the first came from \"Root\"";
  EXPECT_EQ(enumerate(), expected) << "after the whole hand-out";
  jpl_securestore_close(source_);
  jpl_securestore_close(source_);
  EXPECT_EQ(enumerate(), std::vector<Bytes>{});
}

TEST_F(SecureStoreNatives, EmptyStores) {
  jpl_securestore_open(source_);
  EXPECT_EQ(enumerate(), std::vector<Bytes>{});
}

void* noMemory(size_t) { return nullptr; }

TEST_F(SecureStoreNatives, NoMemoryForTheListThrows) {
  ASSERT_TRUE(root_.write("certs/Root/r.der", testcert::makeCertificate("root")));
  jpl_securestore_setNodeAllocatorForTesting(noMemory);
  EXPECT_THROW(jpl_securestore_open(source_), vorn::JavaThrow);
  EXPECT_EQ(wince::cryptOpenStoreCount(), 0);
  jpl_securestore_setNodeAllocatorForTesting(nullptr);
  jpl_securestore_open(source_);
  EXPECT_EQ(enumerate().size(), 1u);
}

}  // namespace
