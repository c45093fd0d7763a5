// The room a suite is given on the device, as its MIDlets meet it through vorn (suites of
// tests/port/space_suites, installed by vorn): a suite that makes folders, empty files, record
// stores, data or push registrations until it is refused holds at most its share, measured with du,
// and is refused again at once in its next run; the shared folders and the memory card stop at
// their capacity, counted from what is on the disk (the user's own files too), and a suite at a
// quarter of it, across runs; another suite still installs and writes afterwards; a suite over a
// smaller share cuts and deletes but does not grow; and each root's sizes report its limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/suite_folder.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"
#include "wince_file_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 60000;  // one run of a MIDlet, loaded machine and sanitizers included
constexpr uintmax_t kShare = 256 * 1024;
constexpr uintmax_t kCapacity = 1024 * 1024;

const std::string kShareSetting = "-DFile.suiteStorageSize=256K";

// Runs a MIDlet of the space suites over the device root (its suite installed by the run, or found
// installed already); its lines after "<prefix>: ".
std::vector<std::string> run(const testsupport::TempDeviceRoot& root, const std::string& suite,
                             const std::string& midlet, const std::string& prefix,
                             const std::vector<std::string>& options) {
  std::vector<std::string> args{std::string(VORN_SPACE_SUITES) + "/" + suite + ".jar", midlet};
  args.insert(args.end(), options.begin(), options.end());
  testsupport::VornChild child(VORN_PROGRAM, args, {{"VORN_DEVICE_ROOT", root.path()}});
  EXPECT_EQ(child.finish(kRunMs), 0) << child.output();
  std::vector<std::string> lines;
  for (const std::string& line : child.lines(prefix + ": ")) lines.push_back(line.substr(prefix.size() + 2));
  return lines;
}

std::vector<std::string> take(const testsupport::TempDeviceRoot& root, const std::vector<std::string>& options) {
  return run(root, "taker", "vorn.spacetaker.TakerMidlet", "space", options);
}

std::vector<std::string> other(const testsupport::TempDeviceRoot& root, const std::vector<std::string>& options) {
  return run(root, "other", "vorn.spaceother.OtherMidlet", "other", options);
}

// The bytes the host's disk gives the paths, as du counts them (each once).
uintmax_t diskUse(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  std::string command = "du -csB1";
  for (const std::string& p : paths) command += " '" + p + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return UINTMAX_MAX;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  // The last line is "<bytes>\ttotal".
  const size_t start = output.rfind('\n', output.size() - 2);
  return std::stoull(output.substr(start == std::string::npos ? 0 : start + 1));
}

// What the taker's share counts on the disk: the entries of its private root and its record store
// files.
std::vector<std::string> sharePaths(const testsupport::TempDeviceRoot& root) {
  const std::string folder = root.host(testsupport::suiteStorageFolder(root.path(), "Vorn Tests", "Space Taker"));
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder + "/private", ec)) paths.push_back(e.path().string());
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 3, ".rl") == 0) paths.push_back(e.path().string());
  }
  return paths;
}

size_t linesStarting(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, start.size(), start) == 0) ++n;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

// One kind of entry made until the share refuses it, with what the share then holds: each entry
// costs whole 4 KB blocks (a folder 8 KB, an empty file, record store file or registration 4 KB
// and its bytes), so a share of 256 KB holds exactly that many.
struct Kind {
  const char* kind;
  int made;
  const char* refusal;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.kind; }

class SuiteShare : public ::testing::TestWithParam<Kind> {};

TEST_P(SuiteShare, HoldsEveryEntryASuiteMakesUntilItIsRefused) {
  const Kind& k = GetParam();
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> options = {kShareSetting, std::string("-Dvorn.space.kind=") + k.kind};
  const std::string refused = std::string(k.kind) + " refused after ";
  EXPECT_EQ(take(root, options), (std::vector<std::string>{refused + std::to_string(k.made) + ": " + k.refusal,
                                                           "room 0 of " + std::to_string(kShare)}));
  EXPECT_LE(diskUse(sharePaths(root)), kShare);
  // Nothing of the refused entry is there.
  const std::string storage = root.host(testsupport::suiteStorageFolder(root.path(), "Vorn Tests", "Space Taker"));
  const std::string kind = k.kind;
  if (kind == "folders" || kind == "files") {
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(storage + "/private")) entries += e.is_directory() == (kind == "folders");
    EXPECT_EQ(entries, static_cast<size_t>(k.made));
  } else if (kind == "stores") {
    EXPECT_EQ(sharePaths(root).size(), static_cast<size_t>(k.made));
  } else if (kind == "data") {
    EXPECT_EQ(fs::file_size(storage + "/private/data.bin"), static_cast<uintmax_t>(k.made) * 1000);
  } else {
    EXPECT_EQ(linesStarting(root.read("windows/appdb/pushlist.txt"), "Psms://:"), static_cast<size_t>(k.made));
  }
  // The share holds in the next run: what the suite keeps is counted again, and a new entry is
  // refused at once.
  std::vector<std::string> next = options;
  next.push_back("-Dvorn.space.first=1000");
  EXPECT_EQ(take(root, next), (std::vector<std::string>{refused + "0: " + k.refusal,
                                                        "room 0 of " + std::to_string(kShare)}));
  // Another suite installs and writes its own.
  EXPECT_EQ(other(root, {kShareSetting}), (std::vector<std::string>{"private written"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SuiteShare,
                         ::testing::Values(Kind{"folders", 32, "java.io.IOException"},
                                           Kind{"files", 64, "java.io.IOException"},
                                           Kind{"stores", 32, "javax.microedition.rms.RecordStoreFullException"},
                                           Kind{"data", 258, "java.io.IOException"},
                                           Kind{"registrations", 64, "java.io.IOException"}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.kind); });

// A shared volume: the fileconn.dir key of one of its roots, that root's folder under the device
// root, and the setting of its capacity.
struct Volume {
  const char* name;
  const char* key;
  const char* folder;
  const char* setting;
};

const Volume kCard = {"Card", "memorycard", "Storage Card", "-DFile.cardStorageSize=1M"};
const Volume kPictures = {"SharedFolders", "photos", "My Documents/My Pictures", "-DFile.sharedStorageSize=1M"};

void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

class VolumeCapacity : public ::testing::TestWithParam<Volume> {
 protected:
  void SetUp() override { ASSERT_TRUE(wince::insertStorageCard(u"Storage Card")); }
  std::vector<std::string> options(const char* kind) const {
    return {GetParam().setting, std::string("-Dvorn.space.root=") + GetParam().key,
            std::string("-Dvorn.space.kind=") + kind};
  }
  testsupport::TempDeviceRoot root_;
};

// The user's own file takes most of the volume: the suite's data stops where the capacity does, not
// at its quarter. Another suite installs and writes in its private root but not on the full volume,
// until the user deletes that file.
TEST_P(VolumeCapacity, StopsAtItsCapacityCountingWhatIsOnTheDisk) {
  const Volume& v = GetParam();
  // 900 KB of the user's (its entry and 225 blocks) leave 120 KB: data.bin's entry and 29 blocks.
  root_.write(std::string(v.folder) + "/user.bin", std::string(900 * 1024, 'u'));
  EXPECT_EQ(take(root_, options("data")),
            (std::vector<std::string>{"data refused after 118: java.io.IOException",
                                      "room 0 of " + std::to_string(kCapacity)}));
  EXPECT_LE(diskUse({root_.host(v.folder)}), kCapacity);
  EXPECT_EQ(fs::file_size(root_.host(std::string(v.folder) + "/data.bin")), 118000u) << "nothing half written";
  const std::vector<std::string> write = {v.setting, std::string("-Dvorn.space.root=") + v.key};
  EXPECT_EQ(other(root_, write), (std::vector<std::string>{"private written", std::string(v.key) + " refused: java.io.IOException"}));
  fs::remove(root_.host(std::string(v.folder) + "/user.bin"));
  EXPECT_EQ(other(root_, write), (std::vector<std::string>{"private written", std::string(v.key) + " written"}));
}

// On a volume of its own, a suite stops at a quarter of it, and its next run finds that quarter
// taken (what it made there is listed as its own); another suite still writes there.
TEST_P(VolumeCapacity, HoldsASuiteAtAQuarterAcrossRuns) {
  const Volume& v = GetParam();
  const std::string room = "room 0 of " + std::to_string(kCapacity);
  EXPECT_EQ(take(root_, options("folders")),
            (std::vector<std::string>{"folders refused after 32: java.io.IOException", room}));
  std::vector<std::string> next = options("files");
  next.push_back("-Dvorn.space.first=1000");
  EXPECT_EQ(take(root_, next), (std::vector<std::string>{"files refused after 0: java.io.IOException", room}));
  EXPECT_LE(diskUse({root_.host(v.folder)}), kCapacity / 4);
  const std::vector<std::string> write = {v.setting, std::string("-Dvorn.space.root=") + v.key};
  EXPECT_EQ(other(root_, write), (std::vector<std::string>{"private written", std::string(v.key) + " written"}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeCapacity, ::testing::Values(kCard, kPictures),
                         [](const ::testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

// A suite whose share became smaller than what it holds (a file of an earlier run) cuts and deletes
// what it has but grows nothing until it is within its share again.
TEST(SuiteShareShrunk, CutsAndDeletesButDoesNotGrow) {
  testsupport::TempDeviceRoot root;
  ASSERT_EQ(take(root, {kShareSetting, "-Dvorn.space.kind=data"})[0], "data refused after 258: java.io.IOException");
  EXPECT_EQ(run(root, "taker", "vorn.spacetaker.TrimmerMidlet", "space", {"-DFile.suiteStorageSize=64K"}),
            (std::vector<std::string>{"holds 258000 bytes, room 0", "append to it: java.io.IOException",
                                      "make another file: java.io.IOException", "cut it to 25 blocks: done",
                                      "append to it again: java.io.IOException", "delete it: done",
                                      "write a new one: done", "holds 1000 bytes, room 57344"}));
  EXPECT_LE(diskUse(sharePaths(root)), 64u * 1024);
}

// Each root's totalSize is its limit (the share for the private root, the capacity for the shared
// folders and the card) and its availableSize what the suite may still add there: the room left in
// its share, or in the volume and the suite's quarter of it, whole blocks counted from the disk.
TEST(RootSizes, ReportTheLimits) {
  testsupport::TempDeviceRoot root;
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  auto sizes = [&](const std::vector<std::string>& options) {
    return run(root, "taker", "vorn.spacetaker.SizesMidlet", "space", options);
  };
  auto shared = [](const std::string& total, const std::string& available, const std::string& used) {
    std::vector<std::string> lines;
    for (const char* name : {"My Pictures/", "My Videos/", "Pictograms/", "My Ringtones/", "My Music/", "My Voices/"}) {
      lines.push_back(std::string(name) + " total " + total + " available " + available + " used " + used);
    }
    return lines;
  };
  auto expected = [&](const std::string& root, const std::vector<std::string>& folders, const std::string& card) {
    std::vector<std::string> lines{"Root/ total " + root};
    lines.insert(lines.end(), folders.begin(), folders.end());
    lines.push_back("Storage Card/ total " + card);
    return lines;
  };
  // The defaults: a share of 4 MB, 32 MB of shared folders and a card of 256 MB, a quarter each.
  EXPECT_EQ(sizes({}), expected("4194304 available 4194304 used 0", shared("33554432", "8388608", "25165824"),
                                "268435456 available 67108864 used 201326592"));
  // The user's file of 1,900,000 bytes (its entry and 464 blocks) on a card of 2 MB leaves 188 KB.
  root.write("Storage Card/user.bin", std::string(1900000, 'u'));
  EXPECT_EQ(sizes({"-DFile.suiteStorageSize=256K", "-DFile.sharedStorageSize=1M", "-DFile.cardStorageSize=2M"}),
            expected("262144 available 262144 used 0", shared("1048576", "262144", "786432"),
                     "2097152 available 192512 used 1904640"));
}

}  // namespace
