// The room a suite is given on the device, as its MIDlets meet it through vorn (suites of
// tests/port/space_suites, installed by vorn): a suite that makes folders, empty files, record
// stores, data or push registrations until it is refused holds at most its share, measured with du,
// and is refused again at once in its next run; the shared folders and the memory card stop at
// their capacity, counted from what is on the disk (the user's own files too), and a suite at a
// quarter of it, across runs; another suite still installs and writes afterwards; a suite over a
// smaller share cuts and deletes but does not grow; each root's sizes report its limits, and what
// a volume holds is what du finds there; a file another suite grows is charged once; a suite whose
// list of its shared entries is lost or damaged gets no room from it; the device's contacts stop at
// their capacity and a player's spool file counts in the device memory; and a setting vorn cannot
// use is named and its default holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
// installed already); its lines after "<prefix>: " (and in *output all it printed).
std::vector<std::string> run(const testsupport::TempDeviceRoot& root, const std::string& suite,
                             const std::string& midlet, const std::string& prefix,
                             const std::vector<std::string>& options, std::string* output = nullptr) {
  std::vector<std::string> args{std::string(VORN_SPACE_SUITES) + "/" + suite + ".jar", midlet};
  args.insert(args.end(), options.begin(), options.end());
  testsupport::VornChild child(VORN_PROGRAM, args, {{"VORN_DEVICE_ROOT", root.path()}});
  EXPECT_EQ(child.finish(kRunMs), 0) << child.output();
  if (output != nullptr) *output = child.output();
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
  // The defaults: a share of 4 MB, 32 MB of shared folders and a card of 256 MB, a quarter each;
  // nothing used (usedSize is what the volume holds, not the room other suites may take).
  EXPECT_EQ(sizes({}), expected("4194304 available 4194304 used 0", shared("33554432", "8388608", "0"),
                                "268435456 available 67108864 used 0"));
  // The user's file of 1,900,000 bytes (its entry and 464 blocks) on a card of 2 MB leaves 188 KB.
  root.write("Storage Card/user.bin", std::string(1900000, 'u'));
  EXPECT_EQ(sizes({"-DFile.suiteStorageSize=256K", "-DFile.sharedStorageSize=1M", "-DFile.cardStorageSize=2M"}),
            expected("262144 available 262144 used 0", shared("1048576", "262144", "0"),
                     "2097152 available 192512 used 1904640"));
}

// The shared roots' folders of the memory volume, as the device root holds them.
const std::vector<std::string> kMemoryFolders = {"My Documents/My Pictures", "My Documents/My Videos", "Pictograms",
                                                 "My Documents/My Ringtones", "My Documents/My Music",
                                                 "My Documents/My Voices"};

// What the folders hold as du finds it, in the blocks the limits count: each file's blocks as du
// counts them and one block for its entry, two blocks for each folder below them (its entry and its
// listing's first block, which du counts as the folder's own).
uintmax_t heldByDu(const testsupport::TempDeviceRoot& root, const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  uintmax_t entries = 0;
  std::error_code ec;
  for (const std::string& folder : folders) {
    for (auto it = fs::recursive_directory_iterator(root.host(folder), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory()) {
        entries += 2;
      } else {
        files.push_back(it->path().string());
        entries += 1;
      }
    }
  }
  return (files.empty() ? 0 : diskUse(files)) + entries * 4096;
}

// usedSize of each root is what its volume holds, whoever put it there, as du finds it: empty, then
// with the user's files and folders and a suite's data on both volumes.
TEST(RootSizes, UsedIsWhatDuFindsOnTheVolume) {
  testsupport::TempDeviceRoot root;
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  auto used = [&](const std::vector<std::string>& options) {
    std::map<std::string, std::string> byRoot;
    for (const std::string& line : run(root, "taker", "vorn.spacetaker.SizesMidlet", "space", options)) {
      byRoot[line.substr(0, line.find(" total "))] = line.substr(line.rfind(' ') + 1);
    }
    return byRoot;
  };
  std::map<std::string, std::string> sizes = used({});
  EXPECT_EQ(sizes["My Pictures/"], "0");
  EXPECT_EQ(sizes["Storage Card/"], "0");
  root.write("My Documents/My Music/song.mp3", std::string(123457, 's'));
  root.write("My Documents/My Pictures/album/one.jpg", std::string(4096, 'j'));
  root.write("My Documents/My Pictures/album/two.jpg", "");
  root.mkdirs("Pictograms/empty");
  root.write("Storage Card/DCIM/100/a.jpg", std::string(500000, 'a'));
  root.write("Storage Card/notes.txt", std::string(10, 'n'));
  for (const char* key : {"photos", "memorycard"}) {
    ASSERT_EQ(take(root, {std::string("-Dvorn.space.root=") + key, "-Dvorn.space.kind=data", "-Dvorn.space.limit=33"})[0],
              "data made 33");
  }
  sizes = used({});
  const std::string memory = std::to_string(heldByDu(root, kMemoryFolders));
  for (const char* name : {"My Pictures/", "My Videos/", "Pictograms/", "My Ringtones/", "My Music/", "My Voices/"}) {
    EXPECT_EQ(sizes[name], memory) << name;
  }
  EXPECT_EQ(sizes["Storage Card/"], std::to_string(heldByDu(root, {"Storage Card"})));
}

// A file of one suite that another suite appends to becomes the appender's whole (here an append
// within the file's last block, which costs nothing more): charged once, to the suite that grew it
// last, and the first suite has its quarter back.
TEST(SharedFiles, AFileAnotherSuiteGrowsIsChargedOnceToIt) {
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> photos = {"-DFile.sharedStorageSize=1M", "-Dvorn.space.root=photos"};
  auto with = [&](std::vector<std::string> options, const std::string& more) {
    options.push_back(more);
    return options;
  };
  // 50,000 bytes: its entry and 13 blocks of the quarter's 64.
  std::vector<std::string> taker = with(with(photos, "-Dvorn.space.kind=data"), "-Dvorn.space.limit=50");
  EXPECT_EQ(take(root, taker), (std::vector<std::string>{"data made 50", "room 204800 of 1048576"}));
  EXPECT_EQ(other(root, with(photos, "-Dvorn.space.append=data.bin")),
            (std::vector<std::string>{"data.bin appended, room 204800"}));
  taker.back() = "-Dvorn.space.limit=0";
  EXPECT_EQ(take(root, taker), (std::vector<std::string>{"data made 0", "room 262144 of 1048576"}));
  // The taker appending again takes it back.
  taker.back() = "-Dvorn.space.limit=1";
  taker.push_back("-Dvorn.space.first=1");
  EXPECT_EQ(take(root, taker), (std::vector<std::string>{"data made 1", "room 204800 of 1048576"}));
}

// A suite's list of what it holds in the shared folders, lost or damaged, gives it no room: the
// next start charges it what no list covers (its own entries and, here, nothing of the user's).
struct Loss {
  const char* name;
  void (*harm)(const std::string& log);
};

void PrintTo(const Loss& l, std::ostream* os) { *os << l.name; }

class ListLoss : public ::testing::TestWithParam<Loss> {};

TEST_P(ListLoss, GivesTheSuiteNoRoom) {
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> photos = {"-DFile.sharedStorageSize=1M", "-Dvorn.space.root=photos"};
  std::vector<std::string> options = photos;
  options.push_back("-Dvorn.space.kind=folders");
  EXPECT_EQ(take(root, options),
            (std::vector<std::string>{"folders refused after 32: java.io.IOException", "room 0 of 1048576"}));
  const std::string storage = root.host(testsupport::suiteStorageFolder(root.path(), "Vorn Tests", "Space Taker"));
  GetParam().harm(storage + "/shared.own");
  options.push_back("-Dvorn.space.first=1000");
  EXPECT_EQ(take(root, options),
            (std::vector<std::string>{"folders refused after 0: java.io.IOException", "room 0 of 1048576"}));
  // Another suite still has its quarter.
  EXPECT_EQ(other(root, photos), (std::vector<std::string>{"private written", "photos written"}));
}

INSTANTIATE_TEST_SUITE_P(
    Harms, ListLoss,
    ::testing::Values(Loss{"Deleted", [](const std::string& log) { fs::remove(log); }},
                      Loss{"DamagedInTheMiddle",
                           [](const std::string& log) {
                             std::fstream f(log, std::ios::in | std::ios::out | std::ios::binary);
                             f.seekp(static_cast<std::streamoff>(fs::file_size(log) / 2));
                             f.write("\x7f\x7f\x7f\x7f", 4);
                           }}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

// The device's contacts stop at their capacity, whole: the contact that does not fit is refused
// and nothing of it is written; the store counts in the device memory, and another suite still
// reads, removes and adds contacts.
TEST(Contacts, StopAtTheirCapacityAndStayWhole) {
  testsupport::TempDeviceRoot root;
  const std::string capacity = "-DFile.pimStorageSize=64K";
  const std::vector<std::string> added = run(root, "taker", "vorn.spacetaker.ContactsMidlet", "space", {capacity});
  ASSERT_EQ(added.size(), 1u);
  int n = 0;
  ASSERT_EQ(std::sscanf(added[0].c_str(), "contacts refused after %d: javax.microedition.pim.PIMException", &n), 1)
      << added[0];
  const uintmax_t size = fs::file_size(root.host("pim.vol"));
  EXPECT_LE(size, 65536u);
  EXPECT_LE(diskUse({root.host("pim.vol")}), 65536u);
  // Each of 2,000 characters and more: the store is about full.
  EXPECT_GT(size + 2100, 65536u);
  EXPECT_GE(n, 25);
  EXPECT_EQ(other(root, {capacity, "-Dvorn.space.contacts=1"}),
            (std::vector<std::string>{"contacts " + std::to_string(n) + ", removed one, added one"}));
  const std::vector<std::string> sizes = run(root, "taker", "vorn.spacetaker.SizesMidlet", "space", {capacity});
  const std::string pim = std::to_string(4096 + (fs::file_size(root.host("pim.vol")) + 4095) / 4096 * 4096);
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes[1], "My Pictures/ total 33554432 available 8388608 used " + pim);
}

// A player's spool file counts in the device memory while it lives, and the memory's capacity
// bounds it: content beyond it is refused (the player is not realized) and the spool goes.
TEST(Spools, CountInTheDeviceMemoryAndStopAtItsCapacity) {
  testsupport::TempDeviceRoot root;
  // The spool of 512 KB and the empty file that keeps its name, each with its entry.
  EXPECT_EQ(run(root, "taker", "vorn.spacetaker.SpoolerMidlet", "space",
                {"-DFile.sharedStorageSize=1M", "-Dvorn.space.bytes=2097152"}),
            (std::vector<std::string>{"spooled 524288: used 532480", "realize: cannot keep the content",
                                      "closed: used 0"}));
  std::error_code ec;
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(root.host("Temp"), ec)) left += e.path().filename().string().rfind("DAC", 0) == 0;
  EXPECT_EQ(left, 0u) << "spool files left";
}

// A setting of the device's files or of installs that vorn cannot use is named in one line and its
// default holds: no limit is switched off by it.
TEST(Settings, OneVornCannotUseIsNamedAndItsDefaultHolds) {
  testsupport::TempDeviceRoot root;
  struct Bad {
    const char* option;
    const char* line;
  };
  const Bad bad[] = {
      {"-DFile.suiteStorageSize=-1", "vorn: -DFile.suiteStorageSize=-1 ignored: give bytes or a number with K or M, at "
                                     "most 2047 MB (0: none); 4M holds"},
      {"-DFile.sharedStorageSize=3000M", "vorn: -DFile.sharedStorageSize=3000M ignored: give bytes or a number with K "
                                         "or M, at most 2047 MB (0: none); 32M holds"},
      {"-DFile.cardStorageSize=abc", "vorn: -DFile.cardStorageSize=abc ignored: give bytes or a number with K or M, "
                                     "at most 2047 MB (0: none); 256M holds"},
      {"-DAms.ota-read-timeout=-5", "vorn: -DAms.ota-read-timeout=-5 ignored: a whole number is expected; 30 holds"},
      {"-DFile.basedir=relative/", "vorn: -DFile.basedir=relative/ ignored: give a folder of the device, such as "
                                   "/Windows/; /Windows/appdb/ holds"},
  };
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  std::vector<std::string> options = {"-Dvorn.space.settings=Ams.ota-read-timeout,File.basedir"};
  for (const Bad& b : bad) options.push_back(b.option);
  std::string output;
  const std::vector<std::string> sizes = run(root, "taker", "vorn.spacetaker.SizesMidlet", "space", options, &output);
  for (const Bad& b : bad) EXPECT_EQ(linesStarting(output, b.line), 1u) << b.line << "\n" << output;
  ASSERT_EQ(sizes.size(), 10u) << output;
  EXPECT_EQ(sizes[0], "Root/ total 4194304 available 4194304 used 0");
  EXPECT_EQ(sizes[1], "My Pictures/ total 33554432 available 8388608 used 0");
  EXPECT_EQ(sizes[7], "Storage Card/ total 268435456 available 67108864 used 0");
  EXPECT_EQ(sizes[8], "Ams.ota-read-timeout null");
  EXPECT_EQ(sizes[9], "File.basedir /Windows/appdb/");
  // The share holds for what a MIDlet writes: 4 MB, its file's entry and 1,023 blocks.
  EXPECT_EQ(take(root, {"-DFile.suiteStorageSize=-1", "-Dvorn.space.kind=data"}),
            (std::vector<std::string>{"data refused after 4190: java.io.IOException", "room 0 of 4194304"}));
}

}  // namespace
