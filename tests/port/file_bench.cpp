// What a FileConnection file costs to save, measured on the program itself from an optimised build:
// a MIDlet of the benchmark's suite makes files of 1 KB and of 1 MB, each created, written through
// one output stream and closed (the MIDlet's own clock, per file), and opens an output stream on a
// file of 1 KB and closes it without writing, beside three references from the same run on the same
// disk, each a new file written in one piece and closed (for the last row: an existing file opened
// and closed):
// - page cache: nothing flushed, what a kill keeps and a power cut may not;
// - bytes flushed: the file's bytes flushed (fdatasync) before it is closed: its bytes survive a
//   power cut once it is closed, its name may not;
// - bytes and name: the folder flushed (fsync) once the file is made, and the bytes before the
//   close: all of it survives a power cut once it is closed.
// The "shared" row makes its files of 1 KB in the shared folder My Pictures, where each new file's
// record in the suite's list is on the disk before the file is made.
// Then the MIDlet deletes files of 1 KB (each made and written first, not timed), beside the same
// three on the host: the file unlinked; unlinked and its folder flushed (a deletion that survives a
// power cut); renamed aside, the folder flushed and then unlinked (one that can be taken back
// until its flush has succeeded, as FileConnection's delete is).
// A benchmark program, not a test: run file_bench by hand from an optimised build, with --vorn
// naming another build's program to compare the two.
//   file_bench [--vorn PROGRAM]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bench_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunMs = 600000;

std::string g_vorn = VORN_PROGRAM;

// Beside the build: a flush should reach a disk.
class DeviceRoot : public testsupport::BenchDeviceRoot {
 public:
  DeviceRoot() : BenchDeviceRoot(std::filesystem::current_path().string()) {}
};

// The MIDlet's milliseconds per file.
double vornMs(const DeviceRoot& root, const std::vector<std::string>& first, int size, int count,
              const std::string& mode, bool shared = false) {
  std::vector<std::string> args = first;
  args.insert(args.end(), {"-Dbench.size=" + std::to_string(size), "-Dbench.count=" + std::to_string(count),
                           "-Dbench.mode=" + mode});
  if (shared) args.push_back("-Dbench.root=photos");
  testsupport::VornChild child(g_vorn, args, {{"VORN_HEADLESS", "1"}, {"VORN_DEVICE_ROOT", root.path()}});
  std::string why;
  if (!child.waitFor("file: ", kRunMs, "the MIDlet's figures", &why) || !child.waitFor("\n", kRunMs, "end", &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
  child.finish(kRunMs);
  const std::string line = child.lines("file: ").back();
  long long files = 0, bytes = 0, ms = 0;
  if (std::sscanf(line.c_str() + 6, "%lld %lld %lld", &files, &bytes, &ms) != 3 || files != count) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(1);
  }
  return static_cast<double>(ms) / static_cast<double>(count);
}

enum class Flush { kNothing, kBytes, kBytesAndName };

// The reference: milliseconds per file; reopening, an existing file opened and closed (its bytes
// flushed unless kNothing), with nothing written.
double referenceMs(const std::string& folder, int size, int count, Flush flush, bool reopen) {
  std::vector<char> data(static_cast<size_t>(size), 'x');
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  const std::string kept = folder + "/kept";
  if (reopen) {
    const int fd = open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::perror("write");
    close(fd);
  }
  Clock::duration total{};
  for (int i = 0; i < count; ++i) {
    const std::string path = reopen ? kept : folder + "/r" + std::to_string(i);
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_WRONLY | (reopen ? 0 : O_CREAT | O_EXCL), 0644);
    if (!reopen && flush == Flush::kBytesAndName && fsync(dir) != 0) std::perror("fsync");
    if (!reopen && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::perror("write");
    if (flush != Flush::kNothing && fdatasync(fd) != 0) std::perror("fdatasync");
    close(fd);
    total += Clock::now() - start;
    if (!reopen) unlink(path.c_str());
  }
  close(dir);
  unlink(kept.c_str());
  return std::chrono::duration<double, std::milli>(total).count() / count;
}

enum class Deletion { kUnlink, kUnlinkAndName, kAside };

// The reference of a deletion: milliseconds per file of `size` bytes (made and written first, not
// timed).
double deletionMs(const std::string& folder, int size, int count, Deletion how) {
  std::vector<char> data(static_cast<size_t>(size), 'x');
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  Clock::duration total{};
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/d" + std::to_string(i);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::perror("write");
    if (fdatasync(fd) != 0 || fsync(dir) != 0) std::perror("fsync");
    close(fd);
    const auto start = Clock::now();
    if (how == Deletion::kAside) {
      const std::string aside = folder + "/aside";
      if (rename(path.c_str(), aside.c_str()) != 0 || fsync(dir) != 0 || unlink(aside.c_str()) != 0) std::perror("aside");
    } else if (unlink(path.c_str()) != 0 || (how == Deletion::kUnlinkAndName && fsync(dir) != 0)) {
      std::perror("unlink");
    }
    total += Clock::now() - start;
  }
  close(dir);
  return std::chrono::duration<double, std::milli>(total).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--vorn") g_vorn = argv[++i];
  }
  std::printf("vorn: %s\nms per file: made, written in one piece and closed (reopened: an output stream\n"
              "opened on it and closed, nothing written)\n\n", g_vorn.c_str());
  std::printf("%-9s %8s %6s %10s %12s %14s %16s\n", "file", "size", "files", "vorn ms", "page cache", "bytes flushed",
              "bytes and name");
  DeviceRoot root;
  // Installs the suite.
  vornMs(root, {VORN_BENCH_SUITE, "vorn.bench.FileRun"}, 16, 1, "save");
  struct Row {
    int size;
    int count;
    bool reopen;
    bool shared;
  };
  for (const Row& row : {Row{1024, 200, false, false}, Row{1 << 20, 20, false, false}, Row{1024, 200, true, false},
                         Row{1024, 200, false, true}}) {
    const double vorn =
        vornMs(root, {"vorn.bench.FileRun"}, row.size, row.count, row.reopen ? "open" : "save", row.shared);
    const double cache = referenceMs(root.path(), row.size, row.count, Flush::kNothing, row.reopen);
    const double bytes = referenceMs(root.path(), row.size, row.count, Flush::kBytes, row.reopen);
    const double name =
        row.reopen ? bytes : referenceMs(root.path(), row.size, row.count, Flush::kBytesAndName, row.reopen);
    std::printf("%-9s %8d %6d %10.3f %12.3f %14.3f %16.3f\n", row.shared ? "shared" : row.reopen ? "reopened" : "new",
                row.size, row.count, vorn, cache, bytes, name);
  }
  std::printf("\nms per file deleted (made and written before, not timed)\n\n%-9s %8s %6s %10s %12s %14s %16s\n",
              "file", "size", "files", "vorn ms", "unlinked", "and flushed", "aside, flushed");
  constexpr int kDeleted = 200;
  const double vorn = vornMs(root, {"vorn.bench.FileRun"}, 1024, kDeleted, "delete");
  const double unlinked = deletionMs(root.path(), 1024, kDeleted, Deletion::kUnlink);
  const double flushed = deletionMs(root.path(), 1024, kDeleted, Deletion::kUnlinkAndName);
  const double aside = deletionMs(root.path(), 1024, kDeleted, Deletion::kAside);
  std::printf("%-9s %8d %6d %10.3f %12.3f %14.3f %16.3f\n", "deleted", 1024, kDeleted, vorn, unlinked, flushed, aside);
  return 0;
}
