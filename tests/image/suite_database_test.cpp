// The suite database as vorn keeps it: an install, an update and a remove killed at every file
// operation they make, given a full disk at every write, given a disk whose flushes fail from any
// one on, and cut by a power loss after any operation (the fault and the recorder are preloaded
// into vorn, so its own file code runs), leave the old or the new database at the next start, the
// other suite running with its records; suites that the folder naming of earlier builds mapped
// together live side by side; refused installs (an identity that is not UTF-8, a JAD without
// MIDlet-Jar-Size, an older version) change nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/image/power_cut_replay.h"
#include "tests/support/suite_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 120000;  // one run of vorn, loaded machine and sanitizers included

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct VornRun {
  int status = -1;
  std::string output;
  std::vector<std::string> records;  // the "records: " lines
};

// vorn over the device root; `settings` go over the environment.
VornRun runVorn(const std::string& root, const std::vector<std::string>& args,
            std::map<std::string, std::string> settings = {},
            const std::function<void(testsupport::VornChild&)>& drive = nullptr) {
  settings["VORN_DEVICE_ROOT"] = root;
  testsupport::VornChild child(VORN_PROGRAM, args, settings);
  if (drive) drive(child);
  VornRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  r.records = child.lines("records: ");
  return r;
}

// The records suite without an identity of its own, given one by a JAD beside a copy of its JAR:
// its MIDlet counts the records of its store "kept", adds one and ends.
std::string suiteJad(const std::string& folder, const std::string& file, const std::string& name,
                     const std::string& vendor, const std::string& version, const std::string& midlet,
                     const std::string& more = "MIDlet-Jar-Size: <size>\n") {
  const std::string jar = fileText(VORN_SUITES "/records_anonymous.jar");
  writeFile(folder + "/" + file + ".jar", jar);
  std::string extra = more;
  const size_t at = extra.find("<size>");
  if (at != std::string::npos) extra.replace(at, 6, std::to_string(jar.size()));
  writeFile(folder + "/" + file + ".jad", "MIDlet-Name: " + name + "\nMIDlet-Vendor: " + vendor +
                                              "\nMIDlet-Version: " + version + "\nMIDlet-1: " + midlet +
                                              ", , vorn.records.RecordsMidlet\nMIDlet-Jar-URL: " + file + ".jar\n" +
                                              extra);
  return folder + "/" + file + ".jad";
}

std::string appdb(const std::string& root) { return root + "/windows/appdb"; }

// The database as a start after recovery sees it: "name version" of each listed suite, in order.
std::vector<std::string> listedSuites(const std::string& root) {
  std::vector<std::string> suites;
  const std::string list = fileText(appdb(root) + "/selector.utf");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    const std::string text = fileText(appdb(root) + "/" + folder + "/suite.txt");
    auto value = [&](const std::string& name) {
      const size_t at = text.find(name + ": ");
      return at == std::string::npos ? std::string("?") : text.substr(at + name.size() + 2, text.find('\n', at) - at - name.size() - 2);
    };
    suites.push_back(value("MIDlet-Name") + " " + value("MIDlet-Version"));
  }
  return suites;
}

// What no settled database holds: lists and folders of changes that never finished.
std::vector<std::string> leftovers(const std::string& root) {
  std::vector<std::string> found;
  const std::string list = fileText(appdb(root) + "/selector.utf");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(appdb(root), ec)) {
    const std::string name = e.path().filename().string();
    if (name == "selector.tmp" || name == "selector.new" || name.find(".removed") != std::string::npos)
      found.push_back(name);
    if (e.is_directory() && name.rfind("suite-", 0) == 0 && list.find(name + "\n") == std::string::npos)
      found.push_back(name + " (not listed)");
    if (fs::exists(e.path() / "update") || fs::exists(e.path() / "update.tmp")) found.push_back(name + "/update");
  }
  return found;
}

void copyTree(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// One change of the database, from a device root prepared for it.
struct Change {
  const char* what;
  std::string prepared;  // the device root before it
  // Makes the change on the root with the fault's settings; what vorn said.
  std::function<std::string(const std::string& root, const std::map<std::string, std::string>& fault)> make;
  std::vector<std::string> before, after;  // listedSuites
  // Where the fault counts operations, under the root: an update's and a remove's own (the
  // database's); an install's from the copy of its files on (as an update begins too).
  std::string under = "windows/appdb";
  // What else the start after it must find (a point's failures reported with `point`).
  std::function<void(const std::string& root, const std::vector<std::string>& listed, const std::string& point)> also;
};

// What a suite stored in its folder (its record stores and private files), path by path: all of
// the folder but what an install writes.
std::map<std::string, std::string> storedFiles(const std::string& root, const std::string& name) {
  std::map<std::string, std::string> files;
  const std::string folder = testsupport::suiteStorageFolder(root, "Vorn Tests", name);
  if (folder.empty()) return files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root + "/" + folder, ec), end; it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!it->is_regular_file() || file.rfind("suite.", 0) == 0 || file.rfind("icon-", 0) == 0) continue;
    files[fs::relative(it->path(), root + "/" + folder).string()] = fileText(it->path().string());
  }
  return files;
}

using powercut::faultSettings;
using powercut::sweepPoints;

int64_t countIn(const std::string& counter) { return powercut::faultCount(counter); }

void writeRemoveKeys(const std::string& root) {
  writeFile(root + "/keys.txt", "await title MIDlets\nkey SOFT2\nkey RIGHT\nkey DOWN\nkey SELECT\n"
                                "await title Remove\nkey SOFT1\n");
}

class SuiteDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bystander, installed second (the launcher's second row): "Bystander" with one record.
    bystanderJad_ = suiteJad(files_.path(), "bystander", "Records Bystander", "Vorn Tests", "1.0", "Bystander");
    // Only the bystander.
    const std::string alone = work_.file("alone");
    ASSERT_EQ(runVorn(alone, {bystanderJad_, "Bystander"}).records, std::vector<std::string>{"records: 0 in 1.0"});
    // The records suite 1.0 with one record, then the bystander.
    const std::string both = work_.file("both");
    ASSERT_EQ(runVorn(both, {VORN_SUITES "/records_v1.jar", "Records"}).records,
              std::vector<std::string>{"records: 0 in 1.0"});
    ASSERT_EQ(runVorn(both, {bystanderJad_, "Bystander"}).records, std::vector<std::string>{"records: 0 in 1.0"});
    ASSERT_EQ(listedSuites(both), (std::vector<std::string>{"Records Suite 1.0", "Records Bystander 1.0"}));
    ASSERT_FALSE(storedFiles(both, "Records Suite").empty()) << "the records suite's store";
  }

  // The start after a change: the bystander runs with its record, the database is the old or the
  // new one and nothing half-made is left; the records suite, when listed, holds the records it
  // held before.
  void expectSettled(const Change& c, const std::string& root, const std::string& point) {
    const VornRun bystander = runVorn(root, {"Bystander"});
    EXPECT_EQ(bystander.records, std::vector<std::string>{"records: 1 in 1.0"}) << point << "\n" << bystander.output;
    const std::vector<std::string> listed = listedSuites(root);
    EXPECT_TRUE(listed == c.before || listed == c.after) << point << ": " << ::testing::PrintToString(listed);
    EXPECT_EQ(leftovers(root), std::vector<std::string>{}) << point;
    if (!testsupport::suiteStorageFolder(root, "Vorn Tests", "Records Suite").empty()) {
      EXPECT_EQ(storedFiles(root, "Records Suite"), storedFiles(c.prepared, "Records Suite")) << point;
    }
    if (c.also) c.also(root, listed, point);
  }

  // Makes the change with the fault at every operation it counts (kill) or at every write (full),
  // each on a fresh copy of the prepared root, a few at once.
  void atEveryPoint(const Change& c, const std::string& mode) {
    const std::string counting = work_.file(std::string(c.what) + "-" + mode + "-count");
    copyTree(c.prepared, counting);
    c.make(counting, faultSettings(counting + "/" + c.under, counting + ".counter", mode, 0));
    const int64_t points = countIn(counting + ".counter");
    ASSERT_GT(points, 0) << c.what << ": the fault saw no file operation";
    EXPECT_EQ(listedSuites(counting), c.after) << c.what << " without a fault";
    std::atomic<int64_t> next{1};
    std::mutex reporting;
    auto worker = [&] {
      for (int64_t n = next++; n <= points; n = next++) {
        const std::string root = work_.file(std::string(c.what) + "-" + mode + "-" + std::to_string(n));
        copyTree(c.prepared, root);
        c.make(root, faultSettings(root + "/" + c.under, root + ".counter", mode, n));
        const std::string point = std::string(c.what) + ", " + mode + " at operation " + std::to_string(n) + " of " +
                                  std::to_string(points);
        std::lock_guard<std::mutex> one(reporting);
        expectSettled(c, root, point);
        fs::remove_all(root);
      }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
  }

  // Makes the change with every flush failing from the n-th on (as a disk that can no longer keep
  // what it is given), for every n ("eio"), or with the n-th flush alone failing ("flush") or the
  // n-th rename or delete ("names"), for a few n (every n with VORN_FULL_SWEEPS set): the change is refused with the reason, or said
  // done when the failures came after its commit, and the next start finds the database as it
  // said.
  void whenFlushesFail(const Change& c, const std::string& done, const std::string& refused,
                       const std::string& mode = "eio") {
    const std::string counting = work_.file(std::string(c.what) + "-" + mode + "-count");
    copyTree(c.prepared, counting);
    c.make(counting, faultSettings(counting + "/" + c.under, counting + ".counter", mode, 0));
    const int64_t points = countIn(counting + ".counter");
    ASSERT_GT(points, 0) << c.what << ": the fault saw no " << mode << " operation";
    std::vector<int64_t> chosen;
    for (int64_t n = 1; n <= points; ++n) chosen.push_back(n);
    if (mode != "eio") chosen = sweepPoints(points);
    std::printf("%s, %s: %zu of %lld points\n", c.what, mode.c_str(), chosen.size(), static_cast<long long>(points));
    for (int64_t n : chosen) {
      const std::string root = work_.file(std::string(c.what) + "-" + mode + "-" + std::to_string(n));
      copyTree(c.prepared, root);
      const std::string output = c.make(root, faultSettings(root + "/" + c.under, root + ".counter", mode, n));
      const std::string point = std::string(c.what) + ", " + mode + " failing at " + std::to_string(n) + " of " +
                                std::to_string(points);
      const std::vector<std::string> said = testsupport::linesWith(output, done);
      const std::vector<std::string> no = testsupport::linesWith(output, refused);
      ASSERT_EQ(said.size() + no.size(), 1u) << point << "\n" << output;
      // With every flush failing, nothing can be committed.
      if (n == 1 && mode == "eio") {
        EXPECT_EQ(no.size(), 1u) << point << "\n" << output;
      }
      if (!no.empty() && mode != "names") {
        // The reason: the folder or the file that could not be put on the disk.
        EXPECT_TRUE(no[0].find("cannot flush the folder /") != std::string::npos ||
                    no[0].find("cannot be written") != std::string::npos || no[0].find("flush failed") != std::string::npos)
            << point << ": " << no[0];
      }
      expectSettled(c, root, point);
      EXPECT_EQ(listedSuites(root), no.empty() ? c.after : c.before) << point << ": " << output;
      fs::remove_all(root);
    }
  }

  // Records the change's file operations and checks every state a power cut during it could leave
  // (power_cut_replay.h): the next start finds the old or the new database, settled, and the new
  // one once vorn had said `acknowledgement`.
  void throughPowerCuts(const Change& c, const std::string& acknowledgement) {
    const std::string root = work_.file(std::string(c.what) + "-recorded");
    copyTree(c.prepared, root);
    writeRemoveKeys(root);
    powercut::Recording recording(root);
    const std::string log = work_.file(std::string(c.what) + "-operations.log");
    c.make(root, powercut::recorderSettings(root, log));
    std::string why;
    ASSERT_TRUE(recording.read(log, &why)) << why;
    ASSERT_EQ(recording.describeEnd(), powercut::Recording::describe(root)) << "the recording missed an operation";
    ASSERT_EQ(listedSuites(root), c.after);
    const std::vector<powercut::State> states = recording.states();
    std::printf("%s: %zu operations, %zu states after a cut\n", c.what, recording.operations(), states.size());
    powercut::forEachState(states, [&](size_t i, const powercut::State& state) {
      const std::string device = work_.file(std::string(c.what) + "-cut-" + std::to_string(i));
      recording.materialize(state.first, device);
      const bool acknowledged = recording.outputBefore(state.ats.back()).find(acknowledgement) != std::string::npos;
      const std::string point = std::string(c.what) + ", " + state.first.describe();
      expectSettled(c, device, point);
      if (acknowledged) {
        EXPECT_EQ(listedSuites(device), c.after) << point << ": after \"" << acknowledgement << "\"";
      }
      fs::remove_all(device);
    });
  }

  testsupport::TempFolder work_;
  testsupport::TempFolder files_;
  std::string bystanderJad_;
};

// The launcher's Remove on its first row (the records suite), as a person chooses it; vorn is
// ended once it has said what came of it.
std::string removeFirstSuite(const std::string& root, std::map<std::string, std::string> settings) {
  writeRemoveKeys(root);
  settings["VORN_INPUT_SCRIPT"] = root + "/keys.txt";
  return runVorn(root, {"-manage"}, settings, [](testsupport::VornChild& child) {
    std::string why;
    // "vorn: Removed Records Suite" or "vorn: Cannot remove Records Suite: ..."; nothing when the
    // fault ended vorn first.
    child.waitFor("emove", kRunMs, "the end of the remove", &why);
    child.signal(SIGKILL);
  }).output;
}

// The install of a suite with a push registration (the pusher) over the bystander; the update of
// the records suite; the launcher's Remove of it.
Change pusherInstall(const std::string& prepared, const std::string& pusherJad) {
  return {"push-install", prepared,
          [pusherJad](const std::string& root, const std::map<std::string, std::string>& fault) {
            return runVorn(root, {pusherJad, "Nowhere"}, fault).output;
          },
          {"Records Bystander 1.0"}, {"Records Bystander 1.0", "Records Pusher 1.0"}, "windows",
          [](const std::string& root, const std::vector<std::string>& listed, const std::string& point) {
            const bool installed = std::find(listed.begin(), listed.end(), "Records Pusher 1.0") != listed.end();
            const std::string list = fileText(appdb(root) + "/pushlist.txt");
            EXPECT_EQ(list.find("sms://:5177") != std::string::npos, installed) << point << "\n" << list;
          }};
}

Change recordsUpdate(const std::string& prepared) {
  return {"update", prepared,
          [](const std::string& root, const std::map<std::string, std::string>& fault) {
            return runVorn(root, {VORN_SUITES "/records_v2.jar", "Nowhere"}, fault).output;
          },
          {"Records Suite 1.0", "Records Bystander 1.0"}, {"Records Suite 2.0", "Records Bystander 1.0"}, "windows/appdb",
          nullptr};
}

Change recordsRemove(const std::string& prepared) {
  return {"remove", prepared, removeFirstSuite, {"Records Suite 1.0", "Records Bystander 1.0"}, {"Records Bystander 1.0"},
          "windows/appdb", nullptr};
}

std::string pusherJad(const std::string& folder) {
  return suiteJad(folder, "pusher", "Records Pusher", "Vorn Tests", "1.0", "Pusher",
                  "MIDlet-Jar-Size: <size>\nMIDlet-Push-1: sms://:5177, vorn.records.RecordsMidlet, *\n");
}

// A kill at every file operation of an install, update and remove, and a full disk from every
// write of each on.
TEST_F(SuiteDatabase, AnInstallKilledOrOutOfSpaceAnywhereLeavesTheOldOrTheNewDatabase) {
  const Change install = {"install", work_.file("alone"),
                          [](const std::string& root, const std::map<std::string, std::string>& fault) {
                            return runVorn(root, {VORN_SUITES "/records_v1.jar", "Nowhere"}, fault).output;
                          },
                          {"Records Bystander 1.0"}, {"Records Bystander 1.0", "Records Suite 1.0"}, "windows", nullptr};
  atEveryPoint(install, "kill");
  atEveryPoint(install, "full");
}

TEST_F(SuiteDatabase, AnUpdateKilledOrOutOfSpaceAnywhereLeavesTheOldOrTheNewDatabase) {
  const Change update = recordsUpdate(work_.file("both"));
  atEveryPoint(update, "kill");
  atEveryPoint(update, "full");
}

TEST_F(SuiteDatabase, ARemoveKilledOrOutOfSpaceAnywhereLeavesTheOldOrTheNewDatabase) {
  const Change remove = recordsRemove(work_.file("both"));
  atEveryPoint(remove, "kill");
  atEveryPoint(remove, "full");
}

// The push registry follows the database through a stop at any point: a suite with a static push
// registration (MIDlet-Push-1, an SMS port) has it in the registry's file exactly while it is
// installed, after an install or a remove killed at any file operation.
TEST_F(SuiteDatabase, PushRegistrationsFollowAnInstallOrARemoveKilledAnywhere) {
  const std::string jad = pusherJad(files_.path());
  const Change install = pusherInstall(work_.file("alone"), jad);
  atEveryPoint(install, "kill");

  // The pusher first (the launcher's first row, which removeFirstSuite removes), then the bystander.
  const std::string prepared = work_.file("pusher-first");
  ASSERT_EQ(runVorn(prepared, {jad, "Pusher"}).records, std::vector<std::string>{"records: 0 in 1.0"});
  ASSERT_EQ(runVorn(prepared, {bystanderJad_, "Bystander"}).records, std::vector<std::string>{"records: 0 in 1.0"});
  install.also(prepared, listedSuites(prepared), "installed");
  const Change remove = {"push-remove", prepared, removeFirstSuite,
                         {"Records Pusher 1.0", "Records Bystander 1.0"}, {"Records Bystander 1.0"}, "windows/appdb",
                         install.also};
  atEveryPoint(remove, "kill");
}

// A power cut at any point of an install, an update and a remove (power_cut_replay.h): the next
// start finds the old or the new database, settled, every suite's records as they were and the
// push registration there exactly while its suite is; once vorn has said the change is done, the
// new database.
TEST_F(SuiteDatabase, APowerCutAnywhereInAnInstallLeavesTheOldOrTheNewDatabase) {
  throughPowerCuts(pusherInstall(work_.file("alone"), pusherJad(files_.path())), "vorn: installed Records Pusher 1.0");
}

TEST_F(SuiteDatabase, APowerCutAnywhereInAnUpdateLeavesTheOldOrTheNewDatabase) {
  throughPowerCuts(recordsUpdate(work_.file("both")), "vorn: installed Records Suite 2.0");
}

TEST_F(SuiteDatabase, APowerCutAnywhereInARemoveLeavesTheOldOrTheNewDatabase) {
  throughPowerCuts(recordsRemove(work_.file("both")), "vorn: Removed Records Suite");
}

// A stop inside the list's settling left the committed list in selector.new and no selector.utf,
// on a device with a pre-install folder: each next start is the one asked for (not the pre-install
// launcher's), and an install then, cut anywhere, keeps the old list or the new one (the committed
// selector.new is settled, never deleted, before a new list is written).
TEST_F(SuiteDatabase, AListLeftUnsettledIsTheDatabaseAtTheNextStartAndThroughAPowerCut) {
  const std::string unsettled = work_.file("unsettled");
  copyTree(work_.file("alone"), unsettled);
  fs::rename(appdb(unsettled) + "/selector.utf", appdb(unsettled) + "/selector.new");
  fs::create_directories(unsettled + "/windows/JPreinstall");
  throughPowerCuts(pusherInstall(unsettled, pusherJad(files_.path())), "vorn: installed Records Pusher 1.0");
}

// A disk whose flushes fail (EIO) from any one on, or one alone: an install, an update and a remove
// whose commit could not be put on the disk are refused with the reason, the database as it was;
// one whose failures came after its commit is done.
TEST_F(SuiteDatabase, AChangeWhoseFlushesFailIsRefusedWithTheReasonAndChangesNothing) {
  for (const char* mode : {"eio", "flush"}) {
    whenFlushesFail(pusherInstall(work_.file("alone"), pusherJad(files_.path())), "vorn: installed Records Pusher 1.0",
                    "vorn: cannot install ", mode);
    whenFlushesFail(recordsUpdate(work_.file("both")), "vorn: installed Records Suite 2.0", "vorn: cannot install ",
                    mode);
    whenFlushesFail(recordsRemove(work_.file("both")), "vorn: Removed Records Suite",
                    "vorn: Cannot remove Records Suite: ", mode);
  }
}

// A disk whose renames and deletes fail, one at a time: an install, an update and a remove whose
// rename or delete failed before its commit are refused, the database as it was; one whose failure
// came after it is done (what it left is settled at the next start).
TEST_F(SuiteDatabase, AChangeWhoseRenameOrDeleteFailsIsRefusedOrDone) {
  whenFlushesFail(pusherInstall(work_.file("alone"), pusherJad(files_.path())), "vorn: installed Records Pusher 1.0",
                  "vorn: cannot install ", "names");
  whenFlushesFail(recordsUpdate(work_.file("both")), "vorn: installed Records Suite 2.0", "vorn: cannot install ",
                  "names");
  whenFlushesFail(recordsRemove(work_.file("both")), "vorn: Removed Records Suite", "vorn: Cannot remove Records Suite: ",
                  "names");
}

// CRC-32 as zlib computes it, of the bytes.
uint32_t crcOf(const std::string& s) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Four bytes that, appended to `prefix`, give the CRC-32 `wanted`: the CRC register after four
// more bytes x is a linear, invertible map of (register ^ x), solved here bit by bit.
std::string forgeCrc(const std::string& prefix, uint32_t wanted) {
  auto zeros = [](uint32_t reg) {
    for (int i = 0; i < 32; ++i) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    return reg;
  };
  // Columns of the map, then Gauss-Jordan on [map | identity].
  uint32_t rows[32] = {}, inverse[32] = {};
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t column = zeros(1u << bit);
    for (int r = 0; r < 32; ++r) rows[r] |= ((column >> r) & 1u) << bit;
  }
  for (int r = 0; r < 32; ++r) inverse[r] = 1u << r;
  for (int col = 0; col < 32; ++col) {
    int pivot = col;
    while (pivot < 32 && !((rows[pivot] >> col) & 1u)) ++pivot;
    std::swap(rows[col], rows[pivot]);
    std::swap(inverse[col], inverse[pivot]);
    for (int r = 0; r < 32; ++r) {
      if (r != col && ((rows[r] >> col) & 1u)) {
        rows[r] ^= rows[col];
        inverse[r] ^= inverse[col];
      }
    }
  }
  const uint32_t target = ~wanted;
  uint32_t solved = 0;  // the register before the zeros
  for (int r = 0; r < 32; ++r) solved |= static_cast<uint32_t>(__builtin_parity(inverse[r] & target)) << r;
  const uint32_t x = solved ^ ~crcOf(prefix);
  return std::string{static_cast<char>(x), static_cast<char>(x >> 8), static_cast<char>(x >> 16),
                     static_cast<char>(x >> 24)};
}

// The folder an earlier build named a suite's storage after: the vendor's and the name's first 32
// characters, letters and digits kept, others '-', and the CRC-32 of "vendor\nname".
std::string namedFolder(const std::string& vendor, const std::string& name) {
  auto readable = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < 32; ++i) out.push_back(std::isalnum(static_cast<unsigned char>(text[i])) ? text[i] : '-');
    return out;
  };
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crcOf(vendor + "\n" + name));
  return readable(vendor) + "_" + readable(name) + "_" + crc;
}

// A vendor takes a victim's name with its spaces as dots and past its 32nd character bytes solved
// for the CRC: the folder naming of earlier builds gives both one folder. Each installs in a folder
// of its own and counts its own records only; the victim is found as it was.
TEST_F(SuiteDatabase, IdentitiesThatTheOldFolderNamesMappedTogetherInstallSideBySide) {
  const std::string vendor = "Vorn Tests";
  const std::string victim = "Private Notes and Diary of the Owner";
  std::string taker;
  for (int variant = 0; variant < 100000 && taker.empty(); ++variant) {
    std::string prefix = victim.substr(0, 32);
    for (char& c : prefix) c = c == ' ' ? '.' : c;
    prefix += std::to_string(variant);
    const std::string tail = forgeCrc(vendor + "\n" + prefix, crcOf(vendor + "\n" + victim));
    bool printable = true;
    for (char c : tail) printable = printable && c > ' ' && c < 0x7f;
    if (printable) taker = prefix + tail;
  }
  ASSERT_FALSE(taker.empty());
  ASSERT_EQ(namedFolder(vendor, taker), namedFolder(vendor, victim)) << taker;

  const std::string root = work_.file("collision");
  const std::string victimJad = suiteJad(files_.path(), "victim", victim, vendor, "1.0", "Victim");
  const std::string takerJad = suiteJad(files_.path(), "taker", taker, vendor, "1.0", "Taker");
  EXPECT_EQ(runVorn(root, {victimJad, "Victim"}).records, std::vector<std::string>{"records: 0 in 1.0"});
  EXPECT_EQ(runVorn(root, {victimJad, "Victim"}).records, std::vector<std::string>{"records: 1 in 1.0"});
  const VornRun taking = runVorn(root, {takerJad, "Taker"});
  EXPECT_EQ(taking.records, std::vector<std::string>{"records: 0 in 1.0"}) << taking.output;
  EXPECT_EQ(testsupport::linesWith(taking.output, "vorn: installed "),
            std::vector<std::string>{"vorn: installed " + taker + " 1.0 of " + vendor});
  EXPECT_EQ(runVorn(root, {"Victim"}).records, std::vector<std::string>{"records: 2 in 1.0"});
  EXPECT_EQ(runVorn(root, {"Taker"}).records, std::vector<std::string>{"records: 1 in 1.0"});
  EXPECT_EQ(listedSuites(root), (std::vector<std::string>{victim + " 1.0", taker + " 1.0"}));
}

// Installs that are refused say why and change nothing: a name or vendor that is not UTF-8, a JAD
// without MIDlet-Jar-Size, a lower version of an installed suite (which -downgrade installs).
// The suite image goes to its file while the suite is translated, a piece at a time: a full disk
// at any write of an install whose image takes many of them (the big suite's, about 0.7 MB)
// refuses the install naming the disk, the image's writes among them, and leaves the database as
// it was.
TEST_F(SuiteDatabase, AFullDiskAtAnyWriteOfAnImageRefusesTheInstallAndChangesNothing) {
  const std::string jar = VORN_SUITES "/big_suite.jar";
  const std::vector<std::string> before = {"Records Suite 1.0", "Records Bystander 1.0"};
  const std::string counting = work_.file("image-count");
  copyTree(work_.file("both"), counting);
  runVorn(counting, {jar, "Nowhere"}, faultSettings(counting + "/windows", counting + ".counter", "full", 0));
  const int64_t points = countIn(counting + ".counter");
  ASSERT_EQ(listedSuites(counting),
            (std::vector<std::string>{"Records Suite 1.0", "Records Bystander 1.0", "Big Suite 1.0"}));
  int imageWrites = 0;
  for (int64_t n = 1; n <= points; ++n) {
    const std::string root = work_.file("image-full-" + std::to_string(n));
    copyTree(work_.file("both"), root);
    const VornRun r = runVorn(root, {jar, "Nowhere"}, faultSettings(root + "/windows", root + ".counter", "full", n));
    const std::string point = "a full disk at write " + std::to_string(n) + " of " + std::to_string(points);
    EXPECT_EQ(r.status, 4) << point << "\n" << r.output;
    const std::vector<std::string> refused = testsupport::linesWith(r.output, "vorn: cannot install " + jar + ": ");
    ASSERT_EQ(refused.size(), 1u) << point << "\n" << r.output;
    EXPECT_NE(refused[0].find("no space left on the device"), std::string::npos) << point << ": " << refused[0];
    if (refused[0].find("for the suite's image") != std::string::npos) ++imageWrites;
    EXPECT_EQ(listedSuites(root), before) << point;
    EXPECT_EQ(leftovers(root), std::vector<std::string>{}) << point;
    fs::remove_all(root);
  }
  // The image's pieces, each written and rewritten, its header, its compiled code and the header
  // again.
  EXPECT_GE(imageWrites, 6) << "the writes of the suite image among " << points;
}

TEST_F(SuiteDatabase, RefusedInstallsSayWhyAndChangeNothing) {
  const std::string both = work_.file("both");
  struct Case {
    const char* what;
    std::string jad;
    std::string reason;
  };
  const Case cases[] = {
      {"a name that is not UTF-8", suiteJad(files_.path(), "latin", "Caf\xe9", "Vorn Tests", "1.0", "Latin"),
       "MIDlet-Name is not UTF-8 text"},
      {"a vendor that is not UTF-8", suiteJad(files_.path(), "bytes", "Notes", "Vorn\xff\xfe", "1.0", "Bytes"),
       "MIDlet-Vendor is not UTF-8 text"},
      {"no MIDlet-Jar-Size", suiteJad(files_.path(), "sizeless", "Sizeless", "Vorn Tests", "1.0", "Sizeless", ""),
       "no MIDlet-Jar-Size attribute"},
      {"an older version", suiteJad(files_.path(), "older", "Records Bystander", "Vorn Tests", "0.9", "Bystander"),
       "version 0.9 is older than the installed 1.0 (-downgrade installs it all the same)"},
  };
  for (const Case& c : cases) {
    const VornRun r = runVorn(both, {c.jad});
    EXPECT_EQ(r.status, 4) << c.what << "\n" << r.output;
    const std::vector<std::string> refused = testsupport::linesWith(r.output, "vorn: cannot install ");
    ASSERT_EQ(refused.size(), 1u) << c.what << "\n" << r.output;
    EXPECT_NE(refused[0].find(c.jad), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find(c.reason), std::string::npos) << c.what << ": " << refused[0];
    EXPECT_EQ(listedSuites(both), (std::vector<std::string>{"Records Suite 1.0", "Records Bystander 1.0"})) << c.what;
    EXPECT_EQ(leftovers(both), std::vector<std::string>{}) << c.what;
  }
  // Asked for, the older version replaces the newer and keeps its records.
  const VornRun older = runVorn(both, {"-downgrade", cases[3].jad, "Bystander"});
  EXPECT_EQ(older.records, std::vector<std::string>{"records: 1 in 0.9"}) << older.output;
  EXPECT_EQ(listedSuites(both), (std::vector<std::string>{"Records Suite 1.0", "Records Bystander 0.9"}));
}

}  // namespace

namespace {

uint32_t wordAt(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void setWord(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A suite image whose header or table pointer was moved to the image's end (its checksum made
// again, as a careful hand would) is damaged: the next run of its MIDlet makes it again from the
// JAR and runs, the suite's records as they were. (Before the image is placed, nothing but the
// relocations was range-checked: these read past the image's end.)
TEST(SuiteImages, AnImageWhosePointersLeaveItIsMadeAgainFromTheJar) {
  testsupport::TempFolder work;
  const std::string installed = work.file("installed");
  ASSERT_EQ(runVorn(installed, {VORN_SUITES "/records_v1.jar", "Records"}).records,
            std::vector<std::string>{"records: 0 in 1.0"});
  const std::string image = "/windows/appdb/suite-1/suite.img";
  const std::string good = fileText(installed + image);
  ASSERT_GT(good.size(), 0x80u);
  const uint32_t size = wordAt(good, 0x18);
  const uint32_t classTable = wordAt(good, 0x30);
  // The first of the class table's buckets that holds rows.
  size_t bucket = classTable + 4;
  while (wordAt(good, bucket) == 0 && bucket < classTable + 4 + 4 * (1u << (wordAt(good, classTable) & 0xf))) bucket += 4;
  ASSERT_NE(wordAt(good, bucket), 0u);
  // The relocation that makes the class-table pointer (0x30) an address of the image.
  size_t classTableRelocation = size;
  while (classTableRelocation + 4 <= good.size() && wordAt(good, classTableRelocation) != 0x30) classTableRelocation += 4;
  ASSERT_LT(classTableRelocation, good.size());
  struct Case {
    const char* what;
    size_t field;  // the word moved
    uint32_t value;
  };
  const Case cases[] = {
      {"the class table at the image's end", 0x30, size},
      {"the class table's buckets past the end", 0x30, size - 4},
      // The header's first word, read as a bucket's row count, is far too many rows.
      {"a class-table bucket's rows past the end", bucket, 0},
      {"a name table's buckets past the end", 0x3c, size - 4},
      {"a name table unaligned", 0x38, size - 2},
      {"the code maps past the end", 0x48, size - 8},
      {"the intern table at the end", 0x4c, size},
      // The relocation names a spare header word (0) instead: the class table's pointer is a
      // plain number, which placing would take for an address.
      {"the class-table pointer not relocated", classTableRelocation, 0x7c},
  };
  for (const Case& c : cases) {
    const std::string root = work.file(c.what);
    copyTree(installed, root);
    std::string damaged = good;
    setWord(damaged, c.field, c.value);
    setWord(damaged, 0x0c,
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(damaged.data() + 0x10),
                                        static_cast<uInt>(damaged.size() - 0x10))));
    writeFile(root + image, damaged);
    const VornRun r = runVorn(root, {"Records"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(r.records, std::vector<std::string>{"records: 1 in 1.0"}) << c.what << "\n" << r.output;
    EXPECT_TRUE(fileText(root + image) != damaged) << c.what << ": the image was not made again";
  }
}

}  // namespace
