// FileConnection and Connector's file URLs through the engine (com/vorn/io/FileConnectionJavaTest
// of the port's test image) on a storage card of a device root of the test's own, under a storage
// quota of 1000 bytes: the URLs taken and refused, the streams' rules, directories, listings,
// renames and moves with their refusals, and writes beyond the quota.
#include <gtest/gtest.h>

#include <string>

#include "kernel/engine.h"
#include "kernel/java_throw.h"
#include "port/jpl_fc_roots.h"
#include "port/jpl_fileconn_dirprops.h"
#include "port/vorn_file.h"
#include "port/vorn_properties.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/io/FileConnectionJavaTest";
constexpr int kQuota = 1000;

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class FileConnectionJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
    wince::setDiskSpaceForTesting(1 << 30, 1u << 31);
    Vorn_setProperty("File.maxStorageSize", std::to_string(kQuota).c_str());
    jpl_file_resetQuotaForTesting();
    jpl_fc_resetForTesting();
    jpl_fc_setEventQueueOps(nullptr);
    jpl_fileconn_initDirProperties();
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    stopVm();
    jpl_fc_resetForTesting();
    Vorn_removeProperty("File.maxStorageSize");
    jpl_file_resetQuotaForTesting();
    wince::clearDiskSpaceForTesting();
  }

  // The step's answer: "" when its checks held.
  static std::string run(const char* method, std::vector<uint32_t> args = {}) {
    try {
      const auto* s = pointerFromWord<StringObject>(static_cast<uint32_t>(engine::callJava(methodOf(kTestClass, method), args.data())));
      return s == nullptr ? "<null>" : std::string(s->chars(), s->chars() + s->count);
    } catch (const JavaThrow&) {
      return std::string("an exception left ") + method;
    }
  }

  testsupport::TempDeviceRoot device_;
};

TEST_P(FileConnectionJava, UrlsTakenWithTheirNamesAndUrlsRefused) { EXPECT_EQ(run("urls"), ""); }
TEST_P(FileConnectionJava, StreamsOneEachOutliveTheConnectionAndCloseWithTheFile) {
  EXPECT_EQ(run("streams"), "");
  EXPECT_EQ(device_.read("Storage Card/s.txt"), "<missing>");
}
TEST_P(FileConnectionJava, DirectoriesListingsRenamesAndMoves) {
  EXPECT_EQ(run("directories"), "");
  EXPECT_EQ(device_.read("Storage Card/d/renamed.txt"), "");
  EXPECT_EQ(device_.read("Storage Card/d/a.txt"), "<missing>");
}
TEST_P(FileConnectionJava, WritesBeyondTheQuotaFail) {
  EXPECT_EQ(run("quota", {static_cast<uint32_t>(kQuota)}), "");
  EXPECT_EQ(device_.read("Storage Card/q.bin").size(), static_cast<size_t>(kQuota / 2));
}

INSTANTIATE_TEST_SUITE_P(Heap, FileConnectionJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
