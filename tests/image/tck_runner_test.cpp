// The runner of compatibility test suites as a test harness meets it: `vorn -tck URL` fetches the
// suite a server on loopback hands out at one URL (a JAR, a JAD and its JAR, a JAR whose MIDlet
// fails, and suites meant to be refused), installs it, runs its MIDlet to its end, removes it and
// asks again, until the server has nothing more (404, 204 or an empty body); each suite's outcome
// is a line, nothing pauses, and nothing is left installed. A JAR is known by its bytes and a JAD
// by its text, whatever the server calls them. `-tck1` runs one suite; a server that gives no
// answer ends the run, a failure when it never answered, and so does one that hands out the same
// refused suite twice in a row, as a plain static file server does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_peer.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_child.h"
#include "tests/support/vorn_program.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string suiteJar(const char* name) { return readFile(std::string(VORN_API_SUITES "/tck_") + name + ".jar"); }

const httppeer::Headers kJarType = {{"Content-Type", "application/java-archive"}};
const httppeer::Headers kJadType = {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}};

std::string ok(const httppeer::Headers& type, const std::string& body) {
  return httppeer::response(200, "OK", type, body);
}

// The JAD of the second suite, whose JAR the server serves beside it; `size` is its MIDlet-Jar-Size
// line ("" for none).
std::string secondJad(const std::string& size) {
  return "MIDlet-Name: Tck Second\nMIDlet-Version: 1.0\nMIDlet-Vendor: Vorn Tests\n"
         "MIDlet-1: Tck Second, , vorn.tck.TckProbe\nMIDlet-Jar-URL: second.jar\n" + size;
}

// A test server: the n-th request for /next gets the n-th answer, then `end` (404 unless told);
// the JAD's JAR is served beside it.
class TestServer {
 public:
  explicit TestServer(std::vector<std::string> answers, std::string end = httppeer::response(404, "Not Found", {}, ""))
      : answers_(std::move(answers)),
        end_(std::move(end)),
        second_(suiteJar("second")),
        server_([this](const httppeer::Request& r) { return answer(r); }) {}

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()) + "/next"; }
  int nextRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return nexts_;
  }

 private:
  std::string answer(const httppeer::Request& r) {
    if (r.target == "/second.jar") return ok(kJarType, second_);
    if (r.target != "/next") return httppeer::response(404, "Not Found", {}, "");
    size_t n;
    {
      std::lock_guard<std::mutex> hold(lock_);
      n = static_cast<size_t>(nexts_++);
    }
    return n < answers_.size() ? answers_[n] : end_;
  }

  const std::vector<std::string> answers_;
  const std::string end_, second_;
  mutable std::mutex lock_;
  int nexts_ = 0;
  httppeer::Server server_;
};

// The three suites that run: a JAR, a JAD and its JAR, and a JAR whose MIDlet fails.
std::vector<std::string> threeSuites() {
  return {ok(kJarType, suiteJar("first")),
          ok(kJadType, secondJad("MIDlet-Jar-Size: " + std::to_string(suiteJar("second").size()) + "\n")),
          ok(kJarType, suiteJar("third"))};
}

// The suites left in the device's suite database: its folders.
std::vector<std::string> installedSuites(const testsupport::TempDeviceRoot& root) {
  std::vector<std::string> folders;
  for (const char* base : {"Windows/appdb", "windows/appdb"}) {
    const fs::path db = root.host(base);
    if (!fs::is_directory(db)) continue;
    for (const auto& entry : fs::directory_iterator(db)) {
      if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    }
  }
  return folders;
}

TEST(TckRunner, RunsEverySuiteTheServerHandsOutUntilItHasNoMore) {
  testsupport::TempDeviceRoot root;
  TestServer server(threeSuites());
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", server.url()}, &output);
  const std::vector<std::string> results = testsupport::linesWith(output, "vorn: test runner: ");
  const std::vector<std::string> expected = {
      "vorn: test runner: Tck First 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: Tck Second 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: Tck Third 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: " + server.url() + " has no more suites",
  };
  EXPECT_EQ(results, expected) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(server.nextRequests(), 4);
  const std::vector<std::string> tests = testsupport::linesWith(output, "tck: ");
  ASSERT_EQ(tests.size(), 3u) << output;
  const char* names[] = {"Tck First", "Tck Second", "Tck Third"};
  for (size_t i = 0; i < tests.size(); ++i) {
    EXPECT_EQ(tests[i].rfind(std::string("tck: ") + names[i] + " canvas height ", 0), 0u) << tests[i];
  }
  // The third test's failure is its own: printed, and the run goes on.
  EXPECT_NE(output.find("IllegalStateException: the test failed"), std::string::npos) << output;
  EXPECT_EQ(output.find("tck: paused"), std::string::npos) << output;
  EXPECT_TRUE(installedSuites(root).empty()) << output;
}

// A harness hands out suites meant to be refused among those that run: each refusal is a line with
// the reason, the runner asks for the next, the good suites run, and the run ends as any run does,
// with status 0. What is neither a JAR nor a JAD is read no further than a JAD may weigh (64 KB).
TEST(TckRunner, ASuiteItCannotInstallIsReportedAndTheRunGoesOn) {
  testsupport::TempDeviceRoot root;
  const std::string first = suiteJar("first");
  const std::vector<std::string> good = threeSuites();
  TestServer server({ok(kJarType, first.substr(0, first.size() / 2)),  // a JAR cut short
                     good[0], good[1], good[2], ok(kJadType, secondJad("")),
                     ok({{"Content-Type", "text/html; charset=utf-8"}},
                        "<!DOCTYPE html>\n<html><body>Log in to the harness</body></html>\n"),
                     ok({{"Content-Type", "text/plain"}}, std::string(1 << 20, 'x'))});
  const std::string url = server.url();
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", url}, &output);
  const std::vector<std::string> expected = {
      "vorn: test runner: cannot install " + url + " as a JAR: truncated JAR (no end record)",
      "vorn: test runner: Tck First 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: Tck Second 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: Tck Third 1.0: vorn.tck.TckProbe ended",
      "vorn: test runner: cannot install " + url + " as a JAD: no MIDlet-Jar-Size attribute (the JAR's size in bytes)",
      "vorn: test runner: cannot install " + url +
          " as a JAD: a web page (text/html; charset=utf-8), not a JAD: \"<!DOCTYPE html>\"",
      "vorn: test runner: cannot install " + url + ": neither a JAR nor a JAD of at most 65536 bytes",
      "vorn: test runner: " + url + " has no more suites",
  };
  EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "), expected) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(server.nextRequests(), 8);
  EXPECT_EQ(testsupport::linesWith(output, "tck: ").size(), 3u) << output;
  EXPECT_TRUE(installedSuites(root).empty()) << output;
}

// What the server calls an answer does not decide what it is: a JAR served as a JAD runs, and so
// does a JAD served as a JAR. What is neither is refused as what the server calls it, saying so: a
// text served as a JAR (short, or longer than a JAD may be) is "not a JAR", as a file would be. The
// same refused suite comes twice but not in a row, and the run goes on to its end with status 0.
TEST(TckRunner, AJarIsKnownByItsBytesAndAJadByItsText) {
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> good = threeSuites();
  const std::string hello = ok(kJarType, "hello\n");
  TestServer server({ok(kJadType, suiteJar("first")), hello,
                     ok(kJarType, secondJad("MIDlet-Jar-Size: " + std::to_string(suiteJar("second").size()) + "\n")),
                     hello, ok({{"Content-Type", "application/x-java-archive"}}, std::string(100000, 'x'))});
  const std::string url = server.url();
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", url}, &output);
  const std::string notJar = "vorn: test runner: cannot install " + url + " as a JAR: not a JAR (no ZIP archive)";
  const std::vector<std::string> expected = {
      "vorn: test runner: Tck First 1.0: vorn.tck.TckProbe ended",
      notJar,
      "vorn: test runner: Tck Second 1.0: vorn.tck.TckProbe ended",
      notJar,
      notJar,
      "vorn: test runner: " + url + " has no more suites",
  };
  EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "), expected) << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(server.nextRequests(), 6);
  EXPECT_TRUE(installedSuites(root).empty()) << output;
}

// A server that hands out the same refused suite twice in a row (the same bytes, refused for the
// same reason) ends the run with status 4 after the second: a harness moves on after a refusal.
// Suites that differ, refused one after another, do not end it.
TEST(TckRunner, TheSameRefusedSuiteTwiceInARowEndsTheRun) {
  testsupport::TempDeviceRoot root;
  const std::string first = suiteJar("first");
  const std::string cut = ok(kJarType, first.substr(0, first.size() / 2));
  TestServer server({ok(kJarType, first.substr(0, first.size() / 3)), cut, cut, ok(kJarType, first)});
  const std::string url = server.url();
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", url}, &output);
  const std::string refused = "vorn: test runner: cannot install " + url + " as a JAR: truncated JAR (no end record)";
  EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "),
            (std::vector<std::string>{refused, refused, refused,
                                      "vorn: test runner: " + url +
                                          " answered the same refused suite twice in a row; the run ends"}))
      << output;
  EXPECT_EQ(status, 4) << output;
  EXPECT_EQ(server.nextRequests(), 3);
  EXPECT_TRUE(installedSuites(root).empty()) << output;
  EXPECT_FALSE(fs::exists(root.host("Windows/PendingInstall/refused.jar"))) << output;
}

// Python's static file server, the first server a new user points the runner at: a text file
// `bad.jar` (served as a JAR) or a JAD without its JAR's size, handed out at every request, ends
// the run by itself after two requests with status 4, saying why.
TEST(TckRunner, AStaticFileServerWithARefusedSuiteEndsTheRun) {
  testsupport::TempFolder site;
  {
    std::ofstream(site.file("bad.jar")) << "hello\n";
    std::ofstream(site.file("nosize.jad")) << "MIDlet-Name: Tck Second\nMIDlet-Version: 1.0\n"
                                              "MIDlet-Vendor: Vorn Tests\nMIDlet-Jar-URL: second.jar\n";
  }
  testsupport::VornChild server("/usr/bin/python3",
                                {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site.path()});
  ASSERT_TRUE(server.started());
  std::string why;
  ASSERT_TRUE(server.waitFor("(http://127.0.0.1:", 30000, "the server's address", &why)) << why;
  ASSERT_TRUE(server.waitFor(")", 30000, "the end of the server's address", &why)) << why;
  const std::string serving = server.output();
  const size_t at = serving.find("(http://127.0.0.1:") + 1;
  const std::string siteUrl = serving.substr(at, serving.find(')', at) - at);
  struct Case {
    std::string file;
    std::string reason;  // after the URL
  };
  const Case cases[] = {
      {"bad.jar", " as a JAR: not a JAR (no ZIP archive)"},
      {"nosize.jad", " as a JAD: no MIDlet-Jar-Size attribute (the JAR's size in bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDeviceRoot root;
    const std::string url = siteUrl + c.file;
    testsupport::VornChild vorn(VORN_PROGRAM, {"-autotest", url}, {{"VORN_DEVICE_ROOT", root.path()}});
    ASSERT_TRUE(vorn.started());
    EXPECT_EQ(vorn.finish(60000), 4) << vorn.output();
    const std::string refused = "vorn: test runner: cannot install " + url + c.reason;
    EXPECT_EQ(vorn.lines("vorn: test runner: "),
              (std::vector<std::string>{refused, refused,
                                        "vorn: test runner: " + url +
                                            " answered the same refused suite twice in a row; the run ends"}))
        << vorn.output();
  }
  server.signal(SIGTERM);
  server.finish(30000);
  EXPECT_EQ(testsupport::linesWith(server.output(), "\"GET /bad.jar ").size(), 2u) << server.output();
  EXPECT_EQ(testsupport::linesWith(server.output(), "\"GET /nosize.jad ").size(), 2u) << server.output();
}

TEST(TckRunner, EveryAnswerOfNothingMoreEndsTheRun) {
  const std::string ends[] = {
      httppeer::response(404, "Not Found", {}, "no such test"),
      httppeer::response(204, "No Content", {}, ""),
      ok(kJarType, ""),
  };
  for (const std::string& end : ends) {
    SCOPED_TRACE(end.substr(0, end.find('\r')));
    testsupport::TempDeviceRoot root;
    TestServer server(threeSuites(), end);
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, {"-autotest", server.url()}, &output);
    const std::vector<std::string> results = testsupport::linesWith(output, "vorn: test runner: ");
    ASSERT_FALSE(results.empty()) << output;
    EXPECT_EQ(results.back(),
              "vorn: test runner: " + server.url() + " has no more suites")
        << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(server.nextRequests(), 4);
  }
}

// -tck1 runs the one suite the server hands out; when that one cannot be installed, the run failed.
TEST(TckRunner, OneSuiteWithTck1) {
  const std::string first = suiteJar("first");
  struct Case {
    std::string answer;
    std::string line;  // after "vorn: test runner: "
    int status;
  };
  const Case cases[] = {
      {ok(kJarType, first), "Tck First 1.0: vorn.tck.TckProbe ended", 0},
      {ok(kJarType, first.substr(0, first.size() / 2)), "cannot install <url> as a JAR: truncated JAR (no end record)", 4},
  };
  for (const Case& c : cases) {
    testsupport::TempDeviceRoot root;
    TestServer server({c.answer, ok(kJarType, suiteJar("second"))});
    std::string line = c.line;
    if (line.find("<url>") != std::string::npos) line.replace(line.find("<url>"), 5, server.url());
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck1", server.url()}, &output);
    EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "),
              std::vector<std::string>{"vorn: test runner: " + line})
        << output;
    EXPECT_EQ(status, c.status) << output;
    EXPECT_EQ(server.nextRequests(), 1);
    EXPECT_TRUE(installedSuites(root).empty()) << output;
  }
}

// A server that gives no answer ends the run: at the first request the run failed (status 4: the
// URL is wrong or the harness is not up); after suites have come, the harness went away, and the
// run ends as at its end.
TEST(TckRunner, AServerThatGivesNoAnswerEndsTheRun) {
  {
    testsupport::TempDeviceRoot root;
    std::string url;
    {
      // A port that was just free and is closed again.
      httppeer::Server gone([](const httppeer::Request&) { return std::string(); });
      url = "http://127.0.0.1:" + std::to_string(gone.port()) + "/next";
    }
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", url}, &output);
    const std::vector<std::string> results = testsupport::linesWith(output, "vorn: test runner: ");
    ASSERT_EQ(results.size(), 1u) << output;
    EXPECT_EQ(results[0].rfind("vorn: test runner: no answer from " + url + ": the connection to 127.0.0.1:", 0), 0u)
        << results[0];
    EXPECT_EQ(status, 4) << output;
  }
  {
    // After the first suite, the server takes each request and closes the connection unanswered.
    testsupport::TempDeviceRoot root;
    TestServer server({ok(kJarType, suiteJar("first"))}, "");
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck", server.url()}, &output);
    const std::vector<std::string> results = testsupport::linesWith(output, "vorn: test runner: ");
    ASSERT_EQ(results.size(), 2u) << output;
    EXPECT_EQ(results[0], "vorn: test runner: Tck First 1.0: vorn.tck.TckProbe ended");
    EXPECT_EQ(results[1].rfind("vorn: test runner: " + server.url() + " answers no more (", 0), 0u) << results[1];
    EXPECT_EQ(results[1].substr(results[1].size() - 15), "); the run ends") << results[1];
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(server.nextRequests(), 2);
    EXPECT_TRUE(installedSuites(root).empty()) << output;
  }
}

// A device that cannot take an install (its pending-install folder cannot be made: a file stands
// where it would be) ends the run at once with status 4, without asking the server: asking on
// would only refuse every suite.
TEST(TckRunner, ADeviceThatCannotTakeAnInstallEndsTheRunUnasked) {
  testsupport::TempDeviceRoot root;
  root.write("windows/blocked", "a file in the folder's place");
  TestServer server(threeSuites());
  std::string output;
  const int status =
      testsupport::runProgram(VORN_PROGRAM, {"-DAms.pending-install-dir=/Windows/blocked/", "-tck", server.url()}, &output);
  EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "),
            std::vector<std::string>{"vorn: test runner: the device cannot take an install (cannot make the folder "
                                     "/Windows/blocked/); the run ends"})
      << output;
  EXPECT_EQ(status, 4) << output;
  EXPECT_EQ(server.nextRequests(), 0);
}

}  // namespace
