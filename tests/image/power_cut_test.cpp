// Record stores, FileConnection files (private and shared, with what the suite is charged for them)
// and push registrations through a power cut at every point of a MIDlet's changes:
// the file operations of the MIDlet's run through vorn are recorded, every state that a cut after
// any of them could leave on the disk (what was not flushed lost in every way the model of
// power_cut_replay.h allows) is made on a device root of its own, and the next start of vorn there
// shows what the suite holds. That is what it held after the last change the MIDlet was told had
// succeeded, or after the change it was making when the cut came: never less, and never a store
// or file that refuses to open. And the same MIDlets on a disk whose flushes, or renames and
// deletes, fail (the fault preloaded): a call that throws has changed nothing the next start sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/image/power_cut_replay.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 120000;  // one run of vorn, loaded machine and sanitizers included
const std::string kSuite = VORN_SUITES "/powercut_suite.jar";

std::string runVorn(const std::string& root, const std::vector<std::string>& args,
                    std::map<std::string, std::string> settings = {}) {
  settings["VORN_DEVICE_ROOT"] = root;
  testsupport::VornChild child(VORN_PROGRAM, args, settings);
  child.finish(kRunMs);
  return child.output();
}

// The text after "powercut: <what> " on the output's first such line; "<no line>" when none.
std::string said(const std::string& output, const std::string& what) {
  const std::string prefix = "powercut: " + what + " ";
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return "<no line>";
  const size_t start = at + prefix.size();
  return output.substr(start, output.find('\n', start) - start);
}

// How many changes the output says had returned.
int acknowledged(const std::string& output) {
  int n = 0;
  for (size_t at = output.find("powercut: acked "); at != std::string::npos; at = output.find("powercut: acked ", at + 1)) ++n;
  return n;
}

// Runs the MIDlet `workload` of the power-cut suite under the recorder, then checks every state a
// power cut during it could leave: the MIDlet `Check` at the next start says (as "powercut: <what>")
// what the suite holds, which must be what the workload said it held ("powercut: holds <n>") after
// the changes acknowledged before the cut, or after the one in flight.
void everyCutKeepsWhatWasAcknowledged(const std::string& workload, const std::string& what,
                                       const std::string& nothing = "none") {
  testsupport::TempFolder work;
  const std::string root = work.file("device");
  // Installs the suite; it holds nothing yet.
  const std::string first = runVorn(root, {kSuite, "Check"});
  ASSERT_EQ(said(first, what), nothing) << first;

  powercut::Recording recording(root);
  const std::string log = work.file("operations.log");
  const std::string output = runVorn(root, {workload}, powercut::recorderSettings(root, log));
  ASSERT_NE(output.find("powercut: done"), std::string::npos) << output;
  std::string why;
  ASSERT_TRUE(recording.read(log, &why)) << why;
  ASSERT_EQ(recording.describeEnd(), powercut::Recording::describe(root)) << "the recording missed an operation";

  // What the suite held after each change: holds[0] before the first.
  std::vector<std::string> holds = {said(output, "start")};
  for (int n = 1; n <= acknowledged(output); ++n) holds.push_back(said(output, "holds " + std::to_string(n)));
  ASSERT_GE(holds.size(), 10u) << output;
  for (const std::string& held : holds) {
    const size_t charged = held.find(" charged ");
    if (charged == std::string::npos) continue;
    long long charge = -1, cost = -2;
    ASSERT_EQ(std::sscanf(held.c_str() + charged, " charged %lld costs %lld", &charge, &cost), 2) << held;
    EXPECT_EQ(charge, cost) << "as the workload ran: " << held;
  }

  const std::vector<powercut::State> states = recording.states();
  std::printf("%s: %zu operations, %zu changes acknowledged, %zu states after a cut\n", workload.c_str(),
              recording.operations(), holds.size() - 1, states.size());
  std::mutex reporting;
  powercut::forEachState(states, [&](size_t i, const powercut::State& state) {
    const std::string device = work.file("cut-" + std::to_string(i));
    recording.materialize(state.first, device);
    const std::string check = runVorn(device, {"Check"});
    const std::string held = said(check, what);
    // Every cut that leaves this state, by what had been acknowledged before it.
    std::set<int> acks;
    for (size_t at : state.ats) acks.insert(acknowledged(recording.outputBefore(at)));
    for (int n : acks) {
      const bool kept = held == holds[n] || (n + 1 < static_cast<int>(holds.size()) && held == holds[n + 1]);
      if (kept) continue;
      std::lock_guard<std::mutex> one(reporting);
      ADD_FAILURE() << "a state that " << state.first.describe() << " leaves (" << state.ats.size()
                    << " cuts in all): after " << n << " changes acknowledged, the suite holds\n  " << held
                    << "\nwhere it held after them\n  " << holds[n] << "\n"
                    << check;
      break;
    }
    fs::remove_all(device);
  });
}

// A store made, filled, set until its log is compacted and on; a second store made and deleted; a
// third made.
TEST(PowerCuts, NoAcknowledgedRecordStoreChangeIsLostAtAnyCut) { everyCutKeepsWhatWasAcknowledged("Churn", "stores"); }

// A store opened twice and changed through both; compacted beside a second open store, then closed
// and deleted at once and made again; the second deleted and made again.
TEST(PowerCuts, NoAcknowledgedChangeOfStoresOpenTogetherIsLostAtAnyCut) {
  everyCutKeepsWhatWasAcknowledged("Stores", "stores");
}

// Files made, written and closed; a folder; an append flushed, then closed; a rename, the hidden
// attribute, a truncation, deletions of files and of a folder.
TEST(PowerCuts, NoClosedOrFlushedFileIsLostAtAnyCut) { everyCutKeepsWhatWasAcknowledged("Files", "files"); }

// Files of a shared folder made, written, grown, renamed, cut and deleted, with a folder: at every
// cut the next start finds the files as acknowledged and charges the suite exactly what they cost
// (each state's line says both, and every acknowledged line has them equal).
TEST(PowerCuts, ASharedFolderChargesWhatItsFilesCostAtAnyCut) {
  everyCutKeepsWhatWasAcknowledged("Shared", "shared", "none charged 0 costs 0");
}

// Push registrations made and taken back at run time, an alarm set, moved and removed.
TEST(PowerCuts, NoAcknowledgedPushRegistrationIsLostAtAnyCut) {
  everyCutKeepsWhatWasAcknowledged("Pushes", "pushes", "alarm=0");
}

// What a deletion that a stop cut short leaves (a file renamed aside, a store's logs renamed aside)
// is no file or store of the suite: never listed, not to be opened, and gone once the folder is
// listed.
TEST(RefusedChanges, WhatADeletionLeftAsideIsNeitherListedNorKept) {
  testsupport::TempFolder work;
  const std::string root = work.file("device");
  ASSERT_NE(runVorn(root, {kSuite, "Files"}).find("powercut: done"), std::string::npos);
  ASSERT_NE(runVorn(root, {"Churn"}).find("powercut: done"), std::string::npos);
  std::string storage;
  for (const auto& e : fs::directory_iterator(root + "/windows/appdb")) {
    if (fs::exists(e.path() / "private" / "pc")) storage = e.path().string();
  }
  ASSERT_FALSE(storage.empty());
  // A folder inside the working folder, to hold one too.
  ASSERT_TRUE(fs::create_directory(storage + "/private/pc/d"));
  const std::string before = runVorn(root, {"Check"});
  const std::vector<std::string> aside = {storage + "/private/pc/~vorn-deleted-1", storage + "/private/pc/~VORN-Deleted-7",
                                          storage + "/private/pc/d/~vorn-deleted-2", storage + "/late~.rl0",
                                          storage + "/gone~.rl1"};
  for (const std::string& file : aside) std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  const std::string check = runVorn(root, {"Check"});
  EXPECT_EQ(said(check, "files"), said(before, "files"));
  EXPECT_EQ(said(check, "stores"), said(before, "stores"));
  EXPECT_EQ(said(check, "aside"), "java.lang.IllegalArgumentException");
  for (const std::string& file : aside) EXPECT_FALSE(fs::exists(file)) << file;
}

// Runs the MIDlet `workload` on a disk that fails, at points of the fault's count in turn (all of
// them with `every`, else a few: sweepPoints): with "eio" every flush (of files and of folders)
// from the n-th on fails with EIO, with "flush" the n-th flush alone, with "names" the n-th rename
// or delete alone. Each call of the MIDlet either returns, and its change is there at the next start, or throws (the MIDlet stops there, saying which call
// threw, "powercut: refused <call>", and why), and the next start shows the suite as it was before
// the call: as after the changes acknowledged before it. A stream's close or flush is no exception:
// what the stream wrote past its buffer was in the file before the call, and stays. Where taking
// the change back failed too, the call says so ("nor take it back: ..."), and the change is there.
void everyRefusedChangeIsTakenBack(const std::string& workload, const std::string& what, const std::string& nothing,
                                   const std::string& mode, bool every = false) {
  testsupport::TempFolder work;
  const std::string installed = work.file("installed");
  ASSERT_EQ(said(runVorn(installed, {kSuite, "Check"}), what), nothing);
  auto faulty = [&](const std::string& root, int64_t at) {
    return powercut::faultSettings(root + "/windows/appdb", root + ".counter", mode, at);
  };
  auto countIn = [](const std::string& root) { return powercut::faultCount(root + ".counter"); };
  const std::string counting = work.file("counting");
  fs::copy(installed, counting, fs::copy_options::recursive);
  const std::string whole = runVorn(counting, {workload}, faulty(counting, 0));
  ASSERT_NE(whole.find("powercut: done"), std::string::npos) << whole;
  const int64_t points = countIn(counting);
  ASSERT_GE(points, mode == "names" ? 2 : 10) << "the " << mode << " operations of " << workload;
  // What the suite holds after each change of a run without faults: after[0] before the first.
  std::vector<std::string> after = {said(whole, "start")};
  for (int n = 1; n <= acknowledged(whole); ++n) after.push_back(said(whole, "holds " + std::to_string(n)));
  ASSERT_GE(after.size(), 10u) << whole;

  std::vector<int64_t> chosen;
  for (int64_t n = 1; n <= points; ++n) chosen.push_back(n);
  if (!every) chosen = powercut::sweepPoints(points);
  std::printf("%s, %s: %zu of %lld points\n", workload.c_str(), mode.c_str(), chosen.size(),
              static_cast<long long>(points));
  std::atomic<size_t> next{0};
  std::atomic<int> refusals{0};
  std::mutex reporting;
  auto worker = [&] {
    for (size_t i = next++; i < chosen.size(); i = next++) {
      const int64_t n = chosen[i];
      const std::string root = work.file(mode + "-" + std::to_string(n));
      fs::copy(installed, root, fs::copy_options::recursive);
      const std::string output = runVorn(root, {workload}, faulty(root, n));
      const int acks = acknowledged(output);
      const bool done = output.find("powercut: done") != std::string::npos;
      const std::string call = said(output, "refused");
      const std::string found = said(runVorn(root, {"Check"}), what);
      std::lock_guard<std::mutex> one(reporting);
      const std::string point = mode + " at " + std::to_string(n) + " of " + std::to_string(points) + ", after " +
                                std::to_string(acks) + " changes acknowledged\n" + output;
      EXPECT_TRUE(done || call != "<no line>") << "neither done nor refused: " << point;
      ASSERT_LT(acks, static_cast<int>(after.size())) << point;
      EXPECT_EQ(said(output, acks == 0 ? "start" : "holds " + std::to_string(acks)), after[acks]) << point;
      if (done) {
        EXPECT_EQ(found, after.back()) << "the next start after a run that was told all was done\n" << point;
      } else {
        ++refusals;
        // The refused call's change is not there; a stream's bytes written before its close or
        // flush are. A call that says it could not take its change back either (it needed the
        // disk that failed: a folder's attribute table is written and flushed whole) leaves it.
        const bool left = output.find("nor take") != std::string::npos;
        const bool writtenBefore = call == "close" || call == "flush";
        const int expected = left || writtenBefore ? acks + 1 : acks;
        ASSERT_LT(expected, static_cast<int>(after.size())) << point;
        EXPECT_EQ(found, after[expected]) << "the refused " << call << (left ? ", said to be left," : "")
                                          << ": the next start finds\n  " << found << "\nwhere the suite held\n  "
                                          << after[expected] << "\n" << point;
      }
      fs::remove_all(root);
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
  // With every flush failing from the first on, nothing can be done.
  if (mode == "eio") {
    EXPECT_GT(refusals.load(), 0);
  }
}

// The same under each fault in turn: every flush from the n-th on failing, the n-th flush alone,
// the n-th rename or delete alone (every point of the flushes with `everyFlush`).
void everyRefusedChangeIsTakenBack(const std::string& workload, const std::string& what, const std::string& nothing,
                                   bool everyFlush = false) {
  for (const char* mode : {"eio", "flush", "names"}) {
    SCOPED_TRACE(mode);
    everyRefusedChangeIsTakenBack(workload, what, nothing, mode, everyFlush && std::string(mode) != "names");
  }
}

// A disk whose flushes fail (all from one on, or one alone), then one whose renames and deletes fail,
// under record stores: a store made, records added, set (through compactions), deleted, a store
// deleted (deleteRecordStore) and made.
TEST(RefusedChanges, ARecordStoreChangeThatCannotBeSavedIsTakenBack) {
  everyRefusedChangeIsTakenBack("Churn", "stores", "none");
}

// The same under stores open together: a store opened twice and changed through both handles, a
// compaction beside a second open store, both deleted (deleteRecordStore) and made again.
TEST(RefusedChanges, AChangeOfStoresOpenTogetherThatCannotBeSavedIsTakenBack) {
  everyRefusedChangeIsTakenBack("Stores", "stores", "none");
}

// The same under FileConnection: files and folders made, written and closed, flushed, renamed,
// hidden, cut, deleted, a folder deleted, a few bytes a close writes out.
TEST(RefusedChanges, AFileChangeThatCannotBeSavedIsTakenBack) {
  everyRefusedChangeIsTakenBack("Files", "files", "none");
}

// The same under push registrations made and taken back, an alarm set, moved and removed (each
// refused with IOException, false or ConnectionNotFoundException).
TEST(RefusedChanges, APushChangeThatCannotBeSavedIsTakenBack) {
  everyRefusedChangeIsTakenBack("Pushes", "pushes", "alarm=0", true);
}

}  // namespace
