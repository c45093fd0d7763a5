// Time of the stand-in platform: SYSTEMTIME and FILETIME, the local time, the tick count and the
// one-shot multimedia timer, under the host's clock and under a fake one.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <vector>

#include "tests/support/bounded_wait.h"
#include "wince_testing.h"

namespace {

constexpr DWORD kLongWaitMs = 10000;

uint64_t ticksOf(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fileTimeOf(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::string show(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u (%u) %02u:%02u:%02u.%03u", t.wYear, t.wMonth,
                t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

TEST(WinceTime, SystemTimeAndFileTimeConvertBothWays) {
  // Reference values computed independently (proleptic Gregorian calendar, 100 ns since 1601).
  struct Case {
    SYSTEMTIME time;  // with its day of the week
    uint64_t ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1601, 1, 1, 1, 0, 0, 0, 1}, 0x2710},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 0x19db1ded53e8000ULL},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 0x1bf82b162c9fc50ULL},
      {{2009, 5, 3, 6, 23, 59, 59, 999}, 0x1c9cea6c3b398f0ULL},
      {{9999, 12, 5, 31, 23, 59, 59, 999}, 0x24c85a5ed1c018f0ULL},
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7fff35f4f06c58f0ULL},
  };
  for (Case c : cases) {
    SYSTEMTIME expected = c.time;
    SCOPED_TRACE(show(expected));
    FILETIME ft{};
    SYSTEMTIME input = expected;
    input.wDayOfWeek = 6;  // ignored on input
    ASSERT_TRUE(SystemTimeToFileTime(&input, &ft));
    EXPECT_EQ(ticksOf(ft), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(show(back), show(expected));
  }
}

TEST(WinceTime, ImpossibleTimesAreRefused) {
  SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 23, 59, 59, 999},  // before 1601
      {30828, 1, 0, 1, 0, 0, 0, 0},        // after 30827
      {2001, 2, 0, 29, 0, 0, 0, 0},        // not a leap year
      {1900, 2, 0, 29, 0, 0, 0, 0},        // a century that is not a leap year
      {2009, 13, 0, 1, 0, 0, 0, 0},   {2009, 0, 0, 1, 0, 0, 0, 0},   {2009, 4, 0, 31, 0, 0, 0, 0},
      {2009, 4, 0, 0, 0, 0, 0, 0},    {2009, 4, 0, 1, 24, 0, 0, 0},  {2009, 4, 0, 1, 0, 60, 0, 0},
      {2009, 4, 0, 1, 0, 0, 60, 0},   {2009, 4, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& t : bad) {
    SCOPED_TRACE(show(t));
    FILETIME ft{123, 456};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetLocalTime(&t));
  }
  SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));

  SYSTEMTIME out{};
  for (uint64_t ticks : {0x7fff35f4f06c58f0ULL + 10000, 0x8000000000000000ULL, ~0ULL}) {
    FILETIME big = fileTimeOf(ticks);
    EXPECT_FALSE(FileTimeToSystemTime(&big, &out)) << std::hex << ticks;
  }
}

TEST(WinceTime, LocalTimeFollowsTheFakeClockAndSetLocalTime) {
  wince::FakeClock clock;  // 2010-01-01 00:00:00.000, a Friday
  wince::ScopedClock use(clock);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(show(now), show(SYSTEMTIME{2010, 1, 5, 1, 0, 0, 0, 0}));
  clock.advance(((24 + 1) * 60 + 1) * 60000 + 1001);
  GetLocalTime(&now);
  EXPECT_EQ(show(now), show(SYSTEMTIME{2010, 1, 6, 2, 1, 1, 1, 1}));

  SYSTEMTIME set{2012, 2, 0, 29, 23, 59, 59, 500};
  ASSERT_TRUE(SetLocalTime(&set));
  clock.advance(500);
  GetLocalTime(&now);
  EXPECT_EQ(show(now), show(SYSTEMTIME{2012, 3, 4, 1, 0, 0, 0, 0}));
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(((24 + 1) * 60 + 1) * 60000 + 1001 + 500))
      << "setting the local time leaves the tick count alone";
}

TEST(WinceTime, LocalTimeOfTheHostClockAndItsOffset) {
  auto hostNow = [] {
    time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    return local;
  };
  tm host = hostNow();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SYSTEMTIME hostTime{static_cast<WORD>(host.tm_year + 1900), static_cast<WORD>(host.tm_mon + 1), 0,
                      static_cast<WORD>(host.tm_mday), static_cast<WORD>(host.tm_hour),
                      static_cast<WORD>(host.tm_min), static_cast<WORD>(host.tm_sec), 0};
  FILETIME a, b;
  ASSERT_TRUE(SystemTimeToFileTime(&now, &a));
  ASSERT_TRUE(SystemTimeToFileTime(&hostTime, &b));
  int64_t apartMs = (static_cast<int64_t>(ticksOf(a)) - static_cast<int64_t>(ticksOf(b))) / 10000;
  EXPECT_LT(std::llabs(apartMs), 3000) << "device time " << show(now);
  EXPECT_EQ(now.wDayOfWeek, host.tm_wday);

  // Moving the device's clock moves only the device's clock.
  SYSTEMTIME past{2001, 1, 0, 1, 12, 0, 0, 0};
  ASSERT_TRUE(SetLocalTime(&past));
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2001);
  EXPECT_EQ(now.wMonth, 1);
  EXPECT_EQ(hostNow().tm_year, host.tm_year);
  ASSERT_TRUE(SetLocalTime(&hostTime));
}

// The tick count moves with the host's monotonic clock: 30 ms of it are 30 ms of the host's, give or
// take the whole milliseconds each side counts in.
TEST(WinceTime, TickCountOfTheHostClockAdvances) {
  using std::chrono::steady_clock;
  const auto hostBefore = steady_clock::now();
  const DWORD before = GetTickCount();
  ASSERT_TRUE(testsupport::waitUntil([&] { return GetTickCount() - before >= 30; }, "30 ms of ticks"));
  const DWORD ticks = GetTickCount() - before;
  const auto hostMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - hostBefore).count();
  EXPECT_LE(static_cast<int64_t>(ticks), hostMs + 2) << "ticks ran ahead of the host's clock";
  EXPECT_GE(ticks, 30u);
  EXPECT_LT(ticks, 5000u);
}

// ---- Multimedia timer ----

struct TimerLog {
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};
  std::atomic<UINT> id{0};
  HANDLE fired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<DWORD_PTR> order;  // written only by the timer thread
  ~TimerLog() { CloseHandle(fired); }
};

void CALLBACK onTimer(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* log = reinterpret_cast<TimerLog*>(user);
  ++log->calls;
  log->thread = GetCurrentThreadId();
  log->id = id;
  SetEvent(log->fired);
}

// For the manual-reset events of the logs: looking does not reset them. Under a fake clock a test
// looks again and again on the host's clock (a wait on the fake one would never time out).
bool signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Timers fire one at a time on the timer thread in the order of their deadlines: once a later one
// has fired, an earlier one that was to fire again would have done so.
void awaitLaterTimer(UINT delayMs) {
  TimerLog later;
  ASSERT_NE(timeSetEvent(delayMs, 0, onTimer, reinterpret_cast<DWORD_PTR>(&later), TIME_ONESHOT), 0u);
  ASSERT_EQ(WaitForSingleObject(later.fired, kLongWaitMs), WAIT_OBJECT_0) << "the later timer";
  EXPECT_EQ(later.calls.load(), 1);
}

TEST(WinceTimer, OneShotFiresOnceOnItsOwnThread) {
  TimerLog log;
  auto start = std::chrono::steady_clock::now();
  UINT id = timeSetEvent(20, 0, onTimer, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(log.fired, kLongWaitMs), WAIT_OBJECT_0);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 19);
  awaitLaterTimer(100);
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_EQ(log.id.load(), id);
  EXPECT_NE(log.thread.load(), GetCurrentThreadId());
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM)) << "already fired";

  // The kernel's slice timer is set again after every yield; each one fires once.
  ResetEvent(log.fired);
  UINT next = timeSetEvent(0, 0, onTimer, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
  EXPECT_NE(next, id);
  ASSERT_EQ(WaitForSingleObject(log.fired, kLongWaitMs), WAIT_OBJECT_0);
  awaitLaterTimer(20);
  EXPECT_EQ(log.calls.load(), 2);
}

TEST(WinceTimer, FollowsTheFakeClockAndCanBeKilled) {
  wince::FakeClock clock(500);
  wince::ScopedClock use(clock);
  TimerLog log;
  UINT id = timeSetEvent(10, 0, onTimer, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  UINT killed = timeSetEvent(5, 0, onTimer, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
  EXPECT_EQ(timeKillEvent(killed), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeKillEvent(killed), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // The timer thread waits on the clock for the timer's deadline.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the timer thread's wait"));
  clock.advance(9);
  // Woken by the advance, it waits on: 1 ms is left.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the timer thread waiting on with 1 ms left",
                                        [&] { return log.calls.load() != 0; }));
  EXPECT_EQ(log.calls.load(), 0);
  clock.advance(1);
  ASSERT_TRUE(testsupport::waitUntil([&] { return signalled(log.fired); }, "the timer's call"));
  // A later timer fires after anything due before it (the killed one, the fired one again).
  TimerLog later;
  ASSERT_NE(timeSetEvent(1000, 0, onTimer, reinterpret_cast<DWORD_PTR>(&later), TIME_ONESHOT), 0u);
  clock.advance(1000);
  ASSERT_TRUE(testsupport::waitUntil([&] { return signalled(later.fired); }, "the later timer's call"));
  EXPECT_EQ(log.calls.load(), 1) << "one-shot, and the killed timer never fires";
  EXPECT_EQ(log.id.load(), id);
}

TimerLog* g_orderLog = nullptr;

void CALLBACK recordOrder(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  g_orderLog->order.push_back(user);
  if (g_orderLog->order.size() == 3) SetEvent(g_orderLog->fired);
}

TEST(WinceTimer, DueTimersFireInDeadlineOrder) {
  wince::FakeClock clock;
  wince::ScopedClock use(clock);
  TimerLog log;
  g_orderLog = &log;
  for (DWORD_PTR delay : {30, 10, 20}) {
    ASSERT_NE(timeSetEvent(static_cast<UINT>(delay), 0, recordOrder, delay, TIME_ONESHOT), 0u);
  }
  clock.advance(30);
  ASSERT_TRUE(testsupport::waitUntil([&] { return signalled(log.fired); }, "the three timers' calls"));
  EXPECT_EQ(log.order, (std::vector<DWORD_PTR>{10, 20, 30}));
}

TEST(WinceTimer, RefusesWhatItDoesNotProvide) {
  TimerLog log;
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, onTimer, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC), 0u);
  EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

}  // namespace
