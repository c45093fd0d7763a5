// Helpers shared by the window-system tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>

#include "wince_ui_testing.h"

namespace uitest {

// Every test process listens for other processes in a temporary folder of its own, not in the
// user's device folder; the folder goes when the process ends.
inline const bool kPrivateIpcFolder = [] {
  static std::string path;
  char tmpl[] = "/tmp/wince-ui-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  path = tmpl;
  WinceUi_SetIpcFolder(path.c_str());
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  });
  return true;
}();

// Stops the process when a test that could deadlock has not finished in time, so a hang shows up
// as a failure with a message instead of a CTest time-out.
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lk(m_);
      if (!cv_.wait_for(lk, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "watchdog: the test did not finish in %d s (deadlock?)\n", seconds);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lk(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Registers a window class once per process (every test runs in a process of its own, but a test
// may register several).
inline void registerClass(const char16_t* name, WNDPROC proc, HBRUSH background = nullptr) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  RegisterClassW(&wc);
}

// Runs the calling thread's message loop until `done` holds or WM_QUIT arrives.
template <typename Pred>
void pumpUntil(Pred done) {
  MSG msg;
  while (!done()) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) return;
    DispatchMessageW(&msg);
  }
}

// Handles every message that is waiting, translating keys as a message loop does.
inline void pumpWaiting() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace uitest
