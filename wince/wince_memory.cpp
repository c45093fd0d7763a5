// GlobalMemoryStatus from the host's figures.
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "wince_testing.h"

namespace wince {
namespace {

constexpr uint64_t kUnknown = UINT64_MAX;
// The user address space of a 64-bit process of the platform: 128 TB less the 64 KB guard areas
// at either end.
constexpr uint64_t kTotalVirtual = 0x7FFFFFFE0000;

// The value of "name:  <number> kB" in /proc-style text, in bytes; kUnknown when absent.
uint64_t fieldBytes(std::string_view text, std::string_view name) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ':') {
      continue;
    }
    size_t i = name.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    uint64_t value = 0;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      if (value > (UINT64_MAX / 1024 - 9) / 10) return kUnknown;  // absurd: treat as unknown
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
      digits = true;
    }
    if (!digits) return kUnknown;
    std::string_view unit = line.substr(i);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    return unit.empty() ? value : value * 1024;  // the files give kB; a bare number is bytes
  }
  return kUnknown;
}

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void memoryStatusFromText(std::string_view meminfo, std::string_view selfStatus,
                          MEMORYSTATUS* status) {
  uint64_t total = fieldBytes(meminfo, "MemTotal");
  uint64_t avail = fieldBytes(meminfo, "MemAvailable");
  if (avail == kUnknown) {
    // Kernels before 3.14: free memory plus what the caches would give back.
    uint64_t free = fieldBytes(meminfo, "MemFree");
    uint64_t buffers = fieldBytes(meminfo, "Buffers");
    uint64_t cached = fieldBytes(meminfo, "Cached");
    avail = (free == kUnknown ? 0 : free) + (buffers == kUnknown ? 0 : buffers) +
            (cached == kUnknown ? 0 : cached);
  }
  if (total == kUnknown) total = 0;
  if (avail > total) avail = total;
  uint64_t swapTotal = fieldBytes(meminfo, "SwapTotal");
  uint64_t swapFree = fieldBytes(meminfo, "SwapFree");
  if (swapTotal == kUnknown) swapTotal = 0;
  if (swapFree == kUnknown || swapFree > swapTotal) swapFree = swapTotal;
  uint64_t mapped = fieldBytes(selfStatus, "VmSize");
  if (mapped == kUnknown) mapped = 0;

  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>((total - avail) * 100 / total);
  status->dwTotalPhys = total;
  status->dwAvailPhys = avail;
  status->dwTotalPageFile = swapTotal;
  status->dwAvailPageFile = swapFree;
  status->dwTotalVirtual = kTotalVirtual;
  status->dwAvailVirtual = mapped >= kTotalVirtual ? 0 : kTotalVirtual - mapped;
}

}  // namespace wince

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (status == nullptr) return;
  wince::memoryStatusFromText(wince::readFile("/proc/meminfo"), wince::readFile("/proc/self/status"),
                              status);
}

namespace {

// The platform gives a process one heap, which all its threads allocate from and HeapCompact
// compacts whole. The host's allocator would give threads arenas of their own, whose free room at
// the top it never gives back (malloc_trim trims only the first arena's), so the process keeps
// one arena, set before any thread starts.
const int g_oneArena = mallopt(M_ARENA_MAX, 1);

}  // namespace

HANDLE GetProcessHeap() {
  static int heap;
  return &heap;
}

UINT HeapCompact(HANDLE heap, DWORD) {
  if (heap != GetProcessHeap()) return 0;
  malloc_trim(0);
  const size_t free = mallinfo2().fordblks;
  return static_cast<UINT>(std::max<size_t>(1, std::min<size_t>(free, UINT32_MAX)));
}
