// GlobalMemoryStatus: the host's figures, clamped to the platform's 32-bit fields.
#include <gtest/gtest.h>
#include <windows.h>

#include "wince_testing.h"

namespace {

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
       {sizeof(MEMORYSTATUS), 75, 1024000000u, 256000000u, 204800000u, 153600000u, 0x7FFE0000u,
        0x7FFE0000u - 104857600u}},
      {"large host: byte counts clamp to 32 bits",
       "MemTotal:       16000000 kB\nMemAvailable:    8000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n",
       "VmSize:\t 4000000 kB\n",
       {sizeof(MEMORYSTATUS), 50, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0x7FFE0000u, 0}},
      {"old kernel without MemAvailable",
       "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", "",
       {sizeof(MEMORYSTATUS), 60, 1024000u, 409600u, 0, 0, 0x7FFE0000u, 0x7FFE0000u}},
      {"unreadable files", "", "",
       {sizeof(MEMORYSTATUS), 0, 0, 0, 0, 0, 0x7FFE0000u, 0x7FFE0000u}},
      {"nonsense",
       "MemTotal: lots\nMemAvailable: 99999999999999999999999999 kB\nSwapTotal:\nSwapFree: 5 kB\n",
       "VmSize",
       {sizeof(MEMORYSTATUS), 0, 0, 0, 0, 0, 0x7FFE0000u, 0x7FFE0000u}},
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
