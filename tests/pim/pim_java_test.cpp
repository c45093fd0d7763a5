// The PIM classes through the engine (com/vorn/pim/PimJavaTest of the test image) over the
// stand-in's store in a device folder of the test's own: lists and their tables, the list gates
// between Java threads, contacts, events and to-do items committed and read back, what reaches
// the store, identifiers of other lists, and a program's data across a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "pim/pim_natives.h"
#include "pim/pim_objects.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/temp_device_root.h"
#include "wince_com_testing.h"
#include "wince_pim_testing.h"
#include "wince_testing.h"

extern "C" vorn::ArrayObject* pim_listPIMLists(vorn::ObjectHeader*, int32_t type);

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/pim/PimJavaTest";

std::u16string textOf(const ObjectHeader* object) {
  const auto* s = reinterpret_cast<const StringObject*>(object);
  return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
}

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class PimJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    wince::pimStoreReset();
    start();
  }
  void TearDown() override {
    stop();
    EXPECT_EQ(jpl_pim_useCount(), 0);
    EXPECT_EQ(wince::pimLogonCount(), 0) << "the store connection is closed";
    EXPECT_EQ(wince::comInitCount(), 0) << "COM is uninitialised as often as it was initialised";
    EXPECT_EQ(wince::pimLiveObjectCount(), 0);
    wince::pimStoreReset();
  }
  void start() {
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  // The end of a run, as the run loop has it.
  void stop() {
    stopVm();
    jpl_pim_cleanupAfterRun();
  }

  static uint64_t call(const char* method, std::vector<uint32_t> args = {}) {
    return engine::callJava(methodOf(kTestClass, method), args.data());
  }
  static int32_t callInt(const char* method, std::vector<uint32_t> args = {}) {
    return static_cast<int32_t>(call(method, std::move(args)));
  }
  static std::u16string callText(const char* method, std::vector<uint32_t> args = {}) {
    return textOf(pointerFromWord<ObjectHeader>(static_cast<uint32_t>(call(method, std::move(args)))));
  }
  // A method with a String argument and trailing words.
  static int32_t callWithText(const char* method, const std::u16string& text, std::vector<uint32_t> trailing = {}) {
    NativeRootScope scope;
    StringObject* s = VornKNI_NewStringFromChars(text.data(), static_cast<int32_t>(text.size()));
    scope.push(&s);
    std::vector<uint32_t> args{wordFromPointer(s)};
    args.insert(args.end(), trailing.begin(), trailing.end());
    return static_cast<int32_t>(engine::callJava(methodOf(kTestClass, method), args.data()));
  }
  static CEOID oidOf(const std::u16string& uid) { return static_cast<CEOID>(std::stoul(std::string(uid.begin(), uid.end()), nullptr, 16)); }

  testsupport::TempDeviceRoot device_;
};

TEST_P(PimJava, ListsTablesAndCategories) { EXPECT_EQ(callInt("lists"), 0); }

TEST_P(PimJava, ListNameBlobsByteForByte) {
  ArrayObject* blob = pim_listPIMLists(nullptr, 1);
  const uint8_t want[] = {0, 0, 0, 1, 0, 0, 0, 8, 'C', 'o', 'n', 't', 'a', 'c', 't', 's'};
  ASSERT_EQ(blob->length, 16);
  EXPECT_EQ(std::vector<uint8_t>(blob->elements<uint8_t>(), blob->elements<uint8_t>() + 16),
            std::vector<uint8_t>(want, want + 16));
  blob = pim_listPIMLists(nullptr, 2);
  ASSERT_EQ(blob->length, 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->elements<uint8_t>()) + 8, 6), "Events");
  blob = pim_listPIMLists(nullptr, 3);
  ASSERT_EQ(blob->length, 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->elements<uint8_t>()) + 8, 5), "Tasks");
}

TEST_P(PimJava, ASecondThreadWaitsForTheListOpenedLastAnotherModeDoesNot) { EXPECT_EQ(callInt("gates"), 0); }

TEST_P(PimJava, ContactsSurviveExportParseAndCommitAtEveryPhotoSize) {
  // The debug heap collects at every allocation: there the large picture is left to the normal heap.
  const std::vector<uint32_t> sizes =
      GetParam() ? std::vector<uint32_t>{0, 1, 1025} : std::vector<uint32_t>{0, 1, 1024, 1025, 100 * 1024};
  for (uint32_t size : sizes) {
    const std::u16string uid = callText("commitContact", {size});
    ASSERT_EQ(uid.find(u"bad"), std::u16string::npos) << std::string(uid.begin(), uid.end());
    EXPECT_EQ(wince::pimPicture(oidOf(uid)).size(), size);
    EXPECT_EQ(callWithText("checkContact", uid, {size}), 0) << "photo of " << size << " bytes";
  }
}

TEST_P(PimJava, EventsAndToDosReachTheStore) {
  const std::u16string weekly = callText("commitEvent", {0});
  const CEOID w = oidOf(weekly);
  EXPECT_EQ(wince::pimProperty(w, "RecurrenceType"), u"1");
  EXPECT_EQ(wince::pimProperty(w, "Interval"), u"2");
  EXPECT_EQ(wince::pimProperty(w, "NoEndDate"), u"-1");
  EXPECT_EQ(wince::pimProperty(w, "ReminderMinutesBeforeStart"), u"15");
  EXPECT_EQ(wince::pimProperty(w, "ReminderSet"), u"-1");
  EXPECT_EQ(wince::pimProperty(w, "Sensitivity"), u"2");
  EXPECT_EQ(callWithText("checkEvent", weekly, {0}), 0);

  const std::u16string monthly = callText("commitEvent", {1});
  const CEOID m = oidOf(monthly);
  EXPECT_EQ(wince::pimProperty(m, "RecurrenceType"), u"2");
  EXPECT_EQ(wince::pimProperty(m, "DayOfMonth"), u"15");
  EXPECT_EQ(wince::pimProperty(m, "NoEndDate"), u"-1") << "not set: the pattern has an end";
  EXPECT_EQ(wince::pimProperty(m, "PatternEndDate"), u"44934.416666666664");
  EXPECT_EQ(callWithText("checkEvent", monthly, {1}), 0);

  SYSTEMTIME before;
  GetLocalTime(&before);
  const std::u16string todo = callText("commitToDo");
  SYSTEMTIME after;
  GetLocalTime(&after);
  const CEOID t = oidOf(todo);
  EXPECT_EQ(wince::pimProperty(t, "Complete"), u"-1");
  // 12:34:56 of day 19001 after 1970: the completion date to the second, the clock untouched.
  EXPECT_EQ(wince::pimProperty(t, "DateCompleted"), u"44570.524259259262");
  EXPECT_EQ(wince::pimProperty(t, "Importance"), u"1");
  EXPECT_EQ(before.wYear, after.wYear);
  EXPECT_LT(std::abs((after.wHour * 60 + after.wMinute) - (before.wHour * 60 + before.wMinute)), 2)
      << "the device clock did not move";
  EXPECT_EQ(callWithText("checkToDo", todo), 0);
}

TEST_P(PimJava, IdentifiersOfOtherListsAndNonNumericOnesNameNothing) {
  const std::u16string event = callText("commitEvent", {0});
  EXPECT_EQ(callWithText("foreignIdentifiers", event), 0);
  EXPECT_EQ(wince::pimFolderItems(9), std::vector<CEOID>{oidOf(event)}) << "the event is still there";
  EXPECT_TRUE(wince::pimFolderItems(10).empty());
}

TEST_P(PimJava, SerialFormatsRoundTrip) { EXPECT_EQ(callInt("serialRoundTrip"), 0); }

TEST_P(PimJava, AProgramsDataSurvivesARestart) {
  const std::u16string uids = callText("commitAll");
  ASSERT_EQ(std::count(uids.begin(), uids.end(), u','), 2);
  // A new process: the VM and the store's memory start afresh, the file stays.
  stop();
  wince::pimStoreReset();
  start();
  EXPECT_EQ(callWithText("checkAll", uids), 0);
}

TEST_P(PimJava, AFailedLogonLeavesNothingOpen) {
  // A run whose store cannot be opened: PIM's class initialiser fails (with the boot initialisers
  // or at the first use), and nothing of the half-made connection stays.
  stop();
  wince::pimFailCall(wince::PimFailure::kLogon);
  startVmWithRuntimeTypes(GetParam());
  try {
    runBootInitialisers();
    EXPECT_NE(callInt("lists"), 0);
  } catch (const JavaThrow&) {
  }
  EXPECT_EQ(jpl_pim_useCount(), 0);
  EXPECT_EQ(wince::comInitCount(), 0);
  EXPECT_EQ(wince::pimLogonCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Heap, PimJava, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
