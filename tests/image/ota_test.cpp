// Installs over the air that fail, through vorn itself (`vorn http://host/suite.jad`) against a
// server on loopback that misbehaves on purpose: one that stalls, trickles, stops mid-JAR, answers
// 404 or is not there. Each install ends at its deadline (set small through vorn's -D settings)
// or at the failure, with status 4 and one line naming the URL and the real reason, and leaves the
// device as it was: the launcher lists what it listed before, and neither the pending-install
// folder nor the suite database keeps anything of it. A slow server that keeps sending completes;
// a download ended by a signal leaves nothing after the next start; a full disk is named as such,
// for a JAR of this machine and over the air. Every refusal, of a file or a URL, names what the
// user gave as typed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bounded_wait.h"
#include "tests/support/http_peer.h"
#include "tests/support/loopback_peer.h"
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

const std::string& jadText() {
  static const std::string text = fileText(VORN_SUITES "/test_suite.jad");
  return text;
}
const std::string& jarBytes() {
  static const std::string bytes = fileText(VORN_SUITES "/test_suite.jar");
  return bytes;
}

struct VornRun {
  int status = -1;
  std::string output;
};

VornRun runVorn(const std::string& root, const std::vector<std::string>& args,
                std::map<std::string, std::string> settings = {}) {
  settings["VORN_DEVICE_ROOT"] = root;
  testsupport::VornChild child(VORN_PROGRAM, args, settings);
  VornRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  return r;
}

// The lines of the output that hold the prefix, from it on.
std::vector<std::string> linesWith(const std::string& output, const std::string& prefix) {
  return testsupport::linesWith(output, prefix);
}

// The device as the next start shows it: vorn's line listing the installed MIDlets (asked for a
// MIDlet that no suite has), and the entries of the suite database and of the pending-install
// folder, path by path with their sizes.
struct DeviceState {
  std::string listed;
  std::set<std::string> database;
  std::set<std::string> pending;
};

std::set<std::string> entriesUnder(const std::string& folder) {
  std::set<std::string> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    std::string entry = fs::relative(it->path(), folder).string();
    if (it->is_regular_file()) entry += " " + std::to_string(it->file_size());
    entries.insert(entry);
  }
  return entries;
}

DeviceState deviceState(const std::string& root) {
  DeviceState s;
  const VornRun r = runVorn(root, {"NoSuchMidlet"});
  const std::vector<std::string> lines = linesWith(r.output, "vorn: no MIDlet ");
  s.listed = lines.size() == 1 ? lines[0] : "<" + r.output + ">";
  s.database = entriesUnder(root + "/windows/appdb");
  s.pending = entriesUnder(root + "/windows/PendingInstall");
  return s;
}

void expectSameDevice(const DeviceState& before, const DeviceState& after, const std::string& what) {
  EXPECT_EQ(after.listed, before.listed) << what;
  EXPECT_EQ(after.database, before.database) << what;
  EXPECT_EQ(after.pending, std::set<std::string>{}) << what << ": files of the install are left";
}

// A device with one suite installed (the other suite), for an install to fail on.
class OverTheAir : public ::testing::Test {
 protected:
  void SetUp() override {
    const VornRun installed = runVorn(root(), {VORN_SUITES "/other_suite.jar", "NoSuchMidlet"});
    ASSERT_EQ(linesWith(installed.output, "vorn: installed "),
              std::vector<std::string>{"vorn: installed Other Suite 1.0 of Vorn Tests"})
        << installed.output;
    before_ = deviceState(root());
    ASSERT_NE(before_.listed.find("Other (vorn.other.OtherMidlet)"), std::string::npos) << before_.listed;
  }

  std::string root() const { return root_.path(); }

  testsupport::TempFolder root_;
  DeviceState before_;
};

// The URLs of a server on loopback: the JAD, and the JAR its MIDlet-Jar-URL names beside it.
std::string jadUrl(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/games/test_suite.jad"; }
std::string jarUrl(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/games/test_suite.jar"; }

// How the server answers the JAR (after it has sent the JAD whole), piece by piece; `gap` waits
// the time between two pieces and is false once the test has ended (the writer stops then).
using JarWriter = std::function<void(const httppeer::Server::Send& send, const std::function<bool(int)>& gap)>;

std::string jarHead(bool withLength) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/java-archive\r\n" +
         (withLength ? "Content-Length: " + std::to_string(jarBytes().size()) + "\r\n" : std::string()) +
         "Connection: close\r\n\r\n";
}

// The JAR in pieces of `piece` bytes, `gapMs` apart.
JarWriter paced(size_t piece, int gapMs) {
  return [piece, gapMs](const httppeer::Server::Send& send, const std::function<bool(int)>& gap) {
    if (!send(jarHead(true))) return;
    for (size_t at = 0; at < jarBytes().size(); at += piece) {
      if (at > 0 && !gap(gapMs)) return;
      if (!send(jarBytes().substr(at, piece))) return;
    }
  };
}

// The first `bytes` of the JAR, and then the connection closes.
JarWriter cutShort(size_t bytes, bool withLength) {
  return [bytes, withLength](const httppeer::Server::Send& send, const std::function<bool(int)>&) {
    send(jarHead(withLength) + jarBytes().substr(0, bytes));
  };
}

// A server whose JAR answer the writer makes; `stallJad` has it accept the JAD's request and
// send nothing at all. Nothing it waits for outlasts the test.
class MisbehavingServer {
 public:
  explicit MisbehavingServer(JarWriter jar, bool stallJad = false)
      : server_([this, jar = std::move(jar), stallJad](const httppeer::Request& r, const httppeer::Server::Send& send) {
          auto gap = [this](int ms) { return !ended_.wait("the test's end", ms); };
          if (r.target == "/games/test_suite.jad") {
            if (stallJad) {
              gap(kRunMs);
              return;
            }
            send(httppeer::response(200, "OK", {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}}, jadText()));
          } else if (r.target == "/games/test_suite.jar") {
            jar(send, gap);
          } else {
            send(httppeer::response(404, "Not Found", {}, ""));
          }
        }) {}
  ~MisbehavingServer() { ended_.set(); }

  uint16_t port() const { return server_.port(); }

 private:
  testsupport::Signal ended_;  // before server_, which its writer uses until the server stops
  httppeer::Server server_;
};

struct FailingCase {
  const char* name;
  std::function<JarWriter()> jar;  // null: the JAR is not found (404)
  bool stallJad;
  // The settings of the deadlines (-D arguments).
  std::vector<std::string> settings;
  // The reason after "vorn: cannot install <JAD URL>: "; <jad> and <jar> stand for the URLs.
  std::string reason;
};

std::string withUrls(std::string text, uint16_t port) {
  for (const auto& [mark, url] : {std::pair<std::string, std::string>{"<jad>", jadUrl(port)}, {"<jar>", jarUrl(port)}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + url.size()))
      text.replace(at, mark.size(), url);
  }
  return text;
}

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class FailingDownload : public OverTheAir, public ::testing::WithParamInterface<FailingCase> {};

// Each install ends with status 4, the one line naming the URL and the reason, and nothing of it
// on the device. The stalls never end by themselves while the test runs, so an install that ends
// with "timed out" ended at its deadline.
TEST_P(FailingDownload, EndsWithItsReasonAndLeavesTheDeviceAsItWas) {
  const FailingCase& c = GetParam();
  JarWriter jar = c.jar ? c.jar() : JarWriter([](const httppeer::Server::Send& send, const std::function<bool(int)>&) {
    send(httppeer::response(404, "Not Found", {}, ""));
  });
  MisbehavingServer server(jar, c.stallJad);
  std::vector<std::string> args = c.settings;
  args.push_back(jadUrl(server.port()));
  args.push_back("Other");
  const VornRun r = runVorn(root(), args);
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + jadUrl(server.port()) + ": " + withUrls(c.reason, server.port())})
      << r.output;
  EXPECT_TRUE(linesWith(r.output, "vorn: installed ").empty()) << r.output;
  expectSameDevice(before_, deviceState(root()), c.name);
}

const std::string kJarSize = std::to_string(41332);

INSTANTIATE_TEST_SUITE_P(
    Ota, FailingDownload,
    ::testing::Values(
        // Accepts the JAD's request and sends nothing.
        FailingCase{"StalledServer", nullptr, true, {"-DAms.ota-read-timeout=1"}, "timed out: nothing came for 1 s"},
        // Sends the JAR's first 2,000 bytes, then a piece every 4 s: slower than the read deadline.
        FailingCase{"SlowerThanTheReadDeadline", [] { return paced(2000, 4000); }, false,
                    {"-DAms.ota-read-timeout=1"}, "<jar>: timed out: nothing came for 1 s"},
        // Closes the connection after 1,000 bytes of a body with a Content-Length, and of one
        // without, which the JAD's MIDlet-Jar-Size measures.
        FailingCase{"ClosesMidJar", [] { return cutShort(1000, true); }, false, {},
                    "<jar>: the server closed the connection after 1000 of " + kJarSize + " bytes"},
        FailingCase{"ClosesMidJarWithoutLength", [] { return cutShort(1000, false); }, false, {},
                    "<jar>: the server closed the connection after 1000 of " + kJarSize + " bytes"},
        FailingCase{"JarNotFound", nullptr, false, {}, "<jar>: not found (HTTP 404)"},
        // Announces a JAR of another size than the JAD's: refused before its body is read.
        FailingCase{"LengthIsNotTheJads",
                    [] {
                      return JarWriter([](const httppeer::Server::Send& send, const std::function<bool(int)>&) {
                        send(httppeer::response(200, "OK", {}, jarBytes() + std::string(10, '\0')));
                      });
                    },
                    false, {}, "<jar>: the server sends " + std::to_string(41342) + " bytes, the JAD's MIDlet-Jar-Size says " + kJarSize}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return std::string(info.param.name); });

// A server that keeps sending, 16 bytes every 50 ms, but far below the average the whole download
// needs: the install ends once the download has taken longer than it may for what came, and the
// line says what came in what time (figures that depend on the machine's pace, checked against
// each other).
TEST_F(OverTheAir, ATrickleEndsAtTheWholeDownloadsDeadline) {
  MisbehavingServer server(paced(16, 50));
  const VornRun r = runVorn(root(), {"-DAms.ota-read-timeout=5", "-DAms.ota-download-time=1",
                                     "-DAms.ota-download-rate=4096", jadUrl(server.port())});
  EXPECT_EQ(r.status, 4) << r.output;
  const std::vector<std::string> refused = linesWith(r.output, "vorn: cannot install ");
  ASSERT_EQ(refused.size(), 1u) << r.output;
  const std::string head =
      "vorn: cannot install " + jadUrl(server.port()) + ": " + jarUrl(server.port()) + ": timed out: the download was too slow: ";
  ASSERT_EQ(refused[0].rfind(head, 0), 0u) << refused[0];
  // "<n> bytes in <t> s (it may take 1 s and 1 s for every 4096 bytes)", the time past the
  // deadline that n bytes give: 1 s + n / 4096 s.
  long bytes = 0;
  double seconds = 0;
  char tail[128] = {};
  ASSERT_EQ(std::sscanf(refused[0].c_str() + head.size(), "%ld bytes in %lf s %127[^\n]", &bytes, &seconds, tail), 3)
      << refused[0];
  EXPECT_EQ(std::string(tail), "(it may take 1 s and 1 s for every 4096 bytes)");
  EXPECT_GT(bytes, 0);
  EXPECT_LT(bytes, static_cast<long>(jarBytes().size()));
  // In whole milliseconds, as the deadline is kept.
  EXPECT_GE(static_cast<long>(seconds * 1000 + 0.5), 1000 + bytes * 1000 / 4096);
  expectSameDevice(before_, deviceState(root()), "trickle");
}

// Nothing listens at the URL's port.
TEST_F(OverTheAir, ARefusedConnectionIsNamed) {
  const uint16_t port = peer::closedPort();
  const VornRun r = runVorn(root(), {jadUrl(port), "Other"});
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + jadUrl(port) + ": the connection to 127.0.0.1:" +
                                     std::to_string(port) + " was refused"})
      << r.output;
  expectSameDevice(before_, deviceState(root()), "refused");
}

// A listening socket on loopback whose accept queue is full: the host drops the SYN of every
// further connection (and the connecting side sends it again, for minutes), so a connect to its
// port is never made while it exists. Its backlog is 0 and one connection it never accepts fills
// the queue; the listener's TCP_INFO tells the queue's length (tcpi_unacked) and limit
// (tcpi_sacked).
class FullListener {
 public:
  FullListener() {
    listener_ = peer::listenLoopback(&port_, 0);
    if (listener_ < 0) return;
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (filler_ >= 0) ::connect(filler_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  ~FullListener() {
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  uint16_t port() const { return port_; }

  // Waits (bounded) until the queue holds more than its limit.
  ::testing::AssertionResult full() const {
    if (listener_ < 0 || filler_ < 0) return ::testing::AssertionFailure() << "no listener";
    return testsupport::waitUntil(
        [this] {
          tcp_info info{};
          socklen_t length = sizeof info;
          return ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
                 info.tcpi_unacked > info.tcpi_sacked;
        },
        "the listener's accept queue to fill");
  }

 private:
  uint16_t port_ = 0;
  int listener_ = -1;
  int filler_ = -1;
};

// A server whose connection is never made: the install ends at the connect deadline, with the
// deadline as the reason.
TEST_F(OverTheAir, AConnectionNeverMadeEndsAtTheConnectDeadline) {
  FullListener server;
  ASSERT_TRUE(server.full());
  const VornRun r = runVorn(root(), {"-DAms.ota-connect-timeout=2", jadUrl(server.port()), "Other"});
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + jadUrl(server.port()) + ": timed out: no connection within 2 s"})
      << r.output;
  expectSameDevice(before_, deviceState(root()), "connect deadline");
}

// A name service that never answers (a preloaded fault holds every lookup for good): looking the
// JAD's host up counts against the connect deadline, and the install ends at it.
TEST_F(OverTheAir, ALookupThatNeverEndsEndsAtTheConnectDeadline) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string url = "http://ota.example:8080/games/test_suite.jad";
  const VornRun r = runVorn(root(), {"-DAms.ota-connect-timeout=2", url, "Other"},
                            {{"LD_PRELOAD", VORN_FAULT_SHIM},
                             {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
                             {"VORN_FAULT_LOOKUP", "stall"}});
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + url + ": timed out: no connection within 2 s"})
      << r.output;
  expectSameDevice(before_, deviceState(root()), "lookup deadline");
}

// A server that sends the JAR in small pieces with pauses shorter than the read deadline, and
// faster than the whole download's average, is slow but moving: the install completes.
TEST_F(OverTheAir, ASlowServerThatKeepsSendingCompletes) {
  MisbehavingServer server(paced(2048, 100));
  const VornRun r = runVorn(root(), {"-DAms.ota-read-timeout=3", "-DAms.ota-download-time=2",
                                     "-DAms.ota-download-rate=1024", jadUrl(server.port()), "NoSuchMidlet"});
  EXPECT_EQ(linesWith(r.output, "vorn: installed "),
            std::vector<std::string>{"vorn: installed Test Suite 1.2.3 of Vorn Tests"})
      << r.output;
  EXPECT_TRUE(linesWith(r.output, "vorn: cannot install ").empty()) << r.output;
  const DeviceState after = deviceState(root());
  EXPECT_NE(after.listed.find("Second (vorn.suite.SecondMidlet)"), std::string::npos) << after.listed;
  EXPECT_EQ(after.pending, std::set<std::string>{});
}

// A download ended by a signal (SIGTERM as Ctrl-C ends vorn, or SIGKILL) while half the JAR has
// come: the next start leaves nothing of it.
TEST_F(OverTheAir, ADownloadEndedBySignalLeavesNothingAfterTheNextStart) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    const std::string half = jarBytes().substr(0, jarBytes().size() / 2);
    MisbehavingServer server([&half](const httppeer::Server::Send& send, const std::function<bool(int)>& gap) {
      if (send(jarHead(true) + half)) gap(kRunMs);
    });
    testsupport::VornChild child(VORN_PROGRAM, {jadUrl(server.port()), "Other"}, {{"VORN_DEVICE_ROOT", root()}});
    const std::string partial = root() + "/windows/PendingInstall/install.jar";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          std::error_code ec;
          return fs::file_size(partial, ec) == half.size();
        },
        "half the JAR in the pending-install folder", kRunMs))
        << child.output();
    child.signal(signal);
    EXPECT_EQ(child.finish(kRunMs), 128 + signal) << child.output();
    expectSameDevice(before_, deviceState(root()), strsignal(signal));
  }
}

// Runs the child in a folder of the test's own, so that the paths it is given are typed as a user
// types them.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// What vorn says of what it cannot install, one line each, naming the path or URL as the user
// typed it and the reason: files of this machine, a web page where a JAD or a JAR was expected (by
// its content type and first line), a file that is not there and a server that is not there. None
// of them changes the device.
TEST_F(OverTheAir, EveryRefusalNamesWhatTheUserGave) {
  const std::string page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head></html>\n";
  const std::string pageJad = "MIDlet-Name: Page\nMIDlet-Version: 1.0\nMIDlet-Vendor: Vorn Tests\n"
                              "MIDlet-1: Page, , vorn.Page\nMIDlet-Jar-URL: page.jar\nMIDlet-Jar-Size: " +
                              std::to_string(page.size()) + "\n";
  httppeer::Server server([&](const httppeer::Request& r) {
    const httppeer::Headers html = {{"Content-Type", "text/html"}};
    if (r.target == "/games/page.jad")
      return httppeer::response(200, "OK", {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}}, pageJad);
    if (r.target == "/games/login.jad" || r.target == "/games/page.jar") return httppeer::response(200, "OK", html, page);
    return httppeer::response(404, "Not Found", html, page);
  });
  const std::string site = "http://127.0.0.1:" + std::to_string(server.port()) + "/games/";
  const std::string closed = "http://127.0.0.1:" + std::to_string(peer::closedPort()) + "/game.jad";
  testsupport::TempFolder files;
  std::ofstream(files.file("notes.jar")) << "Shopping: milk, bread\n";
  fs::copy_file(VORN_SUITES "/bad/nomidlet.jar", files.file("nomidlet.jar"));
  fs::create_directories(files.file("game"));
  std::ofstream(files.file("game/nosize.jad")) << "MIDlet-Name: Test Suite\nMIDlet-Version: 1.2.3\n"
                                                  "MIDlet-Vendor: Vorn Tests\nMIDlet-Jar-URL: nosize.jar\n";
  fs::copy_file(VORN_SUITES "/test_suite.jar", files.file("game/nosize.jar"));
  std::ofstream(files.file("saved.jad")) << page;
  struct Case {
    std::string given;
    std::string line;
  };
  const Case cases[] = {
      {"notes.jar", "vorn: cannot install notes.jar: not a JAR (no ZIP archive)"},
      {"nomidlet.jar", "vorn: cannot install nomidlet.jar: no MIDlet-1 attribute"},
      {"game/nosize.jad",
       "vorn: cannot install game/nosize.jad: no MIDlet-Jar-Size attribute (the JAR's size in bytes)"},
      {"saved.jad", "vorn: cannot install saved.jad: a web page, not a JAD: \"<!DOCTYPE html>\""},
      {site + "login.jad",
       "vorn: cannot install " + site + "login.jad: a web page (text/html), not a JAD: \"<!DOCTYPE html>\""},
      {site + "page.jad", "vorn: cannot install " + site + "page.jad: " + site +
                              "page.jar: a web page (text/html), not a JAR: \"<!DOCTYPE html>\""},
      {"missing.jar", "vorn: cannot install missing.jar: no such file"},
      {closed, "vorn: cannot install " + closed + ": the connection to 127.0.0.1:" +
                   closed.substr(17, closed.find('/', 17) - 17) + " was refused"},
  };
  {
    InFolder in(files.path());
    for (const Case& c : cases) {
      const VornRun r = runVorn(root(), {c.given});
      EXPECT_EQ(r.status, 4) << c.given << "\n" << r.output;
      EXPECT_EQ(linesWith(r.output, "vorn: cannot install "), std::vector<std::string>{c.line}) << r.output;
    }
  }
  expectSameDevice(before_, deviceState(root()), "refusals");
}

// A full disk (a preloaded fault fails every write in the pending-install folder from the N-th on
// with ENOSPC) is named as the reason: for a JAR of this machine, and for a JAR over the air.
TEST_F(OverTheAir, AFullDiskIsNamedAsTheReason) {
  const std::string counter = root() + ".counter";
  auto fault = [&](int at) {
    std::ofstream(counter, std::ios::binary) << std::string(8, '\0');
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::map<std::string, std::string>{
        {"LD_PRELOAD", VORN_FAULT_SHIM},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
        {"VORN_FAULT_UNDER", root() + "/windows/PendingInstall"},
        {"VORN_FAULT_COUNTER", counter},
        {"VORN_FAULT_MODE", "full"},
        {"VORN_FAULT_AT", std::to_string(at)},
    };
  };
  const std::string jar = VORN_SUITES "/test_suite.jar";
  VornRun r = runVorn(root(), {jar, "Second"}, fault(1));
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + jar + ": no space left on the device for a copy of " + jar})
      << r.output;
  expectSameDevice(before_, deviceState(root()), "a JAR of this machine");

  // The JAD is the first file written, in one write; the JAR's first write fails.
  MisbehavingServer server(paced(8192, 0));
  r = runVorn(root(), {jadUrl(server.port()), "Second"}, fault(2));
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_EQ(linesWith(r.output, "vorn: cannot install "),
            std::vector<std::string>{"vorn: cannot install " + jadUrl(server.port()) + ": " + jarUrl(server.port()) +
                                     ": no space left on the device"})
      << r.output;
  expectSameDevice(before_, deviceState(root()), "a JAR over the air");
  std::remove(counter.c_str());
}

}  // namespace
