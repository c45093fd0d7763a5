// The application manager's platform side without the VM: the installables scan over a folder tree
// given through the search interface, and the two upcall queues' lifetimes against posts from
// another thread.
#include "port/jpl_ams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "port/jpl_ams_upcallevent.h"
#include "port/jpl_nativeui_queue.h"
#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace {

constexpr DWORD kDirectory = 0x10;
constexpr DWORD kHidden = 0x02;
constexpr DWORD kReadOnly = 0x01;

// A device's folders for the scan: folder path ("Temp", "SD1\apps", "\" for the root) -> entries,
// the storage cards in the order the platform finds them, and every pattern searched.
struct FakeDevice {
  std::map<std::u16string, std::vector<AmsFindEntry>> folders;
  std::vector<std::u16string> cards;
  std::vector<std::u16string> patterns;
};
FakeDevice* g_device = nullptr;

struct Search {
  std::vector<AmsFindEntry> entries;
  size_t next = 0;
};

void* first(std::vector<AmsFindEntry> entries, AmsFindEntry* entry) {
  if (entries.empty()) return nullptr;
  auto* s = new Search{std::move(entries), 1};
  *entry = s->entries[0];
  return s;
}
bool next(void* search, AmsFindEntry* entry) {
  auto* s = static_cast<Search*>(search);
  if (s->next >= s->entries.size()) return false;
  *entry = s->entries[s->next++];
  return true;
}
void* firstCard(AmsFindEntry* entry) {
  std::vector<AmsFindEntry> cards;
  for (const std::u16string& c : g_device->cards) cards.push_back({kDirectory | 0x100, c});
  return first(cards, entry);
}
void* firstFile(const char16_t* pattern, AmsFindEntry* entry) {
  std::u16string p(pattern);
  g_device->patterns.push_back(p);
  if (p.size() < 2 || p.substr(p.size() - 2) != u"\\*") return nullptr;
  std::u16string folder = p.substr(0, p.size() - 2);
  if (folder.empty()) folder = u"\\";
  const auto found = g_device->folders.find(folder);
  return found == g_device->folders.end() ? nullptr : first(found->second, entry);
}
void close(void* search) { delete static_cast<Search*>(search); }
const AmsFindOps kFakeOps = {firstCard, next, firstFile, next, close};

class Installables : public ::testing::Test {
 protected:
  void SetUp() override {
    g_device = &device_;
    jpl_ams_setFindOps(&kFakeOps);
  }
  void TearDown() override {
    jpl_ams_setFindOps(nullptr);
    g_device = nullptr;
  }
  FakeDevice device_;
};

// Downloads land in Temp on a phone without a card as well.
TEST_F(Installables, WithoutAStorageCardTempIsStillSearched) {
  device_.folders[u"Temp"] = {{0, u"a.jad"}};
  EXPECT_EQ(jpl_ams_findInstallables(), u"Temp/a.jad;");
  EXPECT_EQ(device_.patterns, std::vector<std::u16string>({u"Temp\\*"}));
}

TEST_F(Installables, TheLastCardFirstThenTheOthersThenTemp) {
  device_.cards = {u"SD1", u"SD2"};
  device_.folders[u"SD1"] = {{0, u"one.jad"}, {kDirectory, u"apps"}, {0, u"readme.txt"}};
  device_.folders[u"SD1\\apps"] = {{kReadOnly, u"deep.JAR"}};
  device_.folders[u"SD2"] = {{0, u"two.jar"}};
  device_.folders[u"Temp"] = {{0, u"a.jad"}};
  EXPECT_EQ(jpl_ams_findInstallables(), u"SD2/two.jar;SD1/one.jad;SD1/apps/deep.JAR;Temp/a.jad;");
  EXPECT_EQ(device_.patterns,
            std::vector<std::u16string>({u"SD2\\*", u"SD1\\*", u"SD1\\apps\\*", u"Temp\\*"}));
}

TEST_F(Installables, OneFileInTemp) {
  device_.cards = {u"SD"};
  device_.folders[u"Temp"] = {{0, u"a.jad"}};
  EXPECT_EQ(jpl_ams_findInstallables(), u"Temp/a.jad;");
}

TEST_F(Installables, WhatIsListedAndWhatIsSearched) {
  device_.cards = {u""};  // a card without a folder name: the root
  const std::u16string name64 = std::u16string(60, u'n') + u".jad";
  const std::u16string name65 = std::u16string(61, u'n') + u".jad";
  const std::u16string jar65 = std::u16string(61, u'n') + u".jar";
  device_.folders[u"\\"] = {
      {kHidden, u"hidden.jad"},                 // hidden .jad: left out
      {kHidden, u"hidden.jar"},                 // hidden .jar: listed
      {kHidden | kReadOnly, u"hro.jad"},        // not exactly hidden: listed
      {0, u"UPPER.JAD"},                        // case of the suffix ignored
      {0, name64},                              // 64 units: listed
      {0, name65},                              // 65 units: left out
      {0, jar65},                               // .jar of any length
      {0, u"x.jadx"},
      {0, u"semi;colon.jar"},                   // ';' would split the list
      {kDirectory, u"folder.jar"},              // a folder is searched, never listed
      {kDirectory | kHidden, u"hiddenfolder.jar"},  // neither listed nor searched
      {kDirectory, u"."},
      {kDirectory, u".."},
      {kDirectory, std::u16string(65, u'f')},   // folder name too long: not searched
  };
  device_.folders[u"\\folder.jar"] = {{0, u"in.jar"}};
  const std::u16string expected = u"/hidden.jar;/hro.jad;/UPPER.JAD;/" + name64 + u";/" + jar65 + u";/folder.jar/in.jar;";
  EXPECT_EQ(jpl_ams_findInstallables(), expected);
  EXPECT_EQ(device_.patterns, std::vector<std::u16string>({u"\\*", u"\\folder.jar\\*", u"Temp\\*"}));
}

TEST_F(Installables, FoldersAreSearchedOnlyBelow260Units) {
  device_.cards = {u"SD"};
  // SD\ddd...\ddd... : each level adds a name of 64 units and a separator.
  std::u16string folder = u"SD";
  for (int level = 0; level < 5; ++level) {
    const std::u16string name(64, static_cast<char16_t>(u'a' + level));
    device_.folders[folder] = {{kDirectory, name}, {0, u"f.jar"}};
    folder += u"\\" + name;
  }
  device_.folders[folder] = {{0, u"f.jar"}};
  const std::u16string list = jpl_ams_findInstallables();
  // The folder of level k has a path of 2 + 65k units: levels 0 to 3 (up to 197 units) are
  // searched, level 4 (262 units) is not.
  ASSERT_EQ(device_.patterns.size(), 4u + 1u);
  EXPECT_EQ(device_.patterns[3].size(), 197u + 2u);
  EXPECT_EQ(device_.patterns[4], u"Temp\\*");
  EXPECT_EQ(std::count(list.begin(), list.end(), u';'), 4);
}

TEST_F(Installables, TheListStaysBelow6400Units) {
  device_.cards = {u"SD"};
  // "SD\" + 60 units + ";" = 64 units per entry: 99 entries take 6,336 units.
  std::vector<AmsFindEntry> files;
  for (int i = 0; i < 99; ++i) {
    char16_t digits[4] = {static_cast<char16_t>(u'0' + i / 100), static_cast<char16_t>(u'0' + i / 10 % 10),
                          static_cast<char16_t>(u'0' + i % 10), 0};
    files.push_back({0, std::u16string(53, u'x') + digits + u".jar"});
  }
  files.push_back({0, std::u16string(56, u'y') + u".jar"});  // 64 units: would reach 6,400
  files.push_back({0, std::u16string(55, u'z') + u".jar"});  // 63 units: 6,399, fits
  files.push_back({0, u"w.jar"});                             // would reach 6,408
  device_.folders[u"SD"] = files;
  const std::u16string list = jpl_ams_findInstallables();
  EXPECT_EQ(list.size(), 6399u) << "with its terminator, 6,400 units at most";
  EXPECT_EQ(list.find(u'y'), std::u16string::npos);
  EXPECT_EQ(list.substr(list.size() - 61), u"/" + std::u16string(55, u'z') + u".jar;");
}

TEST_F(Installables, AtMostTenCards) {
  for (int i = 0; i < 12; ++i) device_.cards.push_back(u"C" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  jpl_ams_findInstallables();
  ASSERT_EQ(device_.patterns.size(), 11u);
  EXPECT_EQ(device_.patterns.front(), u"Cj\\*") << "the tenth card first";
  EXPECT_EQ(device_.patterns[9], u"Ca\\*");
}

// The scan over the stand-in's own file family: storage cards, attributes kept beside the files,
// names in their order, links never followed.
TEST(InstallablesOnTheDevice, TwoCardsAndTemp) {
  testsupport::TempDeviceRoot root;
  root.write("Temp/a.jad", "x");
  EXPECT_EQ(jpl_ams_findInstallables(), u"Temp/a.jad;") << "no card: Temp alone";
  ASSERT_TRUE(wince::insertStorageCard(u"Card A"));
  ASSERT_TRUE(wince::insertStorageCard(u"Card B"));
  root.write("Card A/one.jad", "x");
  root.write("Card A/apps/deep.jar", "x");
  root.write("Card B/two.jar", "x");
  root.write("Card B/hidden.jad", "x");
  root.write("Card B/hidden.jar", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\Card B\\hidden.jad", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(u"\\Card B\\hidden.jar", FILE_ATTRIBUTE_HIDDEN));
  root.write("elsewhere/linked.jar", "x");
  ASSERT_EQ(symlink(root.host("elsewhere").c_str(), root.host("Card A/link").c_str()), 0);
  EXPECT_EQ(jpl_ams_findInstallables(), u"Card B/hidden.jar;Card B/two.jar;Card A/apps/deep.jar;Card A/one.jad;Temp/a.jad;");
}

TEST(Installable, SubdirectoryRule) {
  EXPECT_TRUE(jpl_ams_isSubdirectory({kDirectory, u"apps"}));
  EXPECT_FALSE(jpl_ams_isSubdirectory({kDirectory | kReadOnly, u"apps"}));
  EXPECT_FALSE(jpl_ams_isSubdirectory({0, u"apps"}));
  EXPECT_FALSE(jpl_ams_isSubdirectory({kDirectory, u"."}));
  EXPECT_FALSE(jpl_ams_isSubdirectory({kDirectory, u".."}));
  EXPECT_TRUE(jpl_ams_isSubdirectory({kDirectory, std::u16string(64, u'a')}));
  EXPECT_FALSE(jpl_ams_isSubdirectory({kDirectory, std::u16string(65, u'a')}));
}

// ---- Queue lifetimes ----

TEST(NativeUiQueue, CountedOpensNeverBelowZero) {
  jpl_nativeui_resetForTesting();
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 0) << "no queue";
  jpl_nativeui_openUpcallQueue(nullptr);
  jpl_nativeui_openUpcallQueue(nullptr);
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 0) << "no handler registered (sub-code -1)";
  jpl_nativeui_setUpcallTarget(nullptr, 4, 99);
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 1);
  jpl_nativeui_closeUpcallQueue(nullptr);
  EXPECT_EQ(jpl_nativeui_openCount(), 1);
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 1) << "still open";
  jpl_nativeui_closeUpcallQueue(nullptr);
  jpl_nativeui_closeUpcallQueue(nullptr);
  jpl_nativeui_closeUpcallQueue(nullptr);
  EXPECT_EQ(jpl_nativeui_openCount(), 0);
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 0);
  jpl_nativeui_openUpcallQueue(nullptr);
  EXPECT_EQ(jpl_nativeui_openCount(), 1) << "one open after the extra closes opens it";
  EXPECT_EQ(jpl_nativeui_post("ii", 18, 1), 1) << "the target stays registered";
  jpl_nativeui_resetForTesting();
}

// The UI thread posts while the VM thread opens and closes: under the sanitizers a post into a
// queue being destroyed would be reported.
TEST(NativeUiQueue, PostsRaceOpensAndCloses) {
  jpl_nativeui_resetForTesting();
  jpl_nativeui_setUpcallTarget(nullptr, 1, -1);
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::thread ui([&] {
    while (!stop.load()) posted += jpl_nativeui_post("iiii", 20, 7, -5, 0);
  });
  for (int i = 0; i < 2000; ++i) {
    jpl_nativeui_openUpcallQueue(nullptr);
    jpl_nativeui_closeUpcallQueue(nullptr);
  }
  stop = true;
  ui.join();
  EXPECT_EQ(jpl_nativeui_openCount(), 0);
  jpl_nativeui_resetForTesting();
}

TEST(AmsQueue, CreatedOnceFreedAndRacedByPosts) {
  EXPECT_EQ(jpl_ams_postRunState(3), 0) << "no queue";
  jpl_ams_postInstallRequest("http://a/b.jad");
  ASSERT_EQ(jpl_ams_createUpcallQueue(nullptr), 1);
  vorn::UpcallQueue* q = jpl_ams_getUpcallQueue();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(jpl_ams_createUpcallQueue(nullptr), 1);
  EXPECT_EQ(jpl_ams_getUpcallQueue(), q) << "created once";
  EXPECT_EQ(jpl_ams_postRunState(1), 1);
  EXPECT_EQ(jpl_ams_freeUpcallQueue(nullptr), 1);
  EXPECT_EQ(jpl_ams_getUpcallQueue(), nullptr);
  EXPECT_EQ(jpl_ams_freeUpcallQueue(nullptr), 1);
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    while (!stop.load()) jpl_ams_postInstallRequest("http://a/b.jar");
  });
  for (int i = 0; i < 2000; ++i) {
    jpl_ams_createUpcallQueue(nullptr);
    jpl_ams_postRunState(3);
    jpl_ams_freeUpcallQueue(nullptr);
  }
  stop = true;
  ui.join();
}

}  // namespace
