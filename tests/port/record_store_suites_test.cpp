// Record stores shared between two suites of different vendors, both installed by vorn: the owner's AUTHMODE_ANY store is read and written
// by the other suite, its read-only one only read, its private one refused, and a store the owner
// makes private again is refused from then on; each suite's stores stay in a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 60000;  // one run of a MIDlet, loaded machine and sanitizers included

// Runs one MIDlet of the two suites over the device root (its suite installed by the run, or found
// installed already); its lines (after "<prefix>: ").
std::vector<std::string> run(const testsupport::TempDeviceRoot& root, const std::string& midlet,
                             const std::string& prefix) {
  const std::string suite = std::string(VORN_RMS_SUITES) + "/" + prefix + ".jar";
  testsupport::VornChild child(VORN_PROGRAM, {suite, midlet}, {{"VORN_DEVICE_ROOT", root.path()}});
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
    EXPECT_NE(folders.begin()->find("Vorn-Tests_Store-Owner_"), std::string::npos) << *folders.begin();
  }
}

}  // namespace
