// What the running program costs, measured on the program itself from an optimised build, each
// figure beside its reference from the same run:
// - the demo's processor time per frame with the screen PNG (as scripts/run.sh writes it) beside
//   the same frames without it, and the demo's peak resident memory;
// - a small MIDlet suite's process start to its first paint, and its notifyDestroyed to the end of
//   the process, beside `vorn -help` (a process that starts and ends and runs nothing);
// - socket receive and send through a MIDlet's Java streams beside a plain C client on loopback;
// - the shared libraries a headless run loads, beside those of the C and C++ runtime.
// A benchmark program, not a test: run runtime_bench by hand from an optimised build.
//   runtime_bench [--vorn PROGRAM] [--suite PROGRAM] [libraries|start|sockets|demo]
// measures the programs it was built with (vorn, and vorn over its suite), or others given (those
// of another build, to compare), and every part or the one named.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bench_device_root.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/vorn_child.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDemoFrames = 100;
constexpr int kDemoRounds = 5;
constexpr int kStartRounds = 7;
constexpr int64_t kSocketBytes = 256ll << 20;
constexpr size_t kPiece = 8192;  // what the MIDlet hands its stream at a time, and so the C client
constexpr int kSocketRounds = 7;
constexpr int kRunLimitSeconds = 120;

// The program measured and the benchmark's suite, which vorn installs once into a device root of
// the benchmark's own (g_installed); the runs of its MIDlets start it by name from there.
std::string g_vorn = VORN_PROGRAM;
std::string g_suite = VORN_BENCH_SUITE;

double msSince(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// A device root of the benchmark's own for each run, removed afterwards.
class DeviceRoot : public testsupport::BenchDeviceRoot {
 public:
  DeviceRoot() : BenchDeviceRoot("/tmp") {}
};

// One run of a program, headless, with its output on a pipe: when each line came (from the start),
// how long until it ended, its processor time and its peak resident memory.
class Run {
 public:
  // With a device root given, the run uses it; otherwise a fresh one of its own.
  Run(const std::string& program, const std::vector<std::string>& args, bool screenPng,
      const DeviceRoot* device = nullptr) {
    start_ = Clock::now();
    const std::string& root = device != nullptr ? device->path() : root_.path();
    const testsupport::Spawned child =
        testsupport::spawnWithOutput(program, args,
                                     {{"VORN_HEADLESS", "1"},
                                      {"VORN_DEVICE_ROOT", root},
                                      {"VORN_SCREEN_PNG", screenPng ? root_.path() + "/screen.png" : ""}});
    pid_ = child.pid;
    out_ = child.output;
  }
  ~Run() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      finish();
    }
    if (out_ >= 0) close(out_);
  }

  pid_t pid() const { return pid_; }
  // The processor time the running process's threads have had so far, in ms (the scheduler's own
  // count, in nanoseconds).
  double cpuNowMs() const {
    double ns = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ignored)) {
      std::ifstream stat(task.path() / "schedstat");
      double onCpu = 0;
      if (stat >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
  }

  // Reads until a line holding `text` has come; false at the end of the output or the time limit.
  bool waitFor(const std::string& text) {
    while (firstLine(text) < 0) {
      if (!readSome()) return false;
    }
    return true;
  }
  // Reads to the end and reaps the process; its exit status.
  int finish() {
    while (readSome()) {
    }
    rusage usage{};
    int status = 0;
    if (pid_ > 0 && wait4(pid_, &status, 0, &usage) == pid_) {
      endedMs_ = msSince(start_);
      cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      peakKb_ = usage.ru_maxrss;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_ = -1;
    return status_;
  }
  // When the first line holding `text` came, ms after the start; -1 when none did.
  double firstLine(const std::string& text) const {
    for (const auto& [at, line] : lines_) {
      if (line.find(text) != std::string::npos) return at;
    }
    return -1;
  }
  std::string lineWith(const std::string& text) const {
    for (const auto& [at, line] : lines_) {
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
  double endedMs() const { return endedMs_; }
  double cpuSeconds() const { return cpuSeconds_; }
  long peakKb() const { return peakKb_; }
  std::string output() const {
    std::string all;
    for (const auto& [at, line] : lines_) all += line + "\n";
    return all + partial_;
  }

 private:
  bool readSome() {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const double left = kRunLimitSeconds * 1000.0 - msSince(start_);
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      if (pid_ > 0) kill(pid_, SIGKILL);
    }
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    const double at = msSince(start_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        partial_ += buffer[i];
        continue;
      }
      lines_.emplace_back(at, partial_);
      partial_.clear();
    }
    return true;
  }

  DeviceRoot root_;
  Clock::time_point start_;
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  double endedMs_ = -1;
  double cpuSeconds_ = 0;
  long peakKb_ = 0;
  std::vector<std::pair<double, std::string>> lines_;
  std::string partial_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ---- The demo's processor time per frame, with and without the screen PNG ----

struct DemoRun {
  double frameMs = -1;  // processor time per frame, from the demo's start to its last frame
  long peakKb = 0;
};

DemoRun runDemo(bool screenPng) {
  Run run(g_vorn, {"-Dvorn.demo.frames=" + std::to_string(kDemoFrames)}, screenPng);
  DemoRun demo;
  if (!run.waitFor("demo: started")) {
    std::printf("the demo did not start:\n%s", run.output().c_str());
    return demo;
  }
  const double startMs = run.cpuNowMs();
  if (!run.waitFor("frames drawn")) {
    std::printf("the demo did not draw its frames:\n%s", run.output().c_str());
    return demo;
  }
  demo.frameMs = (run.cpuNowMs() - startMs) / kDemoFrames;
  if (run.finish() != 0) std::printf("the demo ended with %s\n", run.output().c_str());
  demo.peakKb = run.peakKb();
  return demo;
}

// A frame's cost: the processor time of every thread from the demo's start to its last frame, so
// that the program's start and end drop out. A loaded machine stretches it from run to run: runs
// with and without the PNG take turns, and the median of each is shown.
void demoFrames() {
  std::vector<double> frameMs[2];
  long peak[2] = {0, 0};
  for (int round = 0; round < kDemoRounds; ++round) {
    for (int png = 0; png < 2; ++png) {
      const DemoRun run = runDemo(png != 0);
      frameMs[png].push_back(run.frameMs);
      peak[png] = std::max(peak[png], run.peakKb);
    }
  }
  const double withMs = median(frameMs[1]), withoutMs = median(frameMs[0]);
  std::printf("demo, processor time per frame over %d frames (10 a second), median of %d runs:\n", kDemoFrames,
              kDemoRounds);
  std::printf("  with the screen PNG %6.3f ms   without %6.3f ms   the PNG's share of a frame %5.1f%%\n", withMs,
              withoutMs, 100 * (withMs - withoutMs) / withMs);
  std::printf("  peak resident memory: with the screen PNG %.1f MB, without %.1f MB\n", peak[1] / 1024.0,
              peak[0] / 1024.0);
}

// ---- Start to first paint, and notifyDestroyed to the end ----

// The device root where the benchmark's suite is installed, made by installSuite.
DeviceRoot* g_installed = nullptr;

// Installs the suite (and runs its painting MIDlet once); false when that failed.
bool installSuite() {
  static DeviceRoot root;
  Run run(g_vorn, {g_suite, "vorn.bench.PaintOnce"}, false, &root);
  if (run.finish() != 0 || run.firstLine("bench: painted") < 0) {
    std::printf("the benchmark's suite did not install and run:\n%s", run.output().c_str());
    return false;
  }
  std::printf("installing the benchmark's suite and running a MIDlet of it: %6.1f ms\n", run.endedMs());
  g_installed = &root;
  return true;
}

void startAndExit() {
  std::vector<double> help, paint, exit, whole;
  for (int round = 0; round < kStartRounds; ++round) {
    Run bare(g_vorn, {"-help"}, false);
    bare.finish();
    help.push_back(bare.endedMs());
    Run run(g_vorn, {"vorn.bench.PaintOnce"}, true, g_installed);
    if (run.finish() != 0 || run.firstLine("bench: painted") < 0 || run.firstLine("bench: notifyDestroyed") < 0) {
      std::printf("the small MIDlet did not run as it should:\n%s", run.output().c_str());
      return;
    }
    paint.push_back(run.firstLine("bench: painted"));
    exit.push_back(run.endedMs() - run.firstLine("bench: notifyDestroyed"));
    whole.push_back(run.endedMs());
  }
  std::printf("a small suite (one Canvas, painted once), median of %d runs:\n", kStartRounds);
  std::printf("  process start to first paint %6.1f ms   notifyDestroyed to the process's end %6.1f ms   whole run %6.1f ms\n",
              median(paint), median(exit), median(whole));
  std::printf("  beside: vorn -help, process start to end %6.1f ms\n", median(help));
}

// ---- Sockets through a MIDlet's streams beside a plain C client ----

// One connection of the far end: for a receiving client it sends kSocketBytes in large pieces and
// closes; for a sending one it reads until the client closes.
std::thread farEnd(int listener, bool clientReceives, int64_t* moved) {
  return std::thread([listener, clientReceives, moved] {
    *moved = clientReceives ? (peer::sourceOne(listener, kSocketBytes, 1 << 16), kSocketBytes) : peer::sinkOne(listener);
  });
}

// What one transfer took: its own time, and the processor time spent on it.
struct Transfer {
  double ms = -1;  // -1 when it failed
  double cpuMs = 0;
};

double threadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The plain C client: blocking host sockets, pieces of kPiece bytes.
Transfer plainClient(uint16_t port, bool receive) {
  const int fd = peer::connectLoopback(port);
  std::vector<uint8_t> piece(kPiece, 0x3C);
  const auto start = Clock::now();
  const double cpuBefore = threadCpuMs();
  if (receive) {
    while (peer::receiveSome(fd, piece.data(), kPiece) > 0) {
    }
  } else {
    for (int64_t sent = 0; sent < kSocketBytes; sent += static_cast<int64_t>(kPiece)) peer::sendAll(fd, piece.data(), kPiece);
    peer::shutdownSend(fd);
  }
  const Transfer done{msSince(start), threadCpuMs() - cpuBefore};
  peer::closeFd(fd);
  return done;
}

// The MIDlet's figure for the same transfer, and its process's processor time (all of the run).
Transfer midletClient(uint16_t port, bool receive, int64_t bytes) {
  const char* mode = receive ? "receive" : "send";
  Run run(g_vorn,
          {"vorn.bench.SocketRun", std::string("-Dbench.mode=") + mode, "-Dbench.port=" + std::to_string(port),
           "-Dbench.bytes=" + std::to_string(bytes)},
          false, g_installed);
  run.finish();
  long long moved = 0;
  long long ms = -1;
  // The line as the MIDlet printed it, after the console's prefix.
  const std::string sought = "bench: " + std::string(mode);
  const std::string line = run.lineWith(sought);
  const char* printed = line.c_str() + std::min(line.size(), line.find(sought));
  if (std::sscanf(printed, "bench: %*s %lld bytes in %lld ms", &moved, &ms) != 2 || (receive ? kSocketBytes : bytes) != moved) {
    std::printf("the socket MIDlet did not run as it should:\n%s", run.output().c_str());
    return {};
  }
  return {static_cast<double>(ms), run.cpuSeconds() * 1000};
}

// Runs one transfer against a far end of its own.
Transfer transfer(bool viaMidlet, bool receive, int64_t bytes) {
  uint16_t port = 0;
  const int listener = peer::listenLoopback(&port);
  int64_t moved = 0;
  std::thread far = farEnd(listener, receive, &moved);
  const Transfer done = viaMidlet ? midletClient(port, receive, bytes) : plainClient(port, receive);
  far.join();
  peer::closeFd(listener);
  if (done.ms >= 0 && moved != (receive ? kSocketBytes : bytes)) {
    std::printf("the far end moved %lld bytes\n", static_cast<long long>(moved));
  }
  return done;
}

// Throughput on a loaded machine varies from run to run with what else runs: the best of several
// runs is shown, and beside it the processor time the transfer took, which varies little. The
// MIDlet's is its process's, less that of a run that connects, sends nothing and ends.
void sockets() {
  std::printf("loopback, %lld MB each way in pieces of %zu bytes, best of %d:\n", static_cast<long long>(kSocketBytes >> 20),
              kPiece, kSocketRounds);
  std::vector<double> emptyRuns;
  for (int round = 0; round < 3; ++round) emptyRuns.push_back(transfer(true, false, 0).cpuMs);
  const double emptyCpuMs = median(emptyRuns);
  const double mb = static_cast<double>(kSocketBytes) / (1 << 20);
  for (const bool receive : {true, false}) {
    Transfer midlet{1e9, 1e9}, plain{1e9, 1e9};
    for (int round = 0; round < kSocketRounds; ++round) {
      for (const bool viaMidlet : {true, false}) {
        const Transfer done = transfer(viaMidlet, receive, kSocketBytes);
        if (done.ms < 0) return;
        Transfer& best = viaMidlet ? midlet : plain;
        best.ms = std::min(best.ms, std::max(done.ms, 1.0));
        best.cpuMs = std::min(best.cpuMs, done.cpuMs - (viaMidlet ? emptyCpuMs : 0));
      }
    }
    std::printf("  %-8s MIDlet %8.1f MB/s   plain C client %8.1f MB/s   MIDlet/plain %.2f\n", receive ? "receive" : "send",
                mb * 1000 / midlet.ms, mb * 1000 / plain.ms, plain.ms / midlet.ms);
    std::printf("  %-8s processor time per MB: MIDlet %.3f ms   plain C client %.3f ms   plain/MIDlet %.2f\n", "",
                midlet.cpuMs / mb, plain.cpuMs / mb, plain.cpuMs / midlet.cpuMs);
  }
  std::printf("  (an empty run of the MIDlet: %.1f ms of processor time)\n", emptyCpuMs);
}

// ---- The shared libraries of a headless run ----

std::set<std::string> librariesOf(pid_t pid) {
  std::set<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find(".so", at) != std::string::npos) found.insert(line.substr(at));
  }
  return found;
}

void libraries() {
  Run run(g_vorn, {"-Dvorn.demo.frames=20"}, true);
  if (!run.waitFor("demo: started")) {
    std::printf("the demo did not start:\n%s", run.output().c_str());
    return;
  }
  const std::set<std::string> loaded = librariesOf(run.pid());
  const std::set<std::string> ownRuntime = librariesOf(getpid());
  run.finish();
  std::vector<std::string> beyond;
  for (const std::string& library : loaded) {
    if (!ownRuntime.contains(library)) beyond.push_back(std::filesystem::path(library).filename().string());
  }
  std::printf("shared libraries of a headless run of the demo: %zu   beside: this benchmark's own %zu\n", loaded.size(),
              ownRuntime.size());
  std::printf("  the run's beyond the benchmark's:");
  for (const std::string& name : beyond) std::printf(" %s", name.c_str());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--vorn" || arg == "--suite") && i + 1 < argc) {
      (arg == "--vorn" ? g_vorn : g_suite) = argv[++i];
    } else {
      only = arg;
    }
  }
  std::printf("vorn: %s\nthe benchmark's suite: %s\n", g_vorn.c_str(), g_suite.c_str());
  if (!installSuite()) return 1;
  if (only.empty() || only == "libraries") libraries();
  if (only.empty() || only == "start") startAndExit();
  if (only.empty() || only == "sockets") sockets();
  if (only.empty() || only == "demo") demoFrames();
  return 0;
}
