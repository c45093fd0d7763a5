// Test hooks of the stand-in platform: a fake clock, and loading and resetting the registry.
// Only tests use this header; the system itself never does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "wince_clock.h"

namespace wince {

// ---- Clock ----

// Makes `clock` the stand-in's clock (nullptr: the host's clock again) and wakes every waiting
// thread so it re-checks its deadline. The clock is not owned and must outlive its installation.
// A deadline is taken from the clock in use when the wait starts, so install a clock before the
// threads whose waits it should govern start waiting.
void installClock(WinceClock* clock);
inline void restoreClock() { installClock(nullptr); }

// A clock that stands still until the test moves it. Sleep blocks until the clock has been
// advanced past its end, or, with auto-advancing sleeps, advances the clock itself and returns
// at once (for code under test that sleeps on the test's own thread).
class FakeClock : public WinceClock {
 public:
  // 2010-01-01 00:00:00.000 of the local calendar.
  static constexpr int64_t kDefaultLocalMs = 1262304000000LL;

  explicit FakeClock(uint64_t startMs = 0, int64_t localMs = kDefaultLocalMs);
  // Threads still sleeping or waiting on the clock (a timer thread that outlives its test) are
  // sent on first: their sleeps end and their waits re-check against the clock in use.
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Moves the monotonic and the local time forward by `ms` and wakes the waiting threads; waits,
  // sleeps and timers whose deadline is reached then end or fire.
  void advance(uint64_t ms);
  void setAutoAdvanceSleeps(bool on);
  // Blocks, in real time, until at least `count` threads are blocked on a deadline of this clock
  // (a wait with a time-out, or a sleep) and true then. A thread takes its deadline before it
  // blocks, so a test that calls this before advance() knows the advance counts against those
  // deadlines. An advance wakes every blocked thread, and a woken thread counts again only once it
  // blocks anew, so after advance() this waits for threads that went on waiting (or began a new
  // wait), never for a stale count.
  // The wait is bounded: after `limitMs` of real time, or as soon as `ended` (when given) holds
  // (checked every few milliseconds: the thread that was to block has ended), it writes
  // "FakeClock: gave up waiting for <what> ..." to standard error and returns false, so a test
  // asserts on it and fails saying what did not happen instead of hanging:
  //   ASSERT_TRUE(clock.awaitBlockedThreads(1, "the feeder's first wait", [&] { return done; }));
  static constexpr uint32_t kAwaitLimitMs = 20000;
  [[nodiscard]] bool awaitBlockedThreads(int count, std::string_view what,
                                         const std::function<bool()>& ended = nullptr,
                                         uint32_t limitMs = kAwaitLimitMs);
  void awaitBlockedThreads(int count);

  uint64_t monotonicMs() override;
  int64_t localMs() override;
  void setLocalMs(int64_t ms) override;
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t deadlineMs) override;
  void sleep(uint32_t ms) override;

 private:
  std::mutex mutex_;
  std::condition_variable advanced_;  // sleepers wait here
  std::condition_variable blockedChanged_;
  int blocked_ = 0;  // threads blocked on a deadline since the last advance
  uint64_t epoch_ = 0;  // advances so far: a thread blocked in an earlier one no longer counts
  int inside_ = 0;      // threads in sleep() or in a wait with a deadline
  bool retired_ = false;  // the clock is going: nothing blocks on it any more
  std::condition_variable left_;
  uint64_t now_;
  int64_t localBase_;     // local time at monotonic time localAnchor_
  uint64_t localAnchor_;
  bool autoAdvanceSleeps_ = false;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(WinceClock& clock) { installClock(&clock); }
  ~ScopedClock() { restoreClock(); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// ---- Registry ----
//
// The seed file, <device root>/registry.txt, is UTF-8 text in the manner of a .reg file:
//
//   ; comment (a line whose first non-blank character is ';' or '#')
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Apps\Quendrix Java\Device Info]
//   "Name"="Vorn phone"                 REG_SZ (stored as UTF-16 with its terminator)
//   "Size"=dword:0000000e               REG_DWORD, 1 to 8 hexadecimal digits
//   "Blob"=hex:01,02,ff                 REG_BINARY, bytes in hexadecimal separated by commas
//   "Path"=hex(2):41,00,00,00           any type, given as a hexadecimal number in parentheses
//   "List"=multi_sz:"one","two"         REG_MULTI_SZ (each string terminated, then one more NUL)
//   @="default value"                   the key's default (unnamed) value
//
// Sections name a root (HKEY_LOCAL_MACHINE or HKLM, HKEY_CURRENT_USER or HKCU, HKEY_CLASSES_ROOT
// or HKCR, HKEY_USERS or HKU) and a key path; the key is created even when no value follows.
// Value lines belong to the section above them. Inside quotes, \\ stands for a backslash and \"
// for a quote. A hex line that ends with a backslash continues on the next line. Blanks around
// the parts of a line are ignored, as are a leading UTF-8 byte-order mark and a first line
// "REGEDIT4" or "Windows Registry Editor Version 5.00". Any other line that does not parse (and
// every value line under a section that does not parse) is skipped with a message on standard
// error; the rest of the file still loads. A value set twice keeps the last one.

struct SeedResult {
  bool found = false;  // the file could be read (always true for text)
  int values = 0;      // values set
  int skipped = 0;     // lines skipped as malformed
};

// Empties the registry (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS
// remain, without subkeys or values) and forgets every open key handle. With `reseed`, the next
// registry call loads <device root>/registry.txt again (as at process start); without it the
// registry stays empty.
void registryReset(bool reseed = false);
// Loads seed text or a seed file into the registry as it is (call registryReset first for a clean
// tree). `origin` names the text in messages.
SeedResult registryLoadSeedText(std::string_view text, std::string_view origin = "seed");
SeedResult registryLoadSeedFile(const std::string& path);

// ---- Memory status ----

// The memory status computed from the text of /proc/meminfo and of /proc/self/status (for the
// process's mapped size, VmSize); what GlobalMemoryStatus does with the host's files.
void memoryStatusFromText(std::string_view meminfo, std::string_view selfStatus,
                          MEMORYSTATUS* status);

}  // namespace wince
