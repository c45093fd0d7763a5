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
// as a failure that names the test instead of a CTest time-out. It bounds the waits that have no
// limit of their own (a message loop waiting for what a test thread sends it).
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "the test";
    thread_ = std::thread([this, seconds, name] {
      std::unique_lock<std::mutex> lk(m_);
      if (!cv_.wait_for(lk, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "watchdog: %s did not finish in %d s (deadlock?)\n", name.c_str(), seconds);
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

// Registers a window class with this procedure. A class of the name that an earlier test of the
// process registered with another procedure is replaced (its windows must be gone by then), so
// that a test's windows get the procedure it gives whether the test runs alone or after others.
inline void registerClass(const char16_t* name, WNDPROC proc, HBRUSH background = nullptr) {
  WNDCLASSW existing{};
  if (GetClassInfoW(nullptr, name, &existing)) {
    if (existing.lpfnWndProc == proc && existing.hbrBackground == background) return;
    EXPECT_TRUE(UnregisterClassW(name, nullptr)) << "a window of an earlier test's class is left";
  }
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
