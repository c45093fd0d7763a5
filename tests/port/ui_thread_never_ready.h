// A UI thread whose body never signals readiness, for the tests of start-up's 10 s time-out on the
// stand-in's fake clock.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

#include "port/vorn_main_window.h"
#include "wince_testing.h"

namespace porttest {

// While the object lives, the UI thread's body waits until release() (or the object's end) and
// never gets ready.
class UiThreadNeverReady {
 public:
  UiThreadNeverReady() {
    releaseEvent() = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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

  // With the VM thread about to wait for readiness on `clock`: lets 1 ms less than the time-out
  // pass, calls `stillWaiting` (the start must not have ended yet), lets the last millisecond pass
  // and returns once the VM thread waits for the UI thread to end.
  static void runOutTheWait(wince::FakeClock& clock, const std::function<void()>& stillWaiting) {
    clock.awaitBlockedThreads(1);  // the wait for readiness
    clock.advance(kVornUiReadyTimeoutMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stillWaiting();
    clock.advance(1);
    clock.awaitBlockedThreads(1);  // the wait for the thread to end
  }
  // Lets the body, and so the UI thread, end.
  static void release() { SetEvent(releaseEvent()); }

 private:
  static HANDLE& releaseEvent() {
    static HANDLE event = nullptr;
    return event;
  }
  static void body(HINSTANCE, HANDLE) { WaitForSingleObject(releaseEvent(), INFINITE); }
};

}  // namespace porttest
