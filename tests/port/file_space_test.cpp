// The device's limits under the file port's Java operations, over the stand-in's file family in a
// device root of its own: the entries a suite makes on the card are listed as its own ("shared.own"
// in its storage folder) once each, follow renames and deletes, and count again from the list in a
// later run, also after a record cut short or a rewrite stopped half way; the list stays short; a
// file no suite made becomes the suite's that grows it (cutting it gives nobody anything), while
// growth of a suite's file counts for that suite whoever writes; a card that goes or comes is
// counted again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "port/jpl_fc_roots.h"
#include "port/vorn_file.h"
#include "port/vorn_file_space.h"
#include "port/vorn_properties.h"
#include "tests/support/temp_device_root.h"
#include "wince_file_testing.h"

namespace {

#define PATH(text) (text).data(), static_cast<int>((text).size())

constexpr int64_t kQuarter = 256 * 1024;  // of a card of 1 MB
const std::u16string kCard = u"/Storage Card/";
const std::string kLog = "Windows/appdb/suite-1/shared.own";

class FileSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_setProperty("File.basedir", "/Windows/appdb/");
    Vorn_setProperty("File.cardStorageSize", "1M");
    Vorn_removeProperty("File.maxStorageSize");
    root_.mkdirs("Storage Card");
    root_.mkdirs("Windows/appdb/suite-1");
    root_.mkdirs("Windows/appdb/suite-2");
    jpl_fc_resetForTesting();
    again();
  }
  void TearDown() override {
    Vorn_removeProperty("File.cardStorageSize");
    jpl_file_resetQuotaForTesting();
    jpl_fc_resetForTesting();
  }

  // A new run of vorn with that suite's MIDlet: every count is made again from the disk.
  void again(const char16_t* suite = u"/Windows/appdb/suite-1/") {
    jpl_file_resetQuotaForTesting();
    runAs(suite);
  }
  static void runAs(const std::u16string& suite) { jpl_space_setRunningSuite(suite); }

  // What the running suite may still add on the card.
  static int64_t room() { return jpl_file_availableSize(PATH(kCard), kJplFsJava); }

  static bool make(const std::u16string& path, int bytes = 0) {
    FileHandle file;
    if (jpl_file_open(PATH(path), kJplFileModeWrite, kJplFsJava, &file) != 0) return false;
    const int size = jpl_file_size(PATH(path), kJplFsJava);
    std::vector<uint8_t> data(static_cast<size_t>(bytes), 'x');
    const bool ok = jpl_file_seek(file, size, kJplFsJava) == 0 &&
                    (bytes == 0 || jpl_file_write(file, data.data(), bytes, kJplFsJava) == bytes);
    return jpl_file_close(file) == 0 && ok;
  }
  static bool mkdir(const std::u16string& path) { return jpl_file_mkdir(PATH(path), kJplFsJava) == 0; }
  static bool remove(const std::u16string& path) { return jpl_file_delete(PATH(path), kJplFsJava) == 0; }

  // The paths the suite's list names as its own, read as the list's format has them.
  std::set<std::u16string> listed(const std::string& log = kLog) const {
    const std::string bytes = root_.read(log);
    std::set<std::u16string> paths;
    for (size_t at = 0; at + 3 <= bytes.size();) {
      const size_t units = static_cast<uint8_t>(bytes[at + 1]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8;
      if (at + 3 + 2 * units > bytes.size()) break;
      std::u16string path;
      for (size_t i = 0; i < units; ++i) {
        path.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[at + 3 + 2 * i]) |
                                             static_cast<uint8_t>(bytes[at + 4 + 2 * i]) << 8));
      }
      if (bytes[at] == '+') paths.insert(path);
      if (bytes[at] == '-') paths.erase(path);
      at += 3 + 2 * units;
    }
    return paths;
  }

  testsupport::TempDeviceRoot root_;
};

TEST_F(FileSpace, ASuitesEntriesAreListedOnceFollowRenamesAndDeletesAndCountInTheNextRun) {
  EXPECT_EQ(room(), kQuarter);
  ASSERT_TRUE(mkdir(u"/Storage Card/album"));
  ASSERT_TRUE(make(u"/Storage Card/album/a.jpg", 5000));
  ASSERT_TRUE(make(u"/Storage Card/b.txt"));
  // The folder 8 KB, a.jpg its entry and two blocks, b.txt its entry.
  const int64_t held = kJplFolderCost + jpl_space_fileCost(5000) + jpl_space_fileCost(0);
  EXPECT_EQ(room(), kQuarter - held);
  // What it makes inside its own folder is its own with the folder.
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\album", u"\\Storage Card\\b.txt"}));

  ASSERT_EQ(jpl_file_rename(PATH(std::u16string(u"/Storage Card/album")), PATH(std::u16string(u"/Storage Card/photos")),
                            kJplFsJava),
            0);
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\photos", u"\\Storage Card\\b.txt"}));
  again();
  EXPECT_EQ(room(), kQuarter - held) << "counted from the list";

  ASSERT_TRUE(remove(u"/Storage Card/b.txt"));
  ASSERT_TRUE(remove(u"/Storage Card/photos/a.jpg"));
  EXPECT_EQ(room(), kQuarter - kJplFolderCost);
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\photos"}));
  ASSERT_TRUE(remove(u"/Storage Card/photos"));
  again();
  EXPECT_EQ(room(), kQuarter);
  EXPECT_TRUE(listed().empty());
}

TEST_F(FileSpace, AnEntryMovedInFromElsewhereTakesItsCostAlong) {
  root_.write("loose.bin", std::string(100000, 'l'));
  const std::u16string from = u"/loose.bin";
  const std::u16string to = u"/Storage Card/loose.bin";
  ASSERT_EQ(jpl_file_rename(PATH(from), PATH(to), kJplFsJava), 0);
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(100000));
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\loose.bin"}));
  // One that does not fit stays where it is.
  root_.write("big.bin", std::string(kQuarter, 'b'));
  EXPECT_EQ(jpl_file_rename(PATH(std::u16string(u"/big.bin")), PATH(std::u16string(u"/Storage Card/big.bin")), kJplFsJava),
            -1);
  EXPECT_EQ(root_.read("big.bin").size(), static_cast<size_t>(kQuarter));
}

TEST_F(FileSpace, TheListIsReadPastARecordCutShortAndFromARewriteStoppedHalfWay) {
  ASSERT_TRUE(make(u"/Storage Card/a.bin", 10000));
  ASSERT_TRUE(mkdir(u"/Storage Card/d"));
  const int64_t expected = kQuarter - jpl_space_fileCost(10000) - kJplFolderCost;
  // A record cut short at the end (a kill in the middle of an append) is dropped, and records
  // appended after it are read as they were written.
  root_.write(kLog, root_.read(kLog) + std::string("+\x20\0\\\0S", 6));
  again();
  EXPECT_EQ(room(), expected);
  ASSERT_TRUE(make(u"/Storage Card/c.bin"));
  again();
  EXPECT_EQ(room(), expected - jpl_space_fileCost(0));
  ASSERT_TRUE(remove(u"/Storage Card/c.bin"));
  // A rewrite stopped after the old list went and before the committed new one took its name.
  std::filesystem::rename(root_.host(kLog), root_.host("Windows/appdb/suite-1/shared.new"));
  again();
  EXPECT_EQ(room(), expected);
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\a.bin", u"\\Storage Card\\d"}));
}

TEST_F(FileSpace, TheListStaysShortWhileEntriesComeAndGo) {
  ASSERT_TRUE(make(u"/Storage Card/kept.bin"));
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(make(u"/Storage Card/passing.bin"));
    ASSERT_TRUE(remove(u"/Storage Card/passing.bin"));
  }
  // At most twice the records it lists and 64 more (one record here: 3 bytes and 23 units).
  EXPECT_LE(root_.read(kLog).size(), (2 * 2 + 64 + 1) * (3 + 2 * 23u));
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\kept.bin"}));
  again();
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(0));
}

TEST_F(FileSpace, GrowthCountsForTheSuiteThatMadeTheFileOrTheOneThatGrowsAFileNobodyMade) {
  root_.write("Storage Card/user.txt", std::string(100, 'u'));
  root_.write("Storage Card/notes.txt", std::string(10000, 'n'));
  again();
  EXPECT_EQ(room(), kQuarter) << "the user's files are nobody's";
  ASSERT_TRUE(make(u"/Storage Card/user.txt", 5000));
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(5100)) << "grown, it is the suite's whole";
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\user.txt"}));
  // Cutting a file nobody's suite made gives the suite nothing.
  FileHandle notes;
  ASSERT_EQ(jpl_file_open(PATH(std::u16string(u"/Storage Card/notes.txt")), kJplFileModeWrite, kJplFsJava, &notes), 0);
  EXPECT_EQ(jpl_file_truncate(notes, 0, kJplFsJava), 0);
  jpl_file_close(notes);
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(5100));

  // Another suite appending to it makes the first suite's file larger, not its own part.
  runAs(u"/Windows/appdb/suite-2/");
  ASSERT_TRUE(make(u"/Storage Card/user.txt", 10000));
  EXPECT_EQ(room(), kQuarter);
  EXPECT_TRUE(listed("Windows/appdb/suite-2/shared.own").empty());
  runAs(u"/Windows/appdb/suite-1/");
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(15100));
}

TEST_F(FileSpace, ACardThatGoesOrComesIsCountedAgain) {
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  root_.write("Storage Card/user.bin", std::string(900 * 1024, 'u'));
  again();
  // 1 MB less the user's file (its entry and 225 blocks).
  EXPECT_EQ(room(), 1024 * 1024 - jpl_space_fileCost(900 * 1024));
  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  root_.write("Storage Card/user.bin", "now small");
  jpl_fc_onDriveChange(0, u"\\Storage Card");
  EXPECT_EQ(room(), kQuarter);
}

}  // namespace
