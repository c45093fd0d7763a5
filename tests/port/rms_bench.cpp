// What a record store change costs, measured on the program itself from an optimised build: a
// MIDlet of the benchmark's suite adds and sets records of 64 bytes in a store of 100, 1,000 and
// 10,000 records (100 changes each); the milliseconds per change (the MIDlet's own clock) and the
// bytes each change writes (the process's write count less that of a run that changes nothing),
// beside two references from the same run on the same disk:
// - whole rewrite: the store's whole image written to the other of two files, flushed, a commit
//   word written and flushed again (how stores were kept before they had a log);
// - append: the change's bytes appended to a file and flushed (fdatasync), the least a change that
//   survives a crash can cost.
// Then the MIDlet deletes stores of one record (deleteRecordStore), beside a log file deleted on the
// host and its folder flushed (a deletion that survives a power cut), and the folder flushed, the
// file renamed aside, the folder flushed again and the aside name deleted (one that can be taken
// back until it is on the disk, as deleteRecordStore's is).
// A benchmark program, not a test: run rms_bench by hand from an optimised build.
//   rms_bench [--vorn PROGRAM]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bench_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChanges = 100;
constexpr int kRecordBytes = 64;
constexpr int kRunMs = 600000;

std::string g_vorn = VORN_PROGRAM;

// Beside the build: a flush should reach a disk.
class DeviceRoot : public testsupport::BenchDeviceRoot {
 public:
  DeviceRoot() : BenchDeviceRoot(std::filesystem::current_path().string()) {}
};

struct Figures {
  double ms = 0;        // the MIDlet's time for its changes
  int64_t written = 0;  // bytes the process wrote
  int64_t size = 0;     // the store's getSize afterwards
};

// One run of the MIDlet; the bytes written are read from the process once it has ended and before
// it is reaped.
Figures runMidlet(const DeviceRoot& root, const std::vector<std::string>& first, const std::string& op, int records,
                  int count) {
  std::vector<std::string> args = first;
  args.insert(args.end(), {"-Dbench.op=" + op, "-Dbench.records=" + std::to_string(records),
                           "-Dbench.count=" + std::to_string(count)});
  testsupport::VornChild child(g_vorn, args, {{"VORN_HEADLESS", "1"}, {"VORN_DEVICE_ROOT", root.path()}});
  std::string why;
  Figures f;
  if (!child.waitFor("rms: " + op + " ", kRunMs, "the MIDlet's figures", &why) || !child.waitFor("\n", kRunMs, "end", &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT);
  std::ifstream io("/proc/" + std::to_string(child.pid()) + "/io");
  for (std::string key; io >> key;) {
    int64_t value = 0;
    io >> value;
    if (key == "wchar:") f.written = value;
  }
  child.finish(kRunMs);
  const std::string line = child.lines("rms: " + op + " ").back();
  long long changes = 0, ms = 0, size = 0;
  std::sscanf(line.c_str() + 5 + op.size(), " %lld %lld %lld", &changes, &ms, &size);
  f.ms = static_cast<double>(ms);
  f.size = size;
  return f;
}

void flushFile(int fd) {
  if (fdatasync(fd) != 0) std::perror("fdatasync");
}

// The whole rewrite of a store of `records` records: ms per change and bytes per change.
double wholeRewriteMs(const std::string& folder, int records, int64_t* bytes) {
  const size_t image = 48 + static_cast<size_t>(records) * (8 + kRecordBytes);
  std::vector<char> b(image, 'x');
  const std::string paths[2] = {folder + "/w.rs0", folder + "/w.rs1"};
  const auto start = Clock::now();
  for (int i = 0; i < kChanges; ++i) {
    const int fd = open(paths[i % 2].c_str(), O_RDWR | O_CREAT, 0644);
    if (ftruncate(fd, 0) != 0 || write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::perror("write");
    flushFile(fd);
    if (pwrite(fd, "VRMC", 4, 8) != 4) std::perror("pwrite");
    flushFile(fd);
    close(fd);
  }
  *bytes = static_cast<int64_t>(image + 4);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kChanges;
}

// A change appended and flushed: an entry of the record's bytes and 25 bytes beside them.
double appendMs(const std::string& folder, int64_t* bytes) {
  const int fd = open((folder + "/a.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
  std::vector<char> entry(25 + kRecordBytes, 'x');
  const auto start = Clock::now();
  for (int i = 0; i < kChanges; ++i) {
    if (write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) std::perror("write");
    flushFile(fd);
  }
  close(fd);
  *bytes = static_cast<int64_t>(entry.size());
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kChanges;
}

// The reference of a store's deletion: ms per store, its log (of one record) made and flushed first.
double deletionMs(const std::string& folder, bool aside) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<char> log(8 + 8 + 27 + 8 + kRecordBytes, 'x');
  Clock::duration total{};
  for (int i = 0; i < kChanges; ++i) {
    const std::string path = folder + "/d" + std::to_string(i) + ".rl0";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, log.data(), log.size()) != static_cast<ssize_t>(log.size())) std::perror("write");
    flushFile(fd);
    close(fd);
    if (fsync(dir) != 0) std::perror("fsync");
    const auto start = Clock::now();
    if (aside) {
      const std::string moved = folder + "/d~.rl0";
      if (fsync(dir) != 0 || rename(path.c_str(), moved.c_str()) != 0 || fsync(dir) != 0 || unlink(moved.c_str()) != 0) {
        std::perror("aside");
      }
    } else if (unlink(path.c_str()) != 0 || fsync(dir) != 0) {
      std::perror("unlink");
    }
    total += Clock::now() - start;
  }
  close(dir);
  return std::chrono::duration<double, std::milli>(total).count() / kChanges;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--vorn") g_vorn = argv[++i];
  }
  std::printf("vorn: %s\n%d changes of a %d-byte record each; ms and bytes written per change\n\n", g_vorn.c_str(),
              kChanges, kRecordBytes);
  std::printf("%8s %-4s %10s %12s %14s %14s %10s %10s\n", "records", "op", "vorn ms", "vorn bytes", "rewrite ms",
              "rewrite bytes", "append ms", "app bytes");
  for (int records : {100, 1000, 10000}) {
    DeviceRoot root;
    // Installs the suite and fills the store.
    runMidlet(root, {VORN_BENCH_SUITE, "vorn.bench.RecordRun"}, "none", records, 0);
    const std::vector<std::string> midlet = {"vorn.bench.RecordRun"};
    const Figures idle = runMidlet(root, midlet, "none", records, 0);
    for (const std::string op : {"add", "set"}) {
      const Figures f = runMidlet(root, midlet, op, records, kChanges);
      int64_t rewriteBytes = 0, appendBytes = 0;
      const double rewrite = wholeRewriteMs(root.path(), records, &rewriteBytes);
      const double append = appendMs(root.path(), &appendBytes);
      std::printf("%8d %-4s %10.3f %12lld %14.3f %14lld %10.3f %10lld\n", records, op.c_str(), f.ms / kChanges,
                  static_cast<long long>((f.written - idle.written) / kChanges), rewrite,
                  static_cast<long long>(rewriteBytes), append, static_cast<long long>(appendBytes));
    }
  }
  DeviceRoot root;
  runMidlet(root, {VORN_BENCH_SUITE, "vorn.bench.RecordRun"}, "none", 0, 0);
  const Figures drop = runMidlet(root, {"vorn.bench.RecordRun"}, "drop", 0, kChanges);
  std::printf("\n%d stores of one record deleted; ms per store\n%10s %22s %26s\n%10.3f %22.3f %26.3f\n", kChanges,
              "vorn ms", "deleted, folder flushed", "aside, flushed, deleted", drop.ms / kChanges,
              deletionMs(root.path(), false), deletionMs(root.path(), true));
  return 0;
}
