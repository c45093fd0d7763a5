// The stand-in's clock: the host's clock by default, a test's clock when one is installed, and the
// listeners through which a clock whose time jumps wakes the families' waiting threads.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "wince/wince_check.h"
#include "wince_testing.h"

namespace wince {
namespace {

// The host's local wall-clock time in milliseconds since 1970-01-01 00:00 of the local calendar.
int64_t hostLocalMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  tm local{};
  int64_t offsetSeconds = 0;
  if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
  return (static_cast<int64_t>(ts.tv_sec) + offsetSeconds) * 1000 + ts.tv_nsec / 1000000;
}

// The host's clock. Its monotonic count is the host's CLOCK_MONOTONIC, which is also the epoch of
// std::chrono::steady_clock, so deadlines convert to the condition variable's clock exactly.
class HostClock final : public WinceClock {
 public:
  uint64_t monotonicMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  int64_t localMs() override { return hostLocalMs() + offset_.load(); }
  // The device's clock moves; the host's is never touched.
  void setLocalMs(int64_t ms) override { offset_.store(ms - hostLocalMs()); }
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint64_t deadlineMs) override {
    if (deadlineMs == kNoDeadline) {
      cv.wait(lock);
      return;
    }
    using namespace std::chrono;
    cv.wait_until(lock, steady_clock::time_point(duration_cast<steady_clock::duration>(
                            milliseconds(static_cast<int64_t>(deadlineMs)))));
  }
  void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::atomic<int64_t> offset_{0};
};

HostClock& hostClock() {
  static HostClock* clock = new HostClock();  // never destroyed: threads may use it during exit
  return *clock;
}

std::atomic<WinceClock*> g_installed{nullptr};

constexpr int kMaxListeners = 16;
std::atomic<void (*)()> g_listeners[kMaxListeners];
std::atomic<int> g_listenerCount{0};

}  // namespace

WinceClock& currentClock() {
  WinceClock* clock = g_installed.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : hostClock();
}

void addClockListener(void (*wake)()) {
  int slot = g_listenerCount.fetch_add(1);
  WINCE_CHECK(slot < kMaxListeners);
  g_listeners[slot].store(wake, std::memory_order_release);
}

void notifyClockListeners() {
  int count = g_listenerCount.load();
  if (count > kMaxListeners) count = kMaxListeners;
  for (int i = 0; i < count; ++i) {
    void (*wake)() = g_listeners[i].load(std::memory_order_acquire);
    if (wake != nullptr) wake();
  }
}

void installClock(WinceClock* clock) {
  g_installed.store(clock, std::memory_order_release);
  notifyClockListeners();
}

// ---- FakeClock ----

FakeClock::FakeClock(uint64_t startMs, int64_t localMs)
    : now_(startMs), localBase_(localMs), localAnchor_(startMs) {}

FakeClock::~FakeClock() {
  // A thread of the stand-in (a timer's, say) may outlive the test that installed this clock and
  // still sleep or wait on it: it is sent on (its sleep ends, its wait re-checks against the clock
  // in use), and the clock goes only once no thread is inside it any more.
  std::unique_lock<std::mutex> lock(mutex_);
  retired_ = true;
  advanced_.notify_all();
  lock.unlock();
  notifyClockListeners();
  lock.lock();
  if (!left_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ == 0; })) {
    std::fprintf(stderr, "FakeClock: %d threads still wait on the clock as it goes\n", inside_);
    std::abort();
  }
}

void FakeClock::advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    // Every blocked thread is about to be woken: none counts until it blocks again.
    ++epoch_;
    blocked_ = 0;
  }
  advanced_.notify_all();
  notifyClockListeners();
}

void FakeClock::setAutoAdvanceSleeps(bool on) {
  std::lock_guard<std::mutex> guard(mutex_);
  autoAdvanceSleeps_ = on;
}

uint64_t FakeClock::monotonicMs() {
  std::lock_guard<std::mutex> guard(mutex_);
  return now_;
}

int64_t FakeClock::localMs() {
  std::lock_guard<std::mutex> guard(mutex_);
  return localBase_ + static_cast<int64_t>(now_ - localAnchor_);
}

void FakeClock::setLocalMs(int64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  localBase_ = ms;
  localAnchor_ = now_;
}

bool FakeClock::awaitBlockedThreads(int count, std::string_view what, const std::function<bool()>& ended,
                                    uint32_t limitMs) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(limitMs);
  // Whether a thread has ended is only seen by asking; a few milliseconds between the questions
  // cost nothing against the limit.
  constexpr auto kEndedCheck = milliseconds(5);
  std::unique_lock<std::mutex> lock(mutex_);
  bool threadEnded = false;
  while (blocked_ < count) {
    const auto now = steady_clock::now();
    if (now >= deadline) break;
    if (ended) {
      lock.unlock();
      const bool gone = ended();
      lock.lock();
      if (gone && blocked_ < count) {
        threadEnded = true;
        break;
      }
      blockedChanged_.wait_until(lock, std::min(deadline, now + kEndedCheck));
    } else {
      blockedChanged_.wait_until(lock, deadline);
    }
  }
  if (blocked_ >= count) return true;
  const std::string why =
      threadEnded ? "the thread that was to block has ended" : std::to_string(limitMs) + " ms of real time passed";
  std::fprintf(stderr, "FakeClock: gave up waiting for %.*s (%d of %d threads blocked on the clock): %s\n",
               static_cast<int>(what.size()), what.data(), blocked_, count, why.c_str());
  std::fflush(stderr);
  return false;
}

void FakeClock::awaitBlockedThreads(int count) {
  if (!awaitBlockedThreads(count, "threads blocked on the clock")) std::abort();
}

void FakeClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint64_t deadlineMs) {
  // The caller holds its family's lock, which the listeners take before they notify, so an
  // advance between this check and the wait still wakes the wait.
  if (deadlineMs == kNoDeadline) {
    cv.wait(lock);
    return;
  }
  uint64_t epoch;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (now_ >= deadlineMs || retired_) return;
    epoch = epoch_;
    ++blocked_;
    ++inside_;
  }
  blockedChanged_.notify_all();
  cv.wait(lock);
  std::lock_guard<std::mutex> guard(mutex_);
  if (epoch_ == epoch) --blocked_;  // an advance has already stopped counting this thread
  if (--inside_ == 0) left_.notify_all();
}

void FakeClock::sleep(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (autoAdvanceSleeps_) {
    lock.unlock();
    advance(ms);
    return;
  }
  const uint64_t deadline = now_ + ms;
  ++inside_;
  while (now_ < deadline && !retired_) {
    // Each advance wakes the sleeper; one that must sleep on blocks (and counts) anew.
    const uint64_t epoch = epoch_;
    ++blocked_;
    blockedChanged_.notify_all();
    advanced_.wait(lock, [&] { return epoch_ != epoch || retired_; });
  }
  if (--inside_ == 0) left_.notify_all();
}

}  // namespace wince
