// The record store API through the engine (com/vorn/rms/RecordStoreJavaTest of the port's test
// image) over a device root of the test's own: names and opening, records and their IDs, the
// refusals of every call, enumerations and listeners, and the storage quota.
#include <gtest/gtest.h>

#include <string>

#include "kernel/engine.h"
#include "kernel/java_throw.h"
#include "port/vorn_file.h"
#include "port/vorn_properties.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/rms/RecordStoreJavaTest";

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class RecordStoreJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    wince::setDiskSpaceForTesting(1 << 30, 1u << 31);
    Vorn_setProperty("File.maxStorageSize", "20000");
    jpl_file_resetQuotaForTesting();
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    stopVm();
    Vorn_removeProperty("File.maxStorageSize");
    jpl_file_resetQuotaForTesting();
    wince::clearDiskSpaceForTesting();
  }

  // The step's answer: "" when its checks held.
  static std::string run(const char* method) {
    try {
      const auto* s = pointerFromWord<StringObject>(static_cast<uint32_t>(engine::callJava(methodOf(kTestClass, method), nullptr)));
      return s == nullptr ? "<null>" : std::string(s->chars(), s->chars() + s->count);
    } catch (const JavaThrow&) {
      return std::string("an exception left ") + method;
    }
  }

  testsupport::TempDeviceRoot device_;
};

TEST_P(RecordStoreJava, NamesOpeningClosingDeletingAndListing) { EXPECT_EQ(run("namesAndOpening"), ""); }
TEST_P(RecordStoreJava, RecordsTheirIdsAndEveryRefusal) { EXPECT_EQ(run("records"), ""); }
TEST_P(RecordStoreJava, EnumerationsWalkFilterSortAndFollowTheStore) { EXPECT_EQ(run("enumerations"), ""); }
TEST_P(RecordStoreJava, ListenersHearEveryChangeOnce) { EXPECT_EQ(run("listeners"), ""); }
TEST_P(RecordStoreJava, TheQuotaRefusesWhatDoesNotFitAndChangesNothing) { EXPECT_EQ(run("quota"), ""); }

INSTANTIATE_TEST_SUITE_P(Heap, RecordStoreJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
