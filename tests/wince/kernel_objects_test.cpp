// Threads, events, mutexes, waits and critical sections of the stand-in platform.
#include <gtest/gtest.h>
#include <pthread.h>
#include <windows.h>

#include <alloca.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/bounded_wait.h"
#include "tests/support/handle_wait.h"
#include "tests/support/temp_device_root.h"
#include "wince_testing.h"

namespace {

// Generous upper bounds for real-time waits: the tests may run under an emulator on a busy host.
constexpr DWORD kLongWaitMs = 10000;

using SteadyClock = std::chrono::steady_clock;

int64_t elapsedMs(SteadyClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

// Tests that must know their waiters are blocked before they signal run them on a fake clock, on
// which a wait with a time-out counts as blocked (and never times out unless the test moves the
// clock on). A waiter's time-out there; the host-clock waits of these tests stay bounded.
constexpr DWORD kFakeTimeOutMs = 1000;

// Whether `thread` has ended, at most a bounded real time later (the test's own clock may be fake).
::testing::AssertionResult ended(HANDLE thread, std::string_view what) {
  return testsupport::waitUntil([thread] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, what);
}

// A thread that waits on `handle` with `timeout` and exits with the wait's result.
struct WaitArgs {
  HANDLE handle;
  DWORD timeout;
  std::atomic<int>* released;
};

DWORD WINAPI waitThread(LPVOID p) {
  auto* args = static_cast<WaitArgs*>(p);
  DWORD result = WaitForSingleObject(args->handle, args->timeout);
  if (result == WAIT_OBJECT_0 && args->released != nullptr) ++*args->released;
  return result;
}

HANDLE startWaiter(WaitArgs* args) {
  HANDLE thread = CreateThread(nullptr, 0, waitThread, args, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  return thread;
}

DWORD exitCodeOf(HANDLE thread) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  return code;
}

TEST(WinceEvent, AutoResetReleasesExactlyOneOfTwoWaiters) {
  wince::FakeClock clock;
  wince::ScopedClock use(clock);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<int> released{0};
  WaitArgs args{event, kFakeTimeOutMs, &released};
  HANDLE threads[2] = {startWaiter(&args), startWaiter(&args)};
  // Both block first (a set before a wait is kept and still releases just one).
  ASSERT_TRUE(clock.awaitBlockedThreads(2, "both waiters' waits"));

  ASSERT_TRUE(SetEvent(event));
  DWORD first = WAIT_TIMEOUT;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return (first = WaitForMultipleObjects(2, threads, FALSE, 0)) != WAIT_TIMEOUT; }, "one waiter's end"));
  ASSERT_LE(first, WAIT_OBJECT_0 + 1);
  HANDLE other = threads[1 - (first - WAIT_OBJECT_0)];
  // Woken by an advance of no time, the other waiter looks at the event again and waits on.
  clock.advance(0);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the other waiter waiting on",
                                        [&] { return WaitForSingleObject(other, 0) == WAIT_OBJECT_0; }));
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the release must have reset the event";

  ASSERT_TRUE(SetEvent(event));
  ASSERT_TRUE(ended(other, "the other waiter's end"));
  EXPECT_EQ(released.load(), 2);
  for (HANDLE t : threads) {
    EXPECT_EQ(exitCodeOf(t), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(t));
  }
  EXPECT_TRUE(CloseHandle(event));
}

TEST(WinceEvent, ManualResetStaysSignalledUntilReset) {
  wince::FakeClock clock;
  wince::ScopedClock use(clock);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<int> released{0};
  WaitArgs args{event, kFakeTimeOutMs, &released};
  HANDLE threads[3] = {startWaiter(&args), startWaiter(&args), startWaiter(&args)};
  ASSERT_TRUE(clock.awaitBlockedThreads(3, "the three waiters' waits"));
  ASSERT_TRUE(SetEvent(event));
  for (HANDLE t : threads) {
    EXPECT_TRUE(ended(t, "a waiter's end"));
    EXPECT_EQ(exitCodeOf(t), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  EXPECT_EQ(released.load(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(EventModify(event, EVENT_SET));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(EventModify(event, EVENT_RESET));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

TEST(WinceEvent, InitialStateIsHonoured) {
  struct Case {
    BOOL manual, initial;
    DWORD firstWait, secondWait;
  } cases[] = {
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    CloseHandle(event);
  }
}

TEST(WinceNamedObjects, SecondCreationOpensTheSameObject) {
  // A named mutex is seen by other processes through the device root: copies of this test running
  // at once each keep theirs to themselves.
  testsupport::TempDeviceRoot root;
  // Events: the second creation's parameters are ignored; both handles reach one event.
  SetLastError(12345);
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"vornwakeup-test");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "a new object clears the last error";
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"vornwakeup-test");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(SetEvent(second));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "still the manual-reset event";

  // Mutexes: the second handle reaches the mutex the first one owns.
  HANDLE owner = CreateMutexW(nullptr, TRUE, u"Vorn_NativeUI-test");
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE again = CreateMutexW(nullptr, FALSE, u"Vorn_NativeUI-test");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  WaitArgs args{again, 50, nullptr};
  HANDLE other = startWaiter(&args);
  EXPECT_EQ(WaitForSingleObject(other, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(exitCodeOf(other), static_cast<DWORD>(WAIT_TIMEOUT)) << "the mutex is owned";
  CloseHandle(other);

  // Names are one name space across kinds, and compare with case.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"vornwakeup-test"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE otherCase = CreateEventW(nullptr, FALSE, FALSE, u"VORNWAKEUP-TEST");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(otherCase);

  // A name lives only as long as a handle of its object.
  CloseHandle(first);
  CloseHandle(second);
  HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, u"vornwakeup-test");
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(fresh);
  ReleaseMutex(owner);
  CloseHandle(owner);
  CloseHandle(again);
}

TEST(WinceMutex, IsRecursiveAndOnlyTheOwnerReleasesIt) {
  wince::FakeClock clock;
  wince::ScopedClock use(clock);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";

  WaitArgs args{mutex, kFakeTimeOutMs, nullptr};
  HANDLE other = startWaiter(&args);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the other thread's wait"));
  ASSERT_TRUE(ReleaseMutex(mutex));
  // Woken by an advance of no time, the waiter looks at the mutex again and waits on.
  clock.advance(0);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the other thread waiting on",
                                        [&] { return WaitForSingleObject(other, 0) == WAIT_OBJECT_0; }))
      << "still owned once";
  ASSERT_TRUE(ReleaseMutex(mutex));
  ASSERT_TRUE(ended(other, "the other thread's end"));
  EXPECT_EQ(exitCodeOf(other), WAIT_OBJECT_0);
  // The waiter took the mutex and ended without releasing it: nobody else gets it.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ReleaseMutex(mutex));
  CloseHandle(other);
  CloseHandle(mutex);
}

TEST(WinceWait, TimesOutAfterAboutItsTime) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  for (DWORD timeout : {0u, 30u, 120u}) {
    SCOPED_TRACE(timeout);
    auto start = SteadyClock::now();
    EXPECT_EQ(WaitForSingleObject(event, timeout), static_cast<DWORD>(WAIT_TIMEOUT));
    int64_t took = elapsedMs(start);
    EXPECT_GE(took, static_cast<int64_t>(timeout) - 1);  // ticks count whole milliseconds
    EXPECT_LT(took, static_cast<int64_t>(timeout) + 5000);
  }
  CloseHandle(event);
}

// A blocked wait ends when its object is signalled, with none of its time-out passed (on a fake
// clock that does not move).
TEST(WinceWait, EndsEarlyWhenSignalled) {
  wince::FakeClock clock(1000);
  wince::ScopedClock use(clock);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WaitArgs args{event, kFakeTimeOutMs, nullptr};
  HANDLE waiter = startWaiter(&args);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the waiter's wait"));
  ASSERT_TRUE(SetEvent(event));
  ASSERT_TRUE(ended(waiter, "the waiter's end"));
  EXPECT_EQ(exitCodeOf(waiter), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount(), 1000u);
  CloseHandle(waiter);
  CloseHandle(event);
}

TEST(WinceWait, RejectsBadHandlesAndArguments) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(bad));
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex)) << "a mutex is not an event";
  HANDLE pair[2] = {mutex, mutex};
  EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, pair, FALSE, 0), WAIT_FAILED);
  CloseHandle(mutex);
}

TEST(WinceWait, MultipleObjectsGivesTheLowestSignalledIndex) {
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE e : events) CloseHandle(e);
}

TEST(WinceFakeClock, TimeOutsAndSleepsFollowTheFakeClock) {
  wince::FakeClock clock(1000);
  wince::ScopedClock use(clock);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WaitArgs args{event, 5000, nullptr};
  HANDLE waiter = startWaiter(&args);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the waiter's wait"));
  clock.advance(4999);
  // Woken by the advance, the waiter waits on: 1 ms of the time-out is left.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the waiter going on with 1 ms left"));
  EXPECT_EQ(exitCodeOf(waiter), static_cast<DWORD>(STILL_ACTIVE)) << "1 ms of the time-out left";
  clock.advance(1);
  ASSERT_TRUE(testsupport::waitForHandle(waiter, "the waiter's end after its time-out"));
  EXPECT_EQ(exitCodeOf(waiter), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 6000u);
  CloseHandle(waiter);

  // A sleeping thread wakes when the clock passes the end of its sleep.
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(10000);
    woke = true;
  });
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the sleep"));
  clock.advance(9999);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the sleep going on with 1 ms left"));
  EXPECT_FALSE(woke.load());
  clock.advance(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());

  // Sleeps on the test's own thread can move the clock themselves.
  clock.setAutoAdvanceSleeps(true);
  Sleep(1000000);
  EXPECT_EQ(GetTickCount(), 6000u + 10000u + 1000000u);
  CloseHandle(event);
}

TEST(WinceFakeClock, TickCountWrapsAndWaitsSpanTheWrap) {
  wince::FakeClock clock(0xFFFFFFF0u);
  wince::ScopedClock use(clock);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WaitArgs args{event, 100, nullptr};
  HANDLE waiter = startWaiter(&args);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the waiter's wait"));
  clock.advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the waiter going on across the wrap"));
  EXPECT_EQ(exitCodeOf(waiter), static_cast<DWORD>(STILL_ACTIVE));
  clock.advance(0x50);
  ASSERT_TRUE(testsupport::waitForHandle(waiter, "the waiter's end after its time-out"));
  EXPECT_EQ(exitCodeOf(waiter), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(waiter);
  CloseHandle(event);
}

struct ThreadProbe {
  HANDLE go;
  DWORD seenId = 0;
  size_t stackSize = 0;
  bool deepStackOk = false;
  size_t deepBytes = 0;
};

DWORD WINAPI probeThread(LPVOID p) {
  auto* probe = static_cast<ThreadProbe*>(p);
  probe->seenId = GetCurrentThreadId();
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &probe->stackSize);
    pthread_attr_destroy(&attr);
  }
  if (probe->deepBytes != 0) {
    // Use the stack far beyond the host's default, as the VM thread does with its Java heap.
    volatile char* block = static_cast<volatile char*>(alloca(probe->deepBytes));
    block[0] = 1;
    block[probe->deepBytes / 2] = 2;
    block[probe->deepBytes - 1] = 3;
    probe->deepStackOk = block[0] + block[probe->deepBytes / 2] + block[probe->deepBytes - 1] == 6;
  }
  if (probe->go != nullptr) {
    EXPECT_TRUE(testsupport::waitForHandle(probe->go, "the test's go to end the thread"));
  }
  return 0x1234;
}

TEST(WinceThread, RunsWithItsIdAndExitCode) {
  ThreadProbe probe;
  probe.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, probeThread, &probe, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(exitCodeOf(thread), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(probe.go);
  EXPECT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  EXPECT_EQ(exitCodeOf(thread), 0x1234u);
  EXPECT_EQ(probe.seenId, id);
  CloseHandle(thread);
  CloseHandle(probe.go);

  EXPECT_EQ(CreateThread(nullptr, 0, probeThread, &probe, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(WinceThread, StackReservationIsTheThreadsStack) {
  // 16 MB: more than the host's default thread stack, so only an honoured reservation holds the
  // 15 MB block.
  const DWORD reservation = 16u << 20;
  ThreadProbe probe;
  probe.go = nullptr;
  probe.deepBytes = 15u << 20;
  HANDLE thread = CreateThread(nullptr, reservation, probeThread, &probe,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.deepStackOk);
  EXPECT_GE(probe.stackSize, reservation);
  CloseHandle(thread);

  // The VM thread's reservation, 4 MB for the heap and 64 KB for its frames. (The host may hand
  // a thread a larger stack that it keeps from an ended thread.)
  ThreadProbe vm;
  vm.go = nullptr;
  thread = CreateThread(nullptr, 4259840, probeThread, &vm, STACK_SIZE_PARAM_IS_A_RESERVATION,
                        nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_GE(vm.stackSize, 4259840u);
  CloseHandle(thread);
}

TEST(WinceThread, PriorityIsRecorded) {
  ThreadProbe probe;
  probe.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, probeThread, &probe, 0, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(thread), 1);
  for (int bad : {-1, 8, 251}) {
    EXPECT_FALSE(SetThreadPriority(thread, bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_IDLE);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  SetEvent(probe.go);
  WaitForSingleObject(thread, kLongWaitMs);
  CloseHandle(thread);
  CloseHandle(probe.go);
}

TEST(WinceThread, LastErrorIsPerThread) {
  SetLastError(5);
  std::thread other([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(7);
    EXPECT_EQ(GetLastError(), 7u);
  });
  other.join();
  EXPECT_EQ(GetLastError(), 5u);
}

TEST(WinceCriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread other([&] {
      got = TryEnterCriticalSection(&section);
      if (got) LeaveCriticalSection(&section);
    });
    other.join();
    return got;
  };
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&section);
  EXPECT_FALSE(otherTries()) << "entered twice, left once";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(otherTries());

  // Counting under contention loses no increment.
  int counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        EnterCriticalSection(&section);
        int seen = counter;
        if (i % 50 == 0) std::this_thread::yield();
        counter = seen + 1;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 2000);
  DeleteCriticalSection(&section);
}

TEST(WinceCriticalSectionDeathTest, LeavingWithoutOwningStopsTheProcess) {
  EXPECT_EXIT(
      {
        CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        LeaveCriticalSection(&section);
      },
      testing::ExitedWithCode(3), "STAND-IN CHECK FAILED");
}

}  // namespace
