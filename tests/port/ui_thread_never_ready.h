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
    releaseEvent() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    entered().clear();
    Vorn_setUiThreadBodyForTesting(body);
  }
  ~UiThreadNeverReady() {
    release();
    Vorn_setUiThreadBodyForTesting(nullptr);
    CloseHandle(releaseEvent());
    releaseEvent() = nullptr;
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
  static void release() { SetEvent(releaseEvent()); }

 private:
  static HANDLE& releaseEvent() {
    static HANDLE event = nullptr;
    return event;
  }
  static testsupport::Signal& entered() {
    static testsupport::Signal signal;
    return signal;
  }
  static void body(HINSTANCE, HANDLE) {
    entered().set();
    WaitForSingleObject(releaseEvent(), INFINITE);
  }
};

}  // namespace porttest
