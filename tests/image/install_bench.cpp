// What installing a suite through vorn costs: `vorn suite.jar` on a fresh device root (the JAR
// checked, verified and translated, the suite database written; the run ends after the install by
// asking for a MIDlet the suite lacks), beside the builder's translation of the same JAR alone and
// beside `vorn -help` (a process start and end). The second install of the same JAR (found
// installed already) and the start of an installed suite's MIDlet by name follow. Medians of five
// runs. A benchmark, not a test: build install_bench in an optimised tree and run it by hand.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One run: its wall time in ms, or -1 when it ended with another status than expected.
double timed(const std::string& program, const std::vector<std::string>& args, int expected) {
  std::string output;
  const auto start = Clock::now();
  const int status = testsupport::runProgram(program, args, &output);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (status != expected) {
    std::printf("%s ended with %d, not %d:\n%s\n", program.c_str(), status, expected, output.c_str());
    return -1;
  }
  return ms;
}

}  // namespace

int main() {
  std::vector<double> help;
  for (int r = 0; r < kRounds; ++r) help.push_back(timed(VORN_PROGRAM, {"-help"}, 0));
  std::printf("vorn -help, process start to end: %7.1f ms\n", median(help));
  std::printf("%-16s %9s %12s %12s %12s %14s\n", "suite", "JAR KB", "install ms", "again ms", "translate ms",
              "start by name");
  for (const char* jar : {VORN_SMALL_SUITE, VORN_BIG_SUITE, VORN_LARGE_SUITE}) {
    std::vector<double> install, again, translate, byName;
    for (int r = 0; r < kRounds; ++r) {
      testsupport::TempDeviceRoot root;
      install.push_back(timed(VORN_PROGRAM, {jar, "NoSuchMidlet"}, 3));
      again.push_back(timed(VORN_PROGRAM, {jar, "NoSuchMidlet"}, 3));
      // An installed suite's MIDlet by a name no suite has: the suite database read, the run ended.
      byName.push_back(timed(VORN_PROGRAM, {"NoSuchMidlet"}, 3));
      testsupport::TempFolder out;
      translate.push_back(timed(VORN_IMAGE_BUILDER,
                                {"--suite-image", out.file("suite.img"), "--library-link", VORN_LIBRARY_LINK, "--suite", jar},
                                0));
    }
    std::printf("%-16s %9.0f %12.1f %12.1f %12.1f %14.1f\n", std::filesystem::path(jar).stem().c_str(),
                static_cast<double>(std::filesystem::file_size(jar)) / 1024, median(install), median(again),
                median(translate), median(byName));
  }
  return 0;
}
