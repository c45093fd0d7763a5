// The runner of compatibility test suites as a test harness meets it: `vorn -tck URL` fetches the
// suite a server on loopback hands out at one URL (a JAR, a JAD and its JAR, a JAR whose MIDlet
// fails), installs it, runs its MIDlet to its end, removes it and asks again, until the server
// has nothing more (404, 204 or an empty body); each suite's result is a line, nothing pauses,
// and nothing is left installed. `-tck1` runs one suite; a server that cannot be reached ends the
// run.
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
#include "tests/support/vorn_program.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string suiteJar(const char* name) { return readFile(std::string(VORN_API_SUITES "/tck_") + name + ".jar"); }

// A test server: the n-th request for /next gets the n-th answer (then 404); the JAD's JAR is
// served beside it.
class TestServer {
 public:
  // `end` answers every request after the third.
  explicit TestServer(std::string end = httppeer::response(404, "Not Found", {}, ""))
      : end_(std::move(end)),
        first_(suiteJar("first")),
        second_(suiteJar("second")),
        third_(suiteJar("third")),
        server_([this](const httppeer::Request& r) { return answer(r); }) {}

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()) + "/next"; }
  int nextRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return nexts_;
  }

 private:
  std::string answer(const httppeer::Request& r) {
    const httppeer::Headers jar = {{"Content-Type", "application/java-archive"}};
    if (r.target == "/second.jar") return httppeer::response(200, "OK", jar, second_);
    if (r.target != "/next") return httppeer::response(404, "Not Found", {}, "");
    int n;
    {
      std::lock_guard<std::mutex> hold(lock_);
      n = ++nexts_;
    }
    switch (n) {
      case 1:
        return httppeer::response(200, "OK", jar, first_);
      case 2:
        return httppeer::response(200, "OK", {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}},
                                  "MIDlet-Name: Tck Second\nMIDlet-Version: 1.0\nMIDlet-Vendor: Vorn Tests\n"
                                  "MIDlet-1: Tck Second, , vorn.tck.TckProbe\nMIDlet-Jar-URL: second.jar\n"
                                  "MIDlet-Jar-Size: " + std::to_string(second_.size()) + "\n");
      case 3:
        return httppeer::response(200, "OK", jar, third_);
      default:
        return end_;
    }
  }

  const std::string end_, first_, second_, third_;
  mutable std::mutex lock_;
  int nexts_ = 0;
  httppeer::Server server_;
};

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
  TestServer server;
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

TEST(TckRunner, EveryAnswerOfNothingMoreEndsTheRun) {
  const std::string ends[] = {
      httppeer::response(404, "Not Found", {}, "no such test"),
      httppeer::response(204, "No Content", {}, ""),
      httppeer::response(200, "OK", {{"Content-Type", "application/java-archive"}}, ""),
  };
  for (const std::string& end : ends) {
    SCOPED_TRACE(end.substr(0, end.find('\r')));
    testsupport::TempDeviceRoot root;
    TestServer server(end);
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

TEST(TckRunner, OneSuiteWithTck1) {
  testsupport::TempDeviceRoot root;
  TestServer server;
  std::string output;
  const int status = testsupport::runProgram(VORN_PROGRAM, {"-tck1", server.url()}, &output);
  EXPECT_EQ(testsupport::linesWith(output, "vorn: test runner: "),
            std::vector<std::string>{"vorn: test runner: Tck First 1.0: vorn.tck.TckProbe ended"})
      << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(server.nextRequests(), 1);
  EXPECT_TRUE(installedSuites(root).empty()) << output;
}

TEST(TckRunner, AServerThatCannotBeReachedEndsTheRun) {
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
  EXPECT_EQ(results[0].rfind("vorn: test runner: cannot install the suite of " + url + ": ", 0), 0u) << results[0];
  EXPECT_EQ(status, 4) << output;
}

}  // namespace
