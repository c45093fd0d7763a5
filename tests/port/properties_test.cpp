// The native property store: list entries over the default table, removal, failure handling and
// readers on other threads.
#include "port/vorn_properties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string get(const char* name) {
  const char* value = Vorn_getProperty(name);
  return value != nullptr ? value : "<null>";
}

TEST(PropertyStore, DefaultTableAnswersUntilAnEntryHidesIt) {
  const struct {
    const char* name;
    const char* value;
  } defaults[] = {{"file.separator", "\\"},        {"vm.buildID", "20090506.2.1"},
                  {"File.basedir", "/Windows/appdb/"}, {"File.rootdir", "/Windows/"},
                  {"File.localroots", "/"},        {"com.vorn.imagebufferlimit", "4M"}};
  for (const auto& d : defaults) EXPECT_EQ(get(d.name), d.value) << d.name;

  EXPECT_STREQ(Vorn_setProperty("File.basedir", "/Windows/"), "/Windows/");
  EXPECT_EQ(get("File.basedir"), "/Windows/");
  EXPECT_EQ(Vorn_removeProperty("File.basedir"), 1);
  EXPECT_EQ(get("File.basedir"), "/Windows/appdb/") << "removing the entry shows the default again";
  EXPECT_EQ(Vorn_removeProperty("File.basedir"), 1) << "the default table is not touched";
  EXPECT_EQ(get("File.basedir"), "/Windows/appdb/");
}

TEST(PropertyStore, NamesCompareCaseSensitively) {
  EXPECT_EQ(get("file.separator"), "\\");
  EXPECT_EQ(get("File.separator"), "<null>");
  Vorn_setProperty("test.Case", "upper");
  Vorn_setProperty("test.case", "lower");
  EXPECT_EQ(get("test.Case"), "upper");
  EXPECT_EQ(get("test.case"), "lower");
  Vorn_removeProperty("test.case");
  EXPECT_EQ(get("test.Case"), "upper");
  EXPECT_EQ(get("test.case"), "<null>");
  Vorn_removeProperty("test.Case");
}

TEST(PropertyStore, SettingAgainReplacesTheValue) {
  const char* first = Vorn_setProperty("test.twice", "one");
  ASSERT_NE(first, nullptr);
  const char* second = Vorn_setProperty("test.twice", "two");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Vorn_getProperty("test.twice"), second) << "the handed-out pointer is the stored value";
  EXPECT_EQ(get("test.twice"), "two");
  EXPECT_EQ(Vorn_removeProperty("test.twice"), 1);
  EXPECT_EQ(get("test.twice"), "<null>") << "one removal leaves nothing behind";
  // Empty names and values are stored like any other text.
  Vorn_setProperty("", "");
  EXPECT_EQ(get(""), "");
  Vorn_removeProperty("");
}

TEST(PropertyStore, NullArguments) {
  EXPECT_EQ(Vorn_setProperty(nullptr, "x"), nullptr);
  EXPECT_EQ(Vorn_setProperty("test.null", nullptr), nullptr);
  EXPECT_EQ(get("test.null"), "<null>");
  EXPECT_EQ(Vorn_getProperty(nullptr), nullptr);
  EXPECT_EQ(Vorn_removeProperty(nullptr), 0);
}

void* failingAllocate(size_t) { return nullptr; }

TEST(PropertyStore, FailedAllocationKeepsTheOldValue) {
  Vorn_setProperty("test.alloc", "old");
  Vorn_setPropertyAllocatorForTesting(failingAllocate);
  EXPECT_EQ(Vorn_setProperty("test.alloc", "new"), nullptr);
  Vorn_setPropertyAllocatorForTesting(nullptr);
  EXPECT_EQ(get("test.alloc"), "old");
  Vorn_removeProperty("test.alloc");
}

TEST(PropertyStore, CopyGivesTheValueOrMinusOne) {
  Vorn_setProperty("test.copy", "abcd");
  char buffer[8];
  EXPECT_EQ(Vorn_copyProperty("test.copy", buffer, 5), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(Vorn_copyProperty("test.copy", buffer, 4), -1) << "no room for the terminator";
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Vorn_copyProperty("vm.buildID", buffer, 8), -1);
  EXPECT_EQ(Vorn_copyProperty("file.separator", buffer, 8), 1);
  EXPECT_STREQ(buffer, "\\");
  EXPECT_EQ(Vorn_copyProperty("test.absent", buffer, 8), -1);
  EXPECT_EQ(Vorn_copyProperty("test.copy", buffer, 0), -1);
  Vorn_removeProperty("test.copy");
}

// A reader on another thread copies under the lock while the name is replaced again and again: it
// always sees one whole value (a pointer kept across the replacements would read freed memory,
// which the sanitizer build reports).
TEST(PropertyStore, ReadersOnOtherThreadsCopy) {
  constexpr int kRounds = 5000;
  const std::string a(40, 'a');
  const std::string b(70, 'b');
  Vorn_setProperty("test.race", a.c_str());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    char buffer[128];
    while (!done.load()) {
      if (Vorn_copyProperty("test.race", buffer, sizeof buffer) < 0 || (buffer != a && buffer != b)) {
        bad.fetch_add(1);
      }
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    Vorn_setProperty("test.race", (i % 2 ? a : b).c_str());
    Vorn_setProperty("test.other", "x");
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  Vorn_removeProperty("test.race");
  Vorn_removeProperty("test.other");
}

}  // namespace
