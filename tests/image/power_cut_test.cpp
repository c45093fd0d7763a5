// Record stores, FileConnection files (private and shared, with what the suite is charged for them)
// and push registrations through a power cut at every point of a MIDlet's changes:
// the file operations of the MIDlet's run through vorn are recorded, every state that a cut after
// any of them could leave on the disk (what was not flushed lost in every way the model of
// power_cut_replay.h allows) is made on a device root of its own, and the next start of vorn there
// shows what the suite holds. That is what it held after the last change the MIDlet was told had
// succeeded, or after the change it was making when the cut came: never less, and never a store
// or file that refuses to open.
#include <gtest/gtest.h>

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

// Files made, written and closed; a folder; an append flushed, then closed; a rename, the hidden
// attribute, a truncation, deletions.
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

// A disk whose flushes fail from the n-th on, for every n of the push workload's: a registration,
// removal or alarm whose save fails is refused (the MIDlet hears IOException, false or
// ConnectionNotFoundException), and the next start finds what the MIDlet was told it had: the
// registrations after the last change that returned, never less. (The refused change itself may be
// found too when only the last flush failed, the one that puts the new list's name on the disk:
// the list was replaced, and whether that lasts a power cut is what cannot be known.)
TEST(PowerCuts, APushChangeThatCannotBeSavedIsRefusedAndNotKept) {
  testsupport::TempFolder work;
  const std::string installed = work.file("installed");
  ASSERT_EQ(said(runVorn(installed, {kSuite, "Check"}), "pushes"), "alarm=0");
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto faulty = [&](const std::string& root, int64_t at) {
    const std::string counter = root + ".counter";
    std::ofstream(counter, std::ios::binary) << std::string(8, '\0');
    std::map<std::string, std::string> s = {
        {"LD_PRELOAD", VORN_FAULT_SHIM},
        // The fault comes before the sanitizer's runtime in the list of libraries.
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
        {"VORN_FAULT_UNDER", root + "/windows/appdb"},
        {"VORN_FAULT_COUNTER", counter},
        {"VORN_FAULT_MODE", "eio"},
    };
    if (at > 0) s["VORN_FAULT_AT"] = std::to_string(at);
    return s;
  };
  auto flushesIn = [](const std::string& root) {
    std::ifstream in(root + ".counter", std::ios::binary);
    int64_t n = 0;
    in.read(reinterpret_cast<char*>(&n), sizeof n);
    return n;
  };
  const std::string counting = work.file("counting");
  fs::copy(installed, counting, fs::copy_options::recursive);
  const std::string whole = runVorn(counting, {"Pushes"}, faulty(counting, 0));
  ASSERT_NE(whole.find("powercut: done"), std::string::npos) << whole;
  const int64_t flushes = flushesIn(counting);
  ASSERT_GE(flushes, 10) << "a flush or more for each of the ten changes";
  // What the suite has after each change of a run without faults: after[0] before the first.
  std::vector<std::string> after = {said(whole, "start")};
  for (int n = 1; n <= acknowledged(whole); ++n) after.push_back(said(whole, "holds " + std::to_string(n)));
  ASSERT_EQ(after.size(), 11u) << whole;

  std::atomic<int64_t> next{1};
  std::mutex reporting;
  auto worker = [&] {
    for (int64_t n = next++; n <= flushes; n = next++) {
      const std::string root = work.file("eio-" + std::to_string(n));
      fs::copy(installed, root, fs::copy_options::recursive);
      const std::string output = runVorn(root, {"Pushes"}, faulty(root, n));
      const int acks = acknowledged(output);
      const bool refused = output.find("powercut: done") == std::string::npos;
      const std::string found = said(runVorn(root, {"Check"}), "pushes");
      std::lock_guard<std::mutex> one(reporting);
      const std::string point = "flushes failing from " + std::to_string(n) + " of " + std::to_string(flushes) +
                                ", after " + std::to_string(acks) + " changes acknowledged\n" + output;
      // Refused: the run stops at the first change that could not be saved, saying why.
      if (refused) {
        EXPECT_NE(output.find("powercut: java"), std::string::npos) << point;
      }
      if (output.find("powercut: start") == std::string::npos || acks >= static_cast<int>(after.size())) continue;
      EXPECT_EQ(said(output, acks == 0 ? "start" : "holds " + std::to_string(acks)), after[acks]) << point;
      const bool asTold = found == after[acks];
      const bool withTheRefused = refused && acks + 1 < static_cast<int>(after.size()) && found == after[acks + 1];
      EXPECT_TRUE(asTold || withTheRefused) << "the next start finds\n  " << found << "\n" << point;
      fs::remove_all(root);
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
}

}  // namespace
