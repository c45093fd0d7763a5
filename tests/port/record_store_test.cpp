// Record stores as a MIDlet meets them, through the vorn program and its demo MIDlet
// com.vorn.demo.RecordStoreDemo: the store it makes is found again by a later run, a log damaged
// before its end is refused while one whose last change was cut short gives the store before that
// change, a store of the earlier two-copy format moves into a log, and runs killed at random
// moments of their writes (200 of them, in four cases) always leave the store at the last version
// they printed or the one after it.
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

// The files of a store under the device root with one of the suffixes (found whatever case the
// host gave their names): its logs (".rl0", ".rl1") or the copies of the earlier format.
std::vector<fs::path> filesOf(const std::string& root, const std::string& store,
                              const std::vector<std::string>& suffixes = {".rl0", ".rl1"}) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& suffix : suffixes) {
      if (name == store + suffix) files.push_back(it->path());
    }
  }
  return files;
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

void putBigEndian(std::string& b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

uint32_t crcOf(const std::string& b, size_t at, size_t count) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data()) + at, static_cast<uInt>(count)));
}

// Where the entries of a log begin (each: its body's length, the body's CRC-32, the body), as far
// as their lengths reach.
std::vector<size_t> entriesOf(const std::string& log) {
  std::vector<size_t> at;
  for (size_t p = 8; p + 8 <= log.size() && p + 8 + bigEndian(log, p) <= log.size(); p += 8 + bigEndian(log, p)) {
    at.push_back(p);
  }
  return at;
}

// Sets the CRC of the entry at `at` to match its body.
void resealEntry(std::string& log, size_t at) { putBigEndian(log, at + 4, crcOf(log, at + 8, bigEndian(log, at))); }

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

// The log of the first run: its snapshot, then adds of 1 to 4, the set of 2, the delete of 3 and
// the add of 5. A log that a stop cut during its last change is the store before that change (and
// bytes that can be no change after the last one are dropped); damage before the end, or a change
// that does not follow from the store before it, refuses the store whole (no record is shown).
TEST(RecordStoreDemo, ALogCutShortGivesTheStoreBeforeItsLastChangeAndDamageIsRefused) {
  const std::string refused = "refused: javax.microedition.rms.RecordStoreException: The record store is damaged";
  const std::vector<std::string> before = {
      "opened fruit, 3 records", "found 1 pear", "found 2 apricot", "found 4 banana",
      "version 6, next id 5, 3 records", "stores fruit",
  };
  const std::vector<std::string> whole = {
      "opened fruit, 4 records", "found 1 pear", "found 2 apricot", "found 4 banana", "found 5 cherry",
      "version 7, next id 6, 4 records", "stores fruit",
  };
  struct Case {
    const char* what;
    std::function<void(std::string&, const std::vector<size_t>&)> damage;
    std::vector<std::string> lines;
  };
  constexpr size_t kVersion = 8 + 5;  // a change's version within its entry
  const Case cases[] = {
      {"the last change cut short", [](std::string& b, auto&) { b.resize(b.size() - 3); }, before},
      {"the last change's length beyond the end", [](std::string& b, auto& e) { putBigEndian(b, e[7], 4000); }, before},
      {"the last change's bytes not written", [](std::string& b, auto& e) { b.replace(e[7] + 8, 4, 4, '\0'); }, before},
      {"zero bytes after the last change", [](std::string& b, auto&) { b += std::string(5000, '\0'); }, whole},
      {"less than an entry's head after the last change", [](std::string& b, auto&) { b += "xyz"; }, whole},
      {"the whole log a snapshot cut short", [](std::string& b, auto& e) { b.resize(e[1] - 5); }, kFirstRun},
      {"a byte of a change before the last flipped", [](std::string& b, auto& e) { b[e[5] + 20] ^= 0x20; }, {refused}},
      {"a byte of the snapshot flipped", [](std::string& b, auto& e) { b[e[0] + 12] ^= 1; }, {refused}},
      {"a stray entry head after the last change", [](std::string& b, auto&) { b += std::string("\0\0\0\2ab", 7) + "cdefgh"; }, {refused}},
      {"a change whose version does not follow",
       [](std::string& b, auto& e) { b[e[5] + kVersion + 3] += 1; resealEntry(b, e[5]); }, {refused}},
      {"a set of a record that is not there",
       [](std::string& b, auto& e) { b[e[5] + 8 + 4] = 9; resealEntry(b, e[5]); }, {refused}},
      {"an add of an ID given before",
       [](std::string& b, auto& e) { b[e[7] + 8 + 4] = 2; resealEntry(b, e[7]); }, {refused}},
  };
  testsupport::TempDeviceRoot made;
  ASSERT_EQ(runDemo(made.path()).lines, kFirstRun);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDeviceRoot root;
    fs::copy(made.path(), root.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::vector<fs::path> logs = filesOf(root.path(), "fruit");
    ASSERT_EQ(logs.size(), 1u);
    std::string bytes = readFile(logs[0]);
    const std::vector<size_t> entries = entriesOf(bytes);
    ASSERT_EQ(entries.size(), 8u);
    c.damage(bytes, entries);
    writeFile(logs[0], bytes);
    const DemoRun r = runDemo(root.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.lines, c.lines) << r.output;
  }
}

// Builds a store image of the earlier two-copy format: a header of 48 bytes (the commit word at 8,
// the CRC-32 of bytes 20 on at 16, the generation at 20), then each record's ID, size and bytes.
std::string twoCopyImage(uint32_t generation, uint32_t version, uint32_t nextId,
                         const std::vector<std::pair<uint32_t, std::string>>& records) {
  std::string b(48, '\0');
  b.replace(0, 4, "VRMS");
  putBigEndian(b, 4, 1);
  putBigEndian(b, 20, generation);
  putBigEndian(b, 24, version);
  putBigEndian(b, 36, nextId);
  putBigEndian(b, 40, static_cast<uint32_t>(records.size()));
  for (const auto& [id, data] : records) {
    std::string head(8, '\0');
    putBigEndian(head, 0, id);
    putBigEndian(head, 4, static_cast<uint32_t>(data.size()));
    b += head + data;
  }
  putBigEndian(b, 12, static_cast<uint32_t>(b.size()));
  putBigEndian(b, 16, crcOf(b, 20, b.size() - 20));
  b.replace(8, 4, "VRMC");
  return b;
}

// A store kept in the earlier format (two copies, the newer committed, the older of fewer records)
// opens with the newer copy's records, moves into a log and leaves the copies behind; a stop while
// moving (the log's snapshot cut short) finds the copies again. A damaged newer copy is refused.
TEST(RecordStoreDemo, StoresOfTheEarlierTwoCopyFormatMoveIntoALog) {
  testsupport::TempDeviceRoot made;
  ASSERT_EQ(runDemo(made.path()).lines, kFirstRun);
  const std::vector<std::string> found = {
      "opened fruit, 4 records", "found 1 pear", "found 2 apricot", "found 4 banana", "found 5 cherry",
      "version 7, next id 6, 4 records", "stores fruit",
  };
  const std::string newer = twoCopyImage(8, 7, 6, {{1, "pear"}, {2, "apricot"}, {4, "banana"}, {5, "cherry"}});
  const std::string older = twoCopyImage(7, 6, 5, {{1, "pear"}, {2, "apricot"}, {4, "banana"}});
  struct Case {
    const char* what;
    bool logCutShort;
    bool newerDamaged;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"two copies", false, false, found},
      {"a log cut short beside them", true, false, found},
      {"the newer copy damaged", false, true,
       {"refused: javax.microedition.rms.RecordStoreException: The record store is damaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDeviceRoot root;
    fs::copy(made.path(), root.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::vector<fs::path> logs = filesOf(root.path(), "fruit");
    ASSERT_EQ(logs.size(), 1u);
    const fs::path folder = logs[0].parent_path();
    if (c.logCutShort) {
      const std::string log = readFile(logs[0]);
      writeFile(logs[0], log.substr(0, entriesOf(log)[1] - 5));
    } else {
      fs::remove(logs[0]);
    }
    std::string newest = newer;
    if (c.newerDamaged) newest[newest.size() - 2] ^= 1;
    writeFile(folder / "fruit.rs0", older);
    writeFile(folder / "fruit.rs1", newest);
    DemoRun r = runDemo(root.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.lines, c.lines) << r.output;
    if (c.newerDamaged) continue;
    EXPECT_TRUE(filesOf(root.path(), "fruit", {".rs0", ".rs1"}).empty());
    EXPECT_EQ(filesOf(root.path(), "fruit").size(), 1u);
    r = runDemo(root.path());
    EXPECT_EQ(r.lines, found) << r.output;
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
  int twoLogs = 0;  // kills that fell inside a compaction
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
    if (filesOf(root.path(), "churn").size() == 2) ++twoLogs;
  }
  // The kills fell inside writes (stores changed past the last print were seen), and the log was
  // compacted (its snapshot's generation, at 17, moved on) while runs were killed.
  const std::vector<fs::path> logs = filesOf(root.path(), "churn");
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = readFile(logs[0]);
  ASSERT_GE(log.size(), 17u);
  RecordProperty("twoLogs", twoLogs);
  RecordProperty("newerThanPrinted", newerThanPrinted);
  RecordProperty("generation", static_cast<int>(bigEndian(log, 17)));
  EXPECT_GT(newerThanPrinted, 0);
  EXPECT_GT(bigEndian(log, 17), 2u);
}

INSTANTIATE_TEST_SUITE_P(Churn, RecordStoreKills, ::testing::Range(0, 4));

}  // namespace
