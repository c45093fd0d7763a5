// What the device's limits cost a write, measured on the file port from an optimised build: a card
// holding 20,000 files in 200 folders, and a suite's MIDlet appending 1,000 bytes at a time to a
// file of its own there (10,000 writes). Printed beside two references from the same run:
// - the same writes by a native caller, which no limit counts (the port's plain write);
// - one count of the card from the disk, which each write would pay if the card's use were not
//   kept up to date between writes.
// The first Java operation on the card counts it once: the open and first write are printed on
// their own.
// Then what a suite's new file in a shared folder costs (200 files made on the card, beside the
// build so that a flush reaches a disk): the port's open that makes it, whose record in the
// suite's list is flushed before the file is made, beside a native caller's open, and two
// references of the same run: a native open with a record of the same size appended to a list
// without a flush (what the list cost before its records were flushed first), and with it flushed
// (fdatasync).
// A benchmark program, not a test: run space_bench by hand from an optimised build.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port/jpl_fc_roots.h"
#include "port/vorn_file.h"
#include "port/vorn_file_space.h"
#include "port/vorn_properties.h"
#include "tests/support/bench_device_root.h"
#include "tests/support/temp_device_root.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;
constexpr int kWrites = 10000;
constexpr int kPiece = 1000;

constexpr int kMade = 200;
// A record of the list: its operation, length, 23 units and CRC-32, as "\Storage Card\made-000"'s.
constexpr int kRecord = 3 + 2 * 23 + 4;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Makes kMade files "made-<n>" on the card through the port as the caller `fs`; microseconds each.
double makeAll(const char16_t* prefix, int fs) {
  const auto start = Clock::now();
  for (int i = 0; i < kMade; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", i);
    std::u16string path = prefix;
    for (const char* d = digits; *d != 0; ++d) path += static_cast<char16_t>(*d);
    FileHandle file;
    if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeWrite, fs, &file) != 0) return -1;
    jpl_file_close(file);
  }
  return microseconds(Clock::now() - start) / kMade;
}

// The reference: kMade files made in the host folder, each with a record appended to a list beside
// them (flushed or not); microseconds each.
double referenceAll(const std::string& folder, bool flush) {
  const std::string list = folder + "/list";
  const int log = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const std::string record(kRecord, 'r');
  const auto start = Clock::now();
  for (int i = 0; i < kMade; ++i) {
    if (write(log, record.data(), record.size()) != kRecord || (flush && fdatasync(log) != 0)) std::perror("list");
    const int fd = open((folder + "/r" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    close(fd);
  }
  const double each = microseconds(Clock::now() - start) / kMade;
  close(log);
  return each;
}

// Appends kWrites pieces to the file as the caller `fs`; the microseconds of the open with the first
// write, and of each of the other writes.
std::pair<double, double> appendAll(const std::u16string& path, int fs) {
  const std::vector<uint8_t> piece(kPiece, 'x');
  const auto start = Clock::now();
  FileHandle file;
  if (jpl_file_open(path.data(), static_cast<int>(path.size()), kJplFileModeWrite, fs, &file) != 0) return {-1, -1};
  jpl_file_write(file, piece.data(), kPiece, fs);
  const auto first = Clock::now();
  for (int i = 1; i < kWrites; ++i) jpl_file_write(file, piece.data(), kPiece, fs);
  const auto end = Clock::now();
  jpl_file_close(file);
  return {microseconds(first - start), microseconds(end - first) / (kWrites - 1)};
}

}  // namespace

int main() {
  testsupport::TempDeviceRoot root;
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = root.host("Storage Card/album" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(folder + "/photo" + std::to_string(i) + ".jpg") << "jpeg";
  }
  std::filesystem::create_directories(root.host("Windows/appdb/suite-1"));
  Vorn_setProperty("File.basedir", "/Windows/appdb/");
  Vorn_setProperty("File.cardStorageSize", "2000M");

  // The reference first, so that the Java caller's run does not find the host's caches colder.
  const auto native = appendAll(u"/Storage Card/native.bin", kJplFsNative);
  jpl_file_resetQuotaForTesting();
  jpl_space_setRunningSuite(u"/Windows/appdb/suite-1/");
  const auto java = appendAll(u"/Storage Card/java.bin", kJplFsJava);
  // One count of the card from the disk (a new run's first look at it).
  jpl_file_resetQuotaForTesting();
  jpl_space_setRunningSuite(u"/Windows/appdb/suite-1/");
  const auto countStart = Clock::now();
  const int64_t available = jpl_file_availableSize(u"/Storage Card/", 14, kJplFsJava);
  const double count = microseconds(Clock::now() - countStart);

  std::printf("card of %d files in %d folders; %d appends of %d bytes\n", kFolders * kFilesPerFolder, kFolders, kWrites,
              kPiece);
  std::printf("  native caller (no limits):  %8.2f us a write (open and first write %.0f us)\n", native.second,
              native.first);
  std::printf("  Java caller (limits kept):  %8.2f us a write (open and first write %.0f us, counting the card)\n",
              java.second, java.first);
  std::printf("  counting the card once:     %8.0f us (what each write would cost without the kept count)\n", count);
  std::printf("  (room left for the suite: %lld bytes)\n", static_cast<long long>(available));

  // New files in a shared folder, on a disk.
  testsupport::BenchDeviceRoot disk(std::filesystem::current_path().string());
  setenv("VORN_DEVICE_ROOT", disk.path().c_str(), 1);
  std::filesystem::create_directories(disk.path() + "/Storage Card/native");
  std::filesystem::create_directories(disk.path() + "/Windows/appdb/suite-1");
  jpl_file_resetQuotaForTesting();
  jpl_fc_resetForTesting();
  jpl_space_setRunningSuite(u"/Windows/appdb/suite-1/");
  const double nativeMade = makeAll(u"/Storage Card/native/made-", kJplFsNative);
  const double javaMade = makeAll(u"/Storage Card/made-", kJplFsJava);
  std::filesystem::create_directories(disk.path() + "/unflushed");
  std::filesystem::create_directories(disk.path() + "/flushed");
  const double unflushed = referenceAll(disk.path() + "/unflushed", false);
  const double flushed = referenceAll(disk.path() + "/flushed", true);
  std::printf("\n%d new files in a shared folder (on %s)\n", kMade, disk.path().c_str());
  std::printf("  native caller (no list):                %8.2f us a file\n", nativeMade);
  std::printf("  Java caller (its record flushed first): %8.2f us a file\n", javaMade);
  std::printf("  reference, record appended, no flush:   %8.2f us a file\n", unflushed);
  std::printf("  reference, record appended and flushed: %8.2f us a file\n", flushed);
  return 0;
}
