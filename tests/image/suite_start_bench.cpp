// What an installed suite costs to start and to install, by its size: suites of classes only of
// about 0.1, 1 and 5 MB (SuiteMaker's "classes"), each installed into a fresh device root with
// `vorn suite.jar` (its peak resident size beside the JAR's size), then started by the MIDlet
// "Quick", which ends as it starts (process start to end: the database read, the suite image
// mapped, checked, placed and relocated, the MIDlet made), beside `vorn -help` (a process start and
// end) in the same run. Medians of five starts, the largest peak of three installs; what an install
// holds for the suite is its peak above the install of the suite of the two MIDlets alone (the
// program, its heap and the builder's library model), given per MB of JAR, and the installs' median
// CPU time (the compile included). With
// `--vorn PATH` another build of vorn (one built from another tree, e.g. before a change) is
// measured the same way in the same run. A benchmark, not a test: build suite_start_bench in an
// optimised tree and run it by hand.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStarts = 5;
constexpr int kInstalls = 3;

struct Run {
  double ms = -1;
  double cpuMs = 0;  // user and system time: steadier than the wall time on a loaded machine
  double peakMb = 0;
};

// One run: its wall time and peak resident size; ms -1 when it ended with another status.
Run measured(const std::string& vorn, const std::vector<std::string>& args, int expected) {
  std::string output;
  rusage usage{};
  const auto start = Clock::now();
  const int status = testsupport::runProgram(vorn, args, &output, nullptr, &usage);
  Run r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
  r.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  if (status != expected) {
    std::printf("vorn ended with %d, not %d:\n%s\n", status, expected, output.c_str());
    r.ms = -1;
  }
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The size of the one suite image under the root, in MB.
double imageMb(const std::string& root) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (it->path().filename() == "suite.img") return static_cast<double>(it->file_size()) / (1 << 20);
  }
  return 0;
}

// The largest peak resident size of kInstalls installs of the JAR, each into a fresh device root, in
// MB; the size of the suite image the last one wrote in *image, the median CPU time of the
// installs in *cpuMs. -1 when an install failed.
double installPeak(const std::string& vorn, const std::string& jar, double* image, double* cpuMs = nullptr) {
  double peak = 0;
  std::vector<double> cpu;
  for (int i = 0; i < kInstalls; ++i) {
    testsupport::TempDeviceRoot root;
    const Run install = measured(vorn, {jar, "NoSuchMidlet"}, 3);
    if (install.ms < 0) return -1;
    peak = std::max(peak, install.peakMb);
    cpu.push_back(install.cpuMs);
    *image = imageMb(root.path());
  }
  if (cpuMs != nullptr) *cpuMs = median(cpu);
  return peak;
}

// The figures of one build of vorn.
bool measure(const std::string& vorn) {
  std::vector<double> help, helpCpu;
  for (int r = 0; r < kStarts; ++r) {
    const Run run = measured(vorn, {"-help"}, 0);
    help.push_back(run.ms);
    helpCpu.push_back(run.cpuMs);
  }
  const double helpMs = median(help), helpCpuMs = median(helpCpu);
  std::printf("%s\nvorn -help, process start to end: %.1f ms (%.1f ms of CPU)\n", vorn.c_str(), helpMs, helpCpuMs);
  double emptyImage = 0;
  const double base = installPeak(vorn, VORN_EMPTY_SUITE, &emptyImage);
  if (base < 0) return false;
  std::printf("install of the suite of its MIDlets alone (%.2f MB JAR): %.1f MB peak\n",
              static_cast<double>(std::filesystem::file_size(VORN_EMPTY_SUITE)) / (1 << 20), base);
  std::printf("%-16s %8s %9s %10s %10s %9s %9s %12s %12s %12s %12s\n", "suite", "JAR MB", "image MB", "start ms",
              "-help ms", "CPU ms", "-help CPU", "install MB", "install/JAR", "above/JAR", "install CPU");
  std::stringstream jars(VORN_CLASS_SUITES);
  for (std::string jar; std::getline(jars, jar, ',');) {
    const double jarMb = static_cast<double>(std::filesystem::file_size(jar)) / (1 << 20);
    double image = 0, installCpu = 0;
    const double peak = installPeak(vorn, jar, &image, &installCpu);
    if (peak < 0) return false;
    std::vector<double> starts, startsCpu;
    testsupport::TempDeviceRoot root;
    if (measured(vorn, {jar, "NoSuchMidlet"}, 3).ms < 0) return false;
    for (int r = 0; r < kStarts; ++r) {
      const Run run = measured(vorn, {"Quick"}, 0);
      starts.push_back(run.ms);
      startsCpu.push_back(run.cpuMs);
    }
    std::printf("%-16s %8.2f %9.2f %10.1f %10.1f %9.1f %9.1f %12.1f %11.1fx %11.1fx %9.0f ms\n",
                std::filesystem::path(jar).stem().c_str(), jarMb, image, median(starts), helpMs, median(startsCpu),
                helpCpuMs, peak, peak / jarMb, (peak - base) / jarMb, installCpu);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> builds{VORN_PROGRAM};
  if (argc == 3 && std::string(argv[1]) == "--vorn") builds.push_back(argv[2]);
  for (const std::string& vorn : builds)
    if (!measure(vorn)) return 1;
  return 0;
}
