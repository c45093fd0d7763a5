// Files as a MIDlet meets them, through the vorn program and its demo MIDlet
// com.vorn.demo.FileDemo on a device root with a storage card: the roots and the memory card's
// folder property, a folder and files made, written at offsets, renamed, listed with filters and
// hidden files, cut short and deleted; the modes' table of what each method allows; and the card
// taken out and put back by a key script, which the MIDlet's FileSystemListener hears. On a fresh
// device root without a card the demo works in its private folder; a step that fails ends the run
// with status 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"
#include "wince_file_testing.h"

namespace {

constexpr int kRunMs = 60000;  // a whole run of the demo, loaded machine and sanitizers included

struct FileDemoRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
};

FileDemoRun runFileDemo(const testsupport::TempDeviceRoot& root, const std::vector<std::string>& extra,
                        const std::string& keys = std::string()) {
  std::map<std::string, std::string> settings{{"VORN_DEVICE_ROOT", root.path()}};
  if (!keys.empty()) {
    root.write("keys.txt", keys);
    settings["VORN_INPUT_SCRIPT"] = root.host("keys.txt");
  }
  std::vector<std::string> args{"com.vorn.demo.FileDemo"};
  args.insert(args.end(), extra.begin(), extra.end());
  testsupport::VornChild child(VORN_PROGRAM, args, settings);
  FileDemoRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines("file: ")) r.lines.push_back(line.substr(6));
  return r;
}

// The lines before the modes' table, and the table's rows.
std::vector<std::string> filesPart(const std::vector<std::string>& lines) {
  std::vector<std::string> part;
  for (const std::string& l : lines) {
    if (l.compare(0, 5, "mode ") != 0) part.push_back(l);
  }
  return part;
}

std::vector<std::string> modesPart(const std::vector<std::string>& lines) {
  std::vector<std::string> part;
  for (const std::string& l : lines) {
    if (l.compare(0, 5, "mode ") == 0) part.push_back(l);
  }
  return part;
}

// The card "Storage Card" of the device root, put in before vorn starts.
class FileDemo : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(wince::insertStorageCard(u"Storage Card")); }
  testsupport::TempDeviceRoot root_;
};

// What the demo prints from making its folder in the root (URL and path as getURL and getPath
// give them) to its end.
std::vector<std::string> filesLines(const std::string& url, const std::string& path) {
  return {
      "made " + url + "vorn%20demo/ (" + path + "vorn demo/)",
      "notes.txt holds \"Hello, card! Bye.\", 17 bytes",
      "renamed to " + url + "vorn%20demo/letter.txt",
      "*.txt: b.txt letter.txt",
      "all: b.txt letter.txt sub/",
      "all with hidden: b.txt letter.txt photo.png sub/",
      "cut to \"Hello\", 5 bytes",
      "deleted; the folder exists: false",
      "done",
  };
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FileDemo, FilesOnTheCardFromMkdirToDelete) {
  const FileDemoRun r = runFileDemo(root_, {});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> expected =
      concat({"roots My Music/ My Pictures/ My Ringtones/ My Videos/ My Voices/ Pictograms/ Root/ Storage Card/",
              "memory card file:///Storage Card/ named Storage Card"},
             filesLines("file:///Storage%20Card/", "/Storage Card/"));
  EXPECT_EQ(filesPart(r.lines), expected) << r.output;
  EXPECT_TRUE(std::filesystem::is_empty(root_.host("Storage Card"))) << "everything made was deleted";
}

// A step that fails (the demo's folder is a file on the card) is printed, and the run ends with
// status 3, not 0; the file stays as it was.
TEST_F(FileDemo, AFailingStepEndsTheRunWithStatusThree) {
  root_.write("Storage Card/vorn demo", "in the way");
  const FileDemoRun r = runFileDemo(root_, {});
  EXPECT_EQ(r.status, 3) << r.output;
  const std::vector<std::string> part = filesPart(r.lines);
  ASSERT_FALSE(part.empty()) << r.output;
  EXPECT_EQ(part.back(), "failed: java.io.IOException: Not a directory: Storage Card/vorn demo/") << r.output;
  EXPECT_TRUE(modesPart(r.lines).empty()) << r.output;
  EXPECT_EQ(root_.read("Storage Card/vorn demo"), "in the way");
}

// A device root as a new user has it: nothing in it, no storage card. The roots listed all work:
// the demo lists no card and works in its private folder, which lies in the storage folder of the
// image's own MIDlets ("vorn demos") and is left empty.
TEST(FileDemoFresh, WithoutACardItWorksInItsPrivateFolder) {
  testsupport::TempDeviceRoot root;
  const FileDemoRun r = runFileDemo(root, {});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> expected =
      concat({"roots My Music/ My Pictures/ My Ringtones/ My Videos/ My Voices/ Pictograms/ Root/",
              "no memory card: private folder file:///Root/ named Root"},
             filesLines("file:///Root/", "/Root/"));
  EXPECT_EQ(filesPart(r.lines), expected) << r.output;
  EXPECT_EQ(modesPart(r.lines).size(), 18u) << r.output;
  std::vector<std::string> privateFolders;
  for (const auto& entry : std::filesystem::directory_iterator(root.host("windows/appdb"))) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, std::regex("vorn_vorn-demos_[0-9a-f]{8}"))) {
      privateFolders.push_back(name);
      EXPECT_TRUE(std::filesystem::is_empty(entry.path() / "private")) << "everything made was deleted";
    }
  }
  EXPECT_EQ(privateFolders.size(), 1u);
}

// Each method needs READ or WRITE; a closed connection refuses them all. The target is an existing
// file, so directorySize and list refuse it, and create and mkdir find it there.
TEST_F(FileDemo, TheModesTable) {
  const FileDemoRun r = runFileDemo(root_, {});
  constexpr const char* kOk = "ok";
  constexpr const char* kMode = "IllegalModeException";
  constexpr const char* kIo = "IOException";
  struct Row {
    const char* method;
    const char* read;
    const char* write;
    const char* readWrite;
  };
  const Row rows[] = {
      {"exists", kOk, kMode, kOk},          {"isDirectory", kOk, kMode, kOk},   {"canRead", kOk, kMode, kOk},
      {"canWrite", kOk, kMode, kOk},        {"isHidden", kOk, kMode, kOk},      {"fileSize", kOk, kMode, kOk},
      {"directorySize", kIo, kMode, kIo},   {"lastModified", kOk, kMode, kOk},  {"totalSize", kOk, kMode, kOk},
      {"list", kIo, kMode, kIo},            {"openInputStream", kOk, kMode, kOk},
      {"openOutputStream", kMode, kOk, kOk}, {"create", kMode, kIo, kIo},       {"mkdir", kMode, kIo, kIo},
      {"setHidden", kMode, kOk, kOk},       {"setWritable", kMode, kOk, kOk},   {"truncate", kMode, kOk, kOk},
      {"getName", kOk, kOk, kOk},
  };
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    expected.push_back(std::string("mode ") + row.method + ": READ " + row.read + ", WRITE " + row.write +
                       ", READ_WRITE " + row.readWrite + ", closed ConnectionClosedException");
  }
  EXPECT_EQ(modesPart(r.lines), expected) << r.output;
}

// The card taken out and put back while the MIDlet waits: its FileSystemListener hears the root
// removed and added, after which it ends.
TEST_F(FileDemo, CardOutAndInReachTheFileSystemListener) {
  const std::string keys =
      "await printed file: waiting for 2 root changes\n"
      "card remove Storage Card\n"
      "await printed file: root removed\n"
      "card insert Storage Card\n";
  const FileDemoRun r = runFileDemo(root_, {"-Dvorn.filedemo.rootchanges=2"}, keys);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> all = filesPart(r.lines);
  const std::vector<std::string> tail(all.end() - std::min<size_t>(all.size(), 4), all.end());
  const std::vector<std::string> expected = {
      "waiting for 2 root changes (a storage card put in or taken out: a key script's card insert or card remove "
      "<name>)",
      "root removed Storage Card/", "root added Storage Card/", "done"};
  EXPECT_EQ(tail, expected) << r.output;
}

}  // namespace
