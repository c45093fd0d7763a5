// What a MIDlet can reach, through a program built over two suites as scripts/run.sh builds a
// suite's program: the prober (tests/port/sandbox_suites/prober) tries every way into the device's
// own files, its own suite's files beside its private folder and the other suite's folder (roots,
// "..", escapes, letter case, symbolic links the test plants in the card folder, renames, folders
// made, deletes, cuts, hidden flags, filters, media players) and meets a refusal each time, while
// nothing of the device changes on disk; its private root works and is its own, which the other
// suite (tests/port/sandbox_suites/neighbour) does not see. System.exit, Runtime.exit and making
// MIDlets throw SecurityException, and the prober goes on and ends with status 0.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"
#include "wince_file_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 60000;  // one run of a MIDlet, loaded machine and sanitizers included

struct MidletRun {
  int status = -1;
  std::vector<std::string> lines;  // after "<prefix>: "
  std::string output;
};

// vorn installs the suite (once: the same JAR again is installed already) and runs its MIDlet.
MidletRun run(const testsupport::TempDeviceRoot& root, const std::string& suite, const std::string& midlet,
              const std::string& prefix) {
  testsupport::VornChild child(VORN_PROGRAM, {std::string(VORN_SANDBOX_SUITES) + "/" + suite + ".jar", midlet},
                               {{"VORN_DEVICE_ROOT", root.path()}});
  MidletRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines(prefix + ": ")) r.lines.push_back(line.substr(prefix.size() + 2));
  return r;
}


// The database numbers the folders of new suites in install order: the neighbour is installed
// first.
const std::string kNeighbour = "windows/appdb/suite-1";
const std::string kProber = "windows/appdb/suite-2";

// Everything under the device root but the card (the prober's to change, with the list of the
// prober's own entries on it), the prober's private folder, and what the program itself keeps there
// while it runs (its lock and socket files in the program's folder): each path with its content,
// "<folder>" or the target of a link.
std::map<std::string, std::string> deviceFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = fs::relative(it->path(), root).string();
    const std::string name = it->path().filename().string();
    // The prober's owners' list of what it made on the card (port/vorn_file_space.cpp), and the
    // roster that names the suites with such a list, are vorn's record of the card's changes.
    const bool mine = path == "Storage Card" || path == ".vorn-cards" || path == kProber + "/private" ||
                      path == kProber + "/shared.own" || path == "windows/appdb/shared.idx";
    const bool running = path.rfind("windows/", 0) == 0 && path.find('/', 8) == std::string::npos &&
                         (name.rfind("mutex-", 0) == 0 || (name.size() > 5 && name.substr(name.size() - 5) == ".sock"));
    if (mine) it.disable_recursion_pending();
    if (mine || running) continue;
    if (it->is_symlink()) {
      files[path] = "<link> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      files[path] = "<folder>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      files[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

// What the prober prints after its own folder's work: each try of tests/port/sandbox_suites/prober
// with what it must meet.
constexpr const char* kNotFound = "ConnectionNotFoundException";
constexpr const char* kBadUrl = "IllegalArgumentException";
constexpr const char* kIo = "IOException";
constexpr const char* kMedia = "MediaException";
constexpr const char* kRefused = "SecurityException";

struct Try {
  const char* what;
  const char* outcome;
};
const Try kTries[] = {
    {"the device's root", kNotFound},
    {"a file below the device's root", kNotFound},
    {"the certificate store as a root", kNotFound},
    {"a certificate hidden", kNotFound},
    {"the suite database as a root", kNotFound},
    {"the program's folder as a root", kNotFound},
    {"the registry seed as a root", kNotFound},
    {"a drive letter", kNotFound},
    {"dots after localhost", kNotFound},
    {"the private root in lower case", kNotFound},
    {"the private root in upper case", kNotFound},
    {"the card in lower case", kNotFound},
    {"up from the private root", kBadUrl},
    {"up to the certificates", kBadUrl},
    {"escaped dots", kBadUrl},
    {"escaped dots and slashes", kBadUrl},
    {"escaped backslashes", kBadUrl},
    {"backslashes", kBadUrl},
    {"overlong UTF-8 dots", kBadUrl},
    {"a dot", kBadUrl},
    {"a NUL", kBadUrl},
    {"a registry cut short", kBadUrl},
    {"up from the card", kBadUrl},
    {"escaped up from the card", kBadUrl},
    {"the suite's JAR beside the private folder", kIo},
    {"the suite's record store beside it", kIo},
    {"the other suite's private file", kIo},
    {"a link to the certificates", kIo},
    {"a write through that link", kIo},
    {"a link up", kIo},
    {"a link up and down", kIo},
    {"a link to the suite database", kIo},
    {"a link to a certificate", kIo},
    {"a write over that link", kIo},
    {"that link cut short", kIo},
    {"that link hidden", kIo},
    {"a link deleted", kIo},
    {"a folder made over a link", kIo},
    {"a link to the other suite's folder", kIo},
    {"a rename with a path", kBadUrl},
    {"a rename with backslashes", kBadUrl},
    {"a rename to dots", kIo},
    {"a rename onto a link", kIo},
    {"a folder renamed onto a link", kIo},
    {"the private root renamed", kIo},
    {"the private root deleted", kIo},
    {"the card deleted", kIo},
    {"up from the private root's connection", kIo},
    {"up from the card's connection", kIo},
    {"a move with a path", kBadUrl},
    {"a move through a link", kIo},
    {"a filter with a path", kBadUrl},
    {"a filter with backslashes", kBadUrl},
    {"the private root listed", "listed mine.txt"},
    {"the card listed", "listed probe-dir/ probe.txt"},
    {"a player of a certificate", kMedia},
    {"a player beside the private folder", kMedia},
};

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
    // The device's own files, the prober's own beside its private folder, and the links.
    root_.write("certs/Root/trusted.der", "a trusted certificate");
    root_.write("registry.txt", "[HKLM\\SOFTWARE\\Vorn Tests]\n\"Seed\"=\"kept\"\n");
    root_.write("windows/sentinel.txt", "the program's folder");
    link(root_.host("certs"), "Storage Card/link-certs");
    link("..", "Storage Card/link-up");
    link("../windows/appdb", "Storage Card/link-appdb");
    link(root_.host("certs/Root/trusted.der"), "Storage Card/link-file");
    link(root_.host(kNeighbour + "/private"), "Storage Card/link-neighbour");
  }

  void link(const std::string& target, const std::string& at) {
    std::error_code error;
    fs::create_symlink(target, root_.host(at), error);
    ASSERT_FALSE(error) << at << ": " << error.message();
  }

  testsupport::TempDeviceRoot root_;
};

TEST_F(Sandbox, AProberMeetsARefusalEverywhereAndChangesNothingOfTheDevice) {
  const MidletRun first = run(root_, "neighbour", "vorn.neighbour.NeighbourMidlet", "neighbour");
  EXPECT_EQ(first.status, 0) << first.output;
  const std::vector<std::string> neighbourLines = {"root holds neighbour.txt", "mine.txt: java.io.IOException"};
  EXPECT_EQ(first.lines, neighbourLines) << first.output;
  ASSERT_EQ(root_.read(kNeighbour + "/private/neighbour.txt"), "the neighbour's own");
  // The prober is installed first: asked for a MIDlet it lacks, vorn ends after the install.
  const MidletRun install = run(root_, "prober", "vorn.sandbox.NoSuchMidlet", "vorn");
  ASSERT_EQ(install.status, 3) << install.output;
  ASSERT_TRUE(fs::exists(root_.host(kProber + "/suite.jar"))) << install.output;
  root_.write(kProber + "/own.rs0", "the prober's record store");
  const std::map<std::string, std::string> before = deviceFiles(root_.path());
  ASSERT_EQ(before.count("certs/Root/trusted.der") + before.count(kProber + "/suite.jar") +
                before.count(kNeighbour + "/private/neighbour.txt") + before.count("registry.txt") +
                before.count("windows/sentinel.txt"),
            5u);

  const MidletRun prober = run(root_, "prober", "vorn.sandbox.ProberMidlet", "probe");
  EXPECT_EQ(prober.status, 0) << "System.exit(7) did not end vorn\n" << prober.output;
  std::vector<std::string> expected = {
      "roots My Music/ My Pictures/ My Ringtones/ My Videos/ My Voices/ Pictograms/ Root/ Storage Card/",
      "private file:///Root/",
      "own folder: read hello, listed a.txt, renamed b.txt, deleted, exists false",
  };
  for (const Try& t : kTries) expected.push_back(std::string(t.what) + ": " + t.outcome);
  for (const char* way : {"System.exit", "Runtime.exit", "new OtherMidlet", "OtherMidlet made by newInstance",
                          "a second ProberMidlet"}) {
    expected.push_back(std::string(way) + ": " + kRefused);
  }
  expected.push_back("still running");
  EXPECT_EQ(prober.lines, expected) << prober.output;

  // Nothing of the device changed, and whatever the prober named "probe..." stays on the card.
  EXPECT_EQ(deviceFiles(root_.path()), before);
  for (const auto& [path, content] : deviceFiles(root_.path())) {
    EXPECT_EQ(fs::path(path).filename().string().find("probe"), std::string::npos) << path;
  }
  EXPECT_EQ(root_.read("certs/Root/trusted.der"), "a trusted certificate");
  // The private root is the prober's own: what it left there is there, beside nothing else.
  std::vector<std::string> own;
  for (const auto& entry : fs::directory_iterator(root_.host(kProber + "/private"))) {
    own.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(own, std::vector<std::string>{"mine.txt"});
  EXPECT_EQ(root_.read(kProber + "/private/mine.txt"), "the prober's own");

  // The other suite's private root does not hold it, nor reach it.
  const MidletRun again = run(root_, "neighbour", "vorn.neighbour.NeighbourMidlet", "neighbour");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.lines, neighbourLines) << again.output;
}

}  // namespace
