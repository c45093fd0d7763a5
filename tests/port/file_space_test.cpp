// The device's limits under the file port's Java operations, over the stand-in's file family in a
// device root of its own: the entries a suite makes on the card are listed as its own ("shared.own"
// in its storage folder) once each, each record on the disk before its entry, follow renames and
// deletes (a deletion's record once the folder is flushed), and count again from the list in a
// later run, also after a record cut short or a rewrite stopped half way; a make whose record
// cannot be written is refused; a listing of an entry that is not there is dropped; the list stays
// short; a file a suite grows and is not charged for becomes its own whole (cutting a file nobody
// made gives nobody anything); a rename keeps each entry charged to whom it was; a list lost or
// damaged gives its suite no room, and a suite folder removed and made again starts afresh; a card
// that goes or comes is counted again; usedSize is what the volume holds.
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
  // A delete as FileConnection makes it: the entry, then its folder flushed.
  static bool remove(const std::u16string& path) {
    const std::u16string folder = path.substr(0, path.rfind(u'/') + 1);
    return jpl_file_delete(PATH(path), kJplFsJava) == 0 && jpl_file_flushFolder(PATH(folder)) == 0;
  }
  static bool rename(const std::u16string& from, const std::u16string& to) {
    const std::u16string folder = to.substr(0, to.rfind(u'/') + 1);
    return jpl_file_rename(PATH(from), PATH(to), kJplFsJava) == 0 && jpl_file_flushFolder(PATH(folder)) == 0;
  }

  // The paths the suite's list names as its own, read as the list's format has them.
  std::set<std::u16string> listed(const std::string& log = kLog) const {
    const std::string bytes = root_.read(log);
    std::set<std::u16string> paths;
    for (size_t at = 0; at + 3 <= bytes.size();) {
      const size_t units = static_cast<uint8_t>(bytes[at + 1]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8;
      // A record of this build has its CRC-32 after it (the top bit of its first byte).
      const bool checked = (bytes[at] & 0x80) != 0;
      const char op = static_cast<char>(bytes[at] & 0x7F);
      if (at + 3 + 2 * units + (checked ? 4 : 0) > bytes.size()) break;
      std::u16string path;
      for (size_t i = 0; i < units; ++i) {
        path.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[at + 3 + 2 * i]) |
                                             static_cast<uint8_t>(bytes[at + 4 + 2 * i]) << 8));
      }
      if (op == '+') paths.insert(path);
      if (op == '-') paths.erase(path);
      at += 3 + 2 * units + (checked ? 4 : 0);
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

  ASSERT_TRUE(rename(u"/Storage Card/album", u"/Storage Card/photos"));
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
  // At most twice the records it lists and 64 more (one record here: 3 bytes, 23 units and its
  // CRC-32).
  EXPECT_LE(root_.read(kLog).size(), (2 * 2 + 64 + 1) * (3 + 2 * 23u + 4));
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

  // Another suite appending to it takes it whole: the file is charged once, to the suite that grew
  // it last, and the first suite has its room back, in this run and the next.
  runAs(u"/Windows/appdb/suite-2/");
  ASSERT_TRUE(make(u"/Storage Card/user.txt", 10000));
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(15100));
  EXPECT_EQ(listed("Windows/appdb/suite-2/shared.own"), (std::set<std::u16string>{u"\\Storage Card\\user.txt"}));
  EXPECT_TRUE(listed().empty());
  runAs(u"/Windows/appdb/suite-1/");
  EXPECT_EQ(room(), kQuarter);
  again(u"/Windows/appdb/suite-2/");
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(15100));
  // A file that does not fit in what the appender has left stays its owner's.
  runAs(u"/Windows/appdb/suite-1/");
  ASSERT_TRUE(make(u"/Storage Card/big.bin", 250000));
  runAs(u"/Windows/appdb/suite-2/");
  EXPECT_FALSE(make(u"/Storage Card/big.bin", 5000));
  EXPECT_EQ(std::filesystem::file_size(root_.host("Storage Card/big.bin")), 250000u) << "nothing written";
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

TEST_F(FileSpace, ARecordIsOnTheDiskBeforeItsEntryOrTheEntryIsNotMade) {
  // A log that cannot be written (a folder holds its name): nothing is made, on any try.
  root_.write(kLog + "/blocked", "");
  EXPECT_FALSE(make(u"/Storage Card/a.bin"));
  EXPECT_FALSE(mkdir(u"/Storage Card/d"));
  EXPECT_FALSE(std::filesystem::exists(root_.host("Storage Card/a.bin")));
  EXPECT_FALSE(std::filesystem::exists(root_.host("Storage Card/d")));
  EXPECT_EQ(room(), kQuarter);
  std::filesystem::remove_all(root_.host(kLog));
  ASSERT_TRUE(make(u"/Storage Card/a.bin"));
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\a.bin"}));
  // A listing whose entry a cut kept from being made is dropped by the next count.
  ASSERT_TRUE(make(u"/Storage Card/b.bin"));
  std::filesystem::remove(root_.host("Storage Card/b.bin"));
  again();
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(0));
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\a.bin"}));
}

TEST_F(FileSpace, ARemovalsRecordWaitsForItsFolderToBeFlushed) {
  ASSERT_TRUE(make(u"/Storage Card/a.bin"));
  ASSERT_EQ(jpl_file_delete(PATH(std::u16string(u"/Storage Card/a.bin")), kJplFsJava), 0);
  EXPECT_EQ(room(), kQuarter);
  // Until the removal is on the disk, the list keeps the entry: a power cut that brings it back
  // finds it charged.
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\a.bin"}));
  ASSERT_EQ(jpl_file_flushFolder(PATH(kCard)), 0);
  EXPECT_TRUE(listed().empty());
  // Made again before the flush: the waiting record goes, the new listing stays.
  ASSERT_TRUE(make(u"/Storage Card/b.bin"));
  ASSERT_EQ(jpl_file_delete(PATH(std::u16string(u"/Storage Card/b.bin")), kJplFsJava), 0);
  ASSERT_TRUE(make(u"/Storage Card/b.bin"));
  ASSERT_EQ(jpl_file_flushFolder(PATH(kCard)), 0);
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\b.bin"}));
}

TEST_F(FileSpace, ARenameKeepsEachEntryChargedToWhomItWas) {
  ASSERT_TRUE(mkdir(u"/Storage Card/one"));
  ASSERT_TRUE(make(u"/Storage Card/one/a.bin", 5000));
  runAs(u"/Windows/appdb/suite-2/");
  ASSERT_TRUE(mkdir(u"/Storage Card/two"));
  root_.write("Storage Card/user.bin", std::string(9000, 'u'));
  again(u"/Windows/appdb/suite-2/");
  const int64_t two = kQuarter - kJplFolderCost;
  EXPECT_EQ(room(), two);
  // Suite 2 moves suite 1's file into its own folder: still suite 1's, listed where it is now.
  ASSERT_TRUE(rename(u"/Storage Card/one/a.bin", u"/Storage Card/two/a.bin"));
  EXPECT_EQ(room(), two);
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\one", u"\\Storage Card\\two\\a.bin"}));
  // and the user's file into its folder: it moved it, it pays for it.
  ASSERT_TRUE(rename(u"/Storage Card/user.bin", u"/Storage Card/two/user.bin"));
  EXPECT_EQ(room(), two - jpl_space_fileCost(9000));
  again();
  EXPECT_EQ(room(), kQuarter - kJplFolderCost - jpl_space_fileCost(5000));
  again(u"/Windows/appdb/suite-2/");
  EXPECT_EQ(room(), two - jpl_space_fileCost(9000));
}

// How a suite's list can be lost or damaged by hand, and whether the suite is then charged as before.
struct Harm {
  const char* name;
  void (*harm)(const testsupport::TempDeviceRoot& root);
  bool roomKept;
};

void PrintTo(const Harm& h, std::ostream* os) { *os << h.name; }

class ListHarm : public FileSpace, public ::testing::WithParamInterface<Harm> {};

TEST_P(ListHarm, ChargesTheSuiteWhatNoListCovers) {
  ASSERT_TRUE(mkdir(u"/Storage Card/album"));
  ASSERT_TRUE(make(u"/Storage Card/album/a.jpg", 5000));
  ASSERT_TRUE(make(u"/Storage Card/b.txt", 100));
  runAs(u"/Windows/appdb/suite-2/");
  ASSERT_TRUE(make(u"/Storage Card/other.bin", 100));
  root_.write("Storage Card/user.bin", std::string(20000, 'u'));
  const int64_t held = kJplFolderCost + jpl_space_fileCost(5000) + jpl_space_fileCost(100);
  GetParam().harm(root_);
  again();
  if (!GetParam().roomKept) {
    EXPECT_EQ(room(), kQuarter);
    return;
  }
  // Its own entries and the user's file, which nothing tells from them now; not the other suite's.
  EXPECT_EQ(room(), kQuarter - held - jpl_space_fileCost(20000));
  EXPECT_EQ(listed(), (std::set<std::u16string>{u"\\Storage Card\\album", u"\\Storage Card\\b.txt",
                                                u"\\Storage Card\\user.bin"}));
  again(u"/Windows/appdb/suite-2/");
  EXPECT_EQ(room(), kQuarter - jpl_space_fileCost(100));
}

INSTANTIATE_TEST_SUITE_P(
    Harms, ListHarm,
    ::testing::Values(
        Harm{"LogDeleted", [](const testsupport::TempDeviceRoot& r) { std::filesystem::remove(r.host(kLog)); }, true},
        Harm{"PathBytesChanged",
             [](const testsupport::TempDeviceRoot& r) {
               std::string log = r.read(kLog);
               log[10] = static_cast<char>(log[10] ^ 0x20);
               r.write(kLog, log);
             },
             true},
        Harm{"LengthChanged",
             [](const testsupport::TempDeviceRoot& r) {
               std::string log = r.read(kLog);
               log[1] = 0x7F;
               r.write(kLog, log);
             },
             true},
        // Only losing the list and the roster of lists both gives the suite its room.
        Harm{"LogAndRosterDeleted",
             [](const testsupport::TempDeviceRoot& r) {
               std::filesystem::remove(r.host(kLog));
               std::filesystem::remove(r.host("Windows/appdb/shared.idx"));
             },
             false}),
    [](const ::testing::TestParamInfo<Harm>& info) { return std::string(info.param.name); });

TEST_F(FileSpace, ASuiteFolderRemovedAndMadeAgainStartsAfresh) {
  ASSERT_TRUE(make(u"/Storage Card/a.bin", 100000));
  // Removed as the suite database removes a suite: renamed aside, then deleted.
  ASSERT_EQ(jpl_file_rename(PATH(std::u16string(u"/Windows/appdb/suite-1")),
                            PATH(std::u16string(u"/Windows/appdb/suite-1.removed")), kJplFsJava),
            0);
  std::filesystem::remove_all(root_.host("Windows/appdb/suite-1.removed"));
  root_.mkdirs("Windows/appdb/suite-1");
  runAs(u"/Windows/appdb/suite-2/");
  runAs(u"/Windows/appdb/suite-1/");
  EXPECT_EQ(room(), kQuarter) << "a new suite in the old folder's name";
  again();
  EXPECT_EQ(room(), kQuarter);
}

TEST_F(FileSpace, UsedIsWhatTheVolumeHolds) {
  root_.write("Storage Card/user.bin", std::string(10000, 'u'));
  ASSERT_TRUE(make(u"/Storage Card/a.bin", 5000));
  runAs(u"/Windows/appdb/suite-2/");
  ASSERT_TRUE(mkdir(u"/Storage Card/d"));
  EXPECT_EQ(jpl_file_usedSize(PATH(kCard), kJplFsJava), jpl_space_fileCost(10000) + jpl_space_fileCost(5000) + kJplFolderCost);
}

}  // namespace
