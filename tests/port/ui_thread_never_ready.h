// A UI thread whose body never signals readiness, for the tests of start-up's 10 s time-out on the
// stand-in's fake clock.
#pragma once

#include <windows.h>

#include <functional>

#include "port/vorn_main_window.h"
#include "tests/support/bounded_wait.h"
#include "wince_testing.h"

namespace porttest {

// While the object lives, the UI thread's body waits until release() (or the object's end) and
// never gets ready.
class UiThreadNeverReady {
 public:
  UiThreadNeverReady() {
    released().clear();
    entered().clear();
    Vorn_setUiThreadBodyForTesting(body);
  }
  ~UiThreadNeverReady() {
    release();
    Vorn_setUiThreadBodyForTesting(nullptr);
  }
  UiThreadNeverReady(const UiThreadNeverReady&) = delete;
  UiThreadNeverReady& operator=(const UiThreadNeverReady&) = delete;

  // With the VM thread about to wait for readiness on `clock`: once the UI thread is in its body
  // (so it lives on, not ready, until released), lets 1 ms less than the time-out pass, calls
  // `stillWaiting` (the start must not have ended yet), lets the last millisecond pass and returns
  // once the VM thread waits for the UI thread to end. `vmEnded` tells whether the VM thread's
  // work has ended, which ends each wait at once.
  static ::testing::AssertionResult runOutTheWait(wince::FakeClock& clock, const std::function<void()>& stillWaiting,
                                                  const std::function<bool()>& vmEnded) {
    if (auto inBody = entered().wait("the UI thread's body"); !inBody) return inBody;
    if (!clock.awaitBlockedThreads(1, "the VM thread's wait for the UI thread to get ready", vmEnded)) {
      return ::testing::AssertionFailure() << "no wait for readiness";
    }
    clock.advance(kVornUiReadyTimeoutMs - 1);
    if (!clock.awaitBlockedThreads(1, "the wait for readiness going on with 1 ms left", vmEnded)) {
      return ::testing::AssertionFailure() << "the wait for readiness ended early";
    }
    stillWaiting();
    clock.advance(1);
    if (!clock.awaitBlockedThreads(1, "the VM thread's wait for the UI thread to end", vmEnded)) {
      return ::testing::AssertionFailure() << "no wait for the UI thread's end";
    }
    return ::testing::AssertionSuccess();
  }
  // Lets the body, and so the UI thread, end.
  static void release() { released().set(); }

 private:
  // On the host's clock: the tests that use this run the stand-in's clock themselves.
  static testsupport::Signal& released() {
    static testsupport::Signal signal;
    return signal;
  }
  static testsupport::Signal& entered() {
    static testsupport::Signal signal;
    return signal;
  }
  static void body(HINSTANCE, HANDLE) {
    entered().set();
    EXPECT_TRUE(released().wait("the test to let the never-ready UI thread end"));
  }
};

}  // namespace porttest
