// GlobalMemoryStatus: the host's figures in the pointer-wide fields of a 64-bit process.
#include <gtest/gtest.h>
#include <windows.h>

#include "wince_testing.h"

namespace {

// The user address space of a 64-bit process: 128 TB less a 64 KB guard at either end.
constexpr SIZE_T kTotalVirtual = 0x7FFFFFFE0000;

TEST(WinceMemory, StatusFromTheHostsFigures) {
  struct Case {
    const char* name;
    const char* meminfo;
    const char* self;
    MEMORYSTATUS expected;
  } cases[] = {
      {"small host",
       "MemTotal:        1000000 kB\nMemFree:          100000 kB\nMemAvailable:     250000 kB\n"
       "SwapTotal:        200000 kB\nSwapFree:         150000 kB\n",
       "Name:\tvorn\nVmSize:\t  102400 kB\n",
       {sizeof(MEMORYSTATUS), 75, 1024000000u, 256000000u, 204800000u, 153600000u, kTotalVirtual,
        kTotalVirtual - 104857600u}},
      {"large host: byte counts beyond 32 bits are kept",
       "MemTotal:       16000000 kB\nMemAvailable:    8000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n",
       "VmSize:\t 4000000 kB\n",
       {sizeof(MEMORYSTATUS), 50, 16384000000u, 8192000000u, 0, 0, kTotalVirtual,
        kTotalVirtual - 4096000000u}},
      {"a process that maps more than the address space (sanitizer shadow) has none left",
       "MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", "VmSize: 20000000000000 kB\n",
       {sizeof(MEMORYSTATUS), 0, 1024000u, 1024000u, 0, 0, kTotalVirtual, 0}},
      {"old kernel without MemAvailable",
       "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", "",
       {sizeof(MEMORYSTATUS), 60, 1024000u, 409600u, 0, 0, kTotalVirtual, kTotalVirtual}},
      {"unreadable files", "", "",
       {sizeof(MEMORYSTATUS), 0, 0, 0, 0, 0, kTotalVirtual, kTotalVirtual}},
      {"nonsense",
       "MemTotal: lots\nMemAvailable: 99999999999999999999999999 kB\nSwapTotal:\nSwapFree: 5 kB\n",
       "VmSize",
       {sizeof(MEMORYSTATUS), 0, 0, 0, 0, 0, kTotalVirtual, kTotalVirtual}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MEMORYSTATUS status{};
    wince::memoryStatusFromText(c.meminfo, c.self, &status);
    EXPECT_EQ(status.dwLength, c.expected.dwLength);
    EXPECT_EQ(status.dwMemoryLoad, c.expected.dwMemoryLoad);
    EXPECT_EQ(status.dwTotalPhys, c.expected.dwTotalPhys);
    EXPECT_EQ(status.dwAvailPhys, c.expected.dwAvailPhys);
    EXPECT_EQ(status.dwTotalPageFile, c.expected.dwTotalPageFile);
    EXPECT_EQ(status.dwAvailPageFile, c.expected.dwAvailPageFile);
    EXPECT_EQ(status.dwTotalVirtual, c.expected.dwTotalVirtual);
    EXPECT_EQ(status.dwAvailVirtual, c.expected.dwAvailVirtual);
  }
}

TEST(WinceMemory, GlobalMemoryStatusReadsThisHost) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_GT(status.dwAvailPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  // The start-up check needs more than the 4 MB heap and 64 KB besides.
  EXPECT_GT(status.dwAvailPhys, 4194304u + 65536u);
}

}  // namespace
