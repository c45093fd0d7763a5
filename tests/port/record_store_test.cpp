// Record stores as a MIDlet meets them, through the vorn program and its demo MIDlet
// com.vorn.demo.RecordStoreDemo: the store it makes is found again by a later run, a copy that
// fails its checks is refused while a torn one gives way to the older copy, and runs killed at
// random moments of their writes (200 of them, in four cases) always leave the store at the last
// version they printed or the one after it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDemo = "com.vorn.demo.RecordStoreDemo";
constexpr int kRunMs = 60000;  // a whole run of the demo, loaded machine and sanitizers included

// A run of the demo over a device root: the exit status and the demo's lines.
struct DemoRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
};

DemoRun runDemo(const std::string& root, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{kDemo};
  args.insert(args.end(), extra.begin(), extra.end());
  testsupport::VornChild child(VORN_PROGRAM, args, {{"VORN_DEVICE_ROOT", root}});
  DemoRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines("rms: ")) r.lines.push_back(line.substr(5));
  return r;
}

// The copies of a store under the device root (found whatever case the host gave their names).
std::vector<fs::path> copiesOf(const std::string& root, const std::string& store) {
  std::vector<fs::path> copies;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == store + ".rs0" || name == store + ".rs1") copies.push_back(it->path());
  }
  return copies;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t bigEndian(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// The copy of the higher generation (the header's word at 20).
fs::path newestCopy(const std::string& root, const std::string& store) {
  fs::path newest;
  uint32_t best = 0;
  for (const fs::path& p : copiesOf(root, store)) {
    const std::string b = readFile(p);
    if (b.size() >= 24 && (newest.empty() || bigEndian(b, 20) > best)) {
      best = bigEndian(b, 20);
      newest = p;
    }
  }
  return newest;
}

const std::vector<std::string> kFirstRun = {
    "opened fruit, 0 records",
    "heard added 1", "added 1 pear", "heard added 2", "added 2 apple",
    "heard added 3", "added 3 fig", "heard added 4", "added 4 banana",
    "heard changed 2", "set 2 apricot", "heard deleted 3", "deleted 3",
    "sorted apricot banana pear",
    "five letters or more apricot banana",
    "heard added 5", "kept updated apricot banana cherry pear",
    "backwards pear cherry banana apricot",
    "version 7, next id 6, 4 records",
    "stores fruit",
};

// Adds, changes and deletes, enumerations sorted, filtered and kept updated, and the listener; a
// second run of the program finds the records as the first left them.
TEST(RecordStoreDemo, RecordsSurviveARestartOfTheProgram) {
  testsupport::TempDeviceRoot root;
  const DemoRun first = runDemo(root.path());
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.lines, kFirstRun) << first.output;
  const DemoRun second = runDemo(root.path());
  EXPECT_EQ(second.status, 0) << second.output;
  const std::vector<std::string> found = {
      "opened fruit, 4 records", "found 1 pear", "found 2 apricot", "found 4 banana", "found 5 cherry",
      "version 7, next id 6, 4 records", "stores fruit",
  };
  EXPECT_EQ(second.lines, found) << second.output;
}

// A committed copy that does not pass its checks is refused whole (no record of it is shown); a
// copy whose write never finished is no store at all, and the older copy is the store.
TEST(RecordStoreDemo, DamagedCopiesAreRefusedAndTornOnesGiveWayToTheOlder) {
  const std::string refused = "refused: javax.microedition.rms.RecordStoreException: The record store is damaged";
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool checksumMadeToMatch;  // the damage is then found by the image's own checks
    std::vector<std::string> lines;
  };
  const std::vector<std::string> older = {
      "opened fruit, 3 records", "found 1 pear", "found 2 apricot", "found 4 banana",
      "version 6, next id 5, 3 records", "stores fruit",
  };
  // The newest copy ends with the record 5 "cherry": its ID at end - 14, its size at end - 10.
  const Case cases[] = {
      {"a record's byte flipped", [](std::string& b) { b.back() ^= 0x20; }, false, {refused}},
      {"the end cut off", [](std::string& b) { b.resize(b.size() - 3); }, false, {refused}},
      {"bytes added", [](std::string& b) { b += "xyz"; }, false, {refused}},
      {"a header byte changed", [](std::string& b) { b[30] ^= 1; }, false, {refused}},
      {"a record longer than the image", [](std::string& b) { b[b.size() - 7] += 1; }, true, {refused}},
      {"one record more than the image holds", [](std::string& b) { b[43] += 1; }, true, {refused}},
      {"an ID at or past the next ID", [](std::string& b) { b[b.size() - 11] = 6; }, true, {refused}},
      {"the auth mode 2", [](std::string& b) { b[44] = 2; }, true, {refused}},
      {"not committed", [](std::string& b) { b[8] = b[9] = b[10] = b[11] = 0; }, false, older},
      {"cut short before its commit word", [](std::string& b) { b.resize(6); }, false, older},
  };
  testsupport::TempDeviceRoot made;
  ASSERT_EQ(runDemo(made.path()).lines, kFirstRun);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDeviceRoot root;
    fs::copy(made.path(), root.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path copy = newestCopy(root.path(), "fruit");
    ASSERT_FALSE(copy.empty());
    std::string bytes = readFile(copy);
    c.damage(bytes);
    if (c.checksumMadeToMatch) {
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()) + 20, static_cast<uInt>(bytes.size() - 20));
      for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    writeFile(copy, bytes);
    const DemoRun r = runDemo(root.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.lines, c.lines) << r.output;
  }
}

// Runs of the churn, each killed (SIGKILL) at a random moment after it began to write: every next
// run finds the store intact at the last version the killed run printed or the one after it. Four
// cases of 50 kills each, every case on a device root of its own with a random sequence of its own.
class RecordStoreKills : public ::testing::TestWithParam<int> {};

TEST_P(RecordStoreKills, RunsKilledWhileWritingLeaveTheOldStoreOrTheNew) {
  constexpr int kKills = 50;
  testsupport::TempDeviceRoot root;
  std::mt19937 random(20240 + GetParam());
  std::uniform_int_distribution<int> delayMs(0, 60);
  int printed = 0;  // the last version a run printed
  int newerThanPrinted = 0;
  int tornCopies = 0;
  for (int kill = 0; kill <= kKills; ++kill) {
    testsupport::VornChild child(VORN_PROGRAM, {kDemo, "-Dvorn.rmsdemo.churn=1000000"},
                                 {{"VORN_DEVICE_ROOT", root.path()}});
    std::string why;
    ASSERT_TRUE(child.waitFor("rms: churn at ", kRunMs, "check of the store", &why) &&
                child.waitFor("\n", kRunMs, "version of the store", &why))
        << why;
    const std::vector<std::string> at = child.lines("rms: churn at ");
    const int found = std::stoi(at.back().substr(14));
    ASSERT_TRUE(child.lines("rms: churn broken").empty() && (found == printed || found == printed + 1))
        << "run " << kill << " found version " << found << " after " << printed << " was printed:\n" << child.output();
    if (found == printed + 1) ++newerThanPrinted;
    if (kill == kKills) break;
    // Let it write for a while: a first write, then a random moment.
    ASSERT_TRUE(child.waitFor("rms: churn wrote ", kRunMs, "first write", &why)) << why;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    child.kill();
    const std::vector<std::string> wrote = child.lines("rms: churn wrote ");
    printed = std::stoi(wrote.back().substr(17));
    for (const fs::path& p : copiesOf(root.path(), "churn")) {
      const std::string b = readFile(p);
      if (b.size() < 12 || bigEndian(b, 8) == 0) ++tornCopies;
    }
  }
  // The kills fell inside writes: copies caught half written, and stores committed past the last
  // print, were both seen.
  RecordProperty("torn", tornCopies);
  RecordProperty("newerThanPrinted", newerThanPrinted);
  EXPECT_GT(tornCopies, 0);
  EXPECT_GT(newerThanPrinted, 0);
}

INSTANTIATE_TEST_SUITE_P(Churn, RecordStoreKills, ::testing::Range(0, 4));

}  // namespace
