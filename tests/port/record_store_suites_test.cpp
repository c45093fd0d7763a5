// Record stores shared between two suites of different vendors, both installed by vorn: the owner's AUTHMODE_ANY store is read and written
// by the other suite, its read-only one only read, its private one refused, and a store the owner
// makes private again is refused from then on; each suite's stores stay in a folder of its own. A
// suite that writes until it is refused meets its storage quota, and the others still install and
// write.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/suite_folder.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 60000;  // one run of a MIDlet, loaded machine and sanitizers included

// Runs one MIDlet of the two suites over the device root (its suite installed by the run, or found
// installed already); its lines (after "<prefix>: ").
std::vector<std::string> run(const testsupport::TempDeviceRoot& root, const std::string& midlet,
                             const std::string& prefix, const std::vector<std::string>& options = {}) {
  const std::string suite = std::string(VORN_RMS_SUITES) + "/" + prefix + ".jar";
  std::vector<std::string> args{suite, midlet};
  args.insert(args.end(), options.begin(), options.end());
  testsupport::VornChild child(VORN_PROGRAM, args, {{"VORN_DEVICE_ROOT", root.path()}});
  const int status = child.finish(kRunMs);
  EXPECT_EQ(status, 0) << child.output();
  std::vector<std::string> lines;
  for (const std::string& line : child.lines(prefix + ": ")) lines.push_back(line.substr(prefix.size() + 2));
  return lines;
}

// The folders (relative to the root) that hold a log of the store ("<store>.rl0" or ".rl1").
std::set<std::string> foldersHolding(const std::string& root, const std::string& store) {
  std::set<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == store + ".rl0" || name == store + ".rl1") {
      found.insert(fs::relative(it->path().parent_path(), root).string());
    }
  }
  return found;
}

// What the reader says after its first lines on "shared", the same on both of its runs.
const std::vector<std::string> kReaderRest = {
    "locked holds read only",
    "locked addRecord refused: java.lang.SecurityException",
    "locked setRecord refused: java.lang.SecurityException",
    "locked setMode refused: java.lang.SecurityException",
    "private of Vorn Tests/Store Owner refused: java.lang.SecurityException",
    "shared of vorn tests/Store Owner refused: javax.microedition.rms.RecordStoreNotFoundException",
    "shared of Vorn Tests/Store refused: javax.microedition.rms.RecordStoreNotFoundException",
    "none of Vorn Tests/Store Owner refused: javax.microedition.rms.RecordStoreNotFoundException",
    "delete shared refused: javax.microedition.rms.RecordStoreNotFoundException",
    "own stores none",
};

std::vector<std::string> readerLines(const std::vector<std::string>& first) {
  std::vector<std::string> all = first;
  all.insert(all.end(), kReaderRest.begin(), kReaderRest.end());
  return all;
}

TEST(RecordStoreSuites, AStoreSharedWithAnySuiteIsReadAndWrittenByAnotherVendorsSuite) {
  testsupport::TempDeviceRoot root;
  EXPECT_EQ(run(root, "vorn.rmsowner.OwnerMidlet", "owner"),
            (std::vector<std::string>{"made shared, locked and private"}));
  EXPECT_EQ(run(root, "vorn.rmsreader.ReaderMidlet", "reader"),
            readerLines({"shared holds from owner 1, from owner 2", "added 3 to shared"}));
  EXPECT_EQ(run(root, "vorn.rmsowner.OwnerMidlet", "owner"),
            (std::vector<std::string>{"shared has 3 records, the last \"from reader\"", "shared is private now"}));
  EXPECT_EQ(run(root, "vorn.rmsreader.ReaderMidlet", "reader"),
            readerLines({"shared refused: java.lang.SecurityException"}));

  // Every store lies in the owner's folder only (the reader's writes included).
  for (const char* store : {"shared", "locked", "private"}) {
    const std::set<std::string> folders = foldersHolding(root.path(), store);
    ASSERT_EQ(folders.size(), 1u) << store;
    EXPECT_EQ(*folders.begin(), testsupport::suiteStorageFolder(root.path(), "Vorn Tests", "Store Owner")) << store;
  }
}

// The bytes a suite's quota counts in the folder that holds the store: its record store files and
// its private folder.
uintmax_t countedBytes(const std::string& root, const std::string& store) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (it->path().filename() != store + ".rl0" && it->path().filename() != store + ".rl1") continue;
    uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(it->path().parent_path())) {
      const std::string name = entry.path().filename().string();
      const bool inPrivate = entry.path().string().find("/private/") != std::string::npos;
      const std::string suffix = name.size() > 4 ? name.substr(name.size() - 4) : "";
      if (entry.is_regular_file() && (inPrivate || suffix == ".rl0" || suffix == ".rl1")) total += entry.file_size();
    }
    return total;
  }
  return 0;
}

TEST(RecordStoreSuites, ASuiteThatFillsItsQuotaIsRefusedAndOthersStillInstallAndWrite) {
  constexpr uintmax_t kQuota = 256 * 1024;
  constexpr uintmax_t kPiece = 16384;
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> quota = {"-DFile.suiteStorageSize=256K"};
  // 15 records of 16 KB and their log fill all but less than one more; the file gets no piece.
  EXPECT_EQ(run(root, "vorn.rmsfiller.FillerMidlet", "filler", quota),
            (std::vector<std::string>{"store refused after 15 records: javax.microedition.rms.RecordStoreFullException",
                                      "store room below a record",
                                      "file refused after 0 bytes: java.io.IOException", "root room below a piece"}));
  const uintmax_t used = countedBytes(root.path(), "fill");
  EXPECT_LE(used, kQuota);
  EXPECT_GT(used, kQuota - kPiece);
  // The quota holds in the next run: what the suite keeps is counted from its folder.
  EXPECT_EQ(run(root, "vorn.rmsfiller.FillerMidlet", "filler", quota),
            (std::vector<std::string>{"store refused after 0 records: javax.microedition.rms.RecordStoreFullException",
                                      "store room below a record",
                                      "file refused after 0 bytes: java.io.IOException", "root room below a piece"}));
  EXPECT_EQ(countedBytes(root.path(), "fill"), used);
  // Another suite installs and writes its own stores.
  EXPECT_EQ(run(root, "vorn.rmsowner.OwnerMidlet", "owner", quota),
            (std::vector<std::string>{"made shared, locked and private"}));
}

// A full quota (the last byte of room taken) never blocks what frees room: deleting every record (the log compacts as the store
// shrinks, so the room is there again for a new record) and deleting a store whole; the store reads
// back whole after each, and the suite never holds more than its quota once a run has ended.
TEST(RecordStoreSuites, AFullQuotaStillLetsRecordsAndStoresBeDeleted) {
  constexpr uintmax_t kQuota = 256 * 1024;
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> quota = {"-DFile.suiteStorageSize=256K"};
  const std::vector<std::string> full = {
      "store refused after 15 records: javax.microedition.rms.RecordStoreFullException", "store room below a record",
      "file refused after 0 bytes: java.io.IOException", "root room below a piece"};
  ASSERT_EQ(run(root, "vorn.rmsfiller.FillerMidlet", "filler", quota), full);
  EXPECT_EQ(run(root, "vorn.rmsfiller.FreerMidlet", "filler", quota),
            (std::vector<std::string>{"deleted every record", "room at least a record", "added a record",
                                      "fill holds 1 records"}));
  EXPECT_LE(countedBytes(root.path(), "fill"), kQuota);
  // Filled again from the one record, then dropped whole while full.
  const std::vector<std::string> again = run(root, "vorn.rmsfiller.FillerMidlet", "filler", quota);
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again[0].find("records: javax.microedition.rms.RecordStoreFullException"), std::string::npos) << again[0];
  EXPECT_EQ(run(root, "vorn.rmsfiller.DropperMidlet", "filler", quota),
            (std::vector<std::string>{"fill deleted, stores left: 0", "again holds 1 record"}));
  EXPECT_LE(countedBytes(root.path(), "again"), kQuota);
}

}  // namespace
