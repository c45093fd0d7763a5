// Waiting in tests. Every wait is bounded and says what it waited for, so that a test whose
// condition never comes fails with that message instead of hanging until CTest's time-out:
//
//   ASSERT_TRUE(testsupport::waitUntil([&] { return runs() == 1; }, "the loop's first run"));
//
// waitUntil is for conditions that nothing announces (another thread's progress, a record that
// fills, a file another process writes): it looks again every millisecond. Where the code under
// test has an event, a message or the stand-in's fake clock, wait on that instead (the fake clock's
// awaitBlockedThreads, uitest::pumpUntil with a Watchdog, WaitForSingleObject with a time-out).
// A test never sleeps to let something happen: to show that something does not happen, it waits
// for a later thing that must come after it (a thread blocking again on the fake clock, a reply).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace testsupport {

// Far beyond what any condition takes on a loaded machine, far below CTest's time-out.
inline constexpr int kWaitLimitMs = 20000;

template <class Done>
::testing::AssertionResult waitUntil(Done done, std::string_view what, int limitMs = kWaitLimitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "gave up after " << limitMs << " ms waiting for " << what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionSuccess();
}

// A one-way signal from one thread to another on the host's clock (not the stand-in's, which a test
// may have stopped): set() once, wait() for it at most a limit.
class Signal {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = false;
  }
  ::testing::AssertionResult wait(std::string_view what, int limitMs = kWaitLimitMs) {
    std::unique_lock<std::mutex> lock(lock_);
    if (changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return set_; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "gave up after " << limitMs << " ms waiting for " << what;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace testsupport
