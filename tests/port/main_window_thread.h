// A main window on a thread of its own for the port's tests: its procedure hands message 0x466
// and WM_HELP on as the main window's does.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

#include "port/jpl_platform_request.h"
#include "tests/support/bounded_wait.h"
#include "tests/wince/ui_support.h"

namespace porttest {

// The window is g_mainWindow while the object lives. Besides the two messages, WM_USER ends the
// thread's loop and WM_USER + 1 sets the signal in wParam.
class MainWindowThread {
 public:
  MainWindowThread() {
    thread_ = std::thread([this] {
      uitest::registerClass(kClass, procedure);
      HWND hwnd = CreateWindowExW(0, kClass, u"Quendrix Vorn MIDP 2.0", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      window_.store(hwnd);
      created_.set();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
      DestroyWindow(hwnd);
    });
    if (const auto created = created_.wait("the main window's thread to make its window"); !created) {
      ADD_FAILURE() << created.message();
    }
    g_mainWindow = window_.load();
  }
  ~MainWindowThread() {
    g_mainWindow = nullptr;
    PostMessageW(window_.load(), WM_USER, 0, 0);
    thread_.join();
    // The real main window of a later test registers the class with its own procedure.
    UnregisterClassW(kClass, nullptr);
  }
  HWND window() const { return window_.load(); }
  // Waits until everything posted before has been handled (a sent message would overtake them).
  void sync() {
    testsupport::Signal done;
    PostMessageW(window_.load(), WM_USER + 1, reinterpret_cast<WPARAM>(&done), 0);
    EXPECT_TRUE(done.wait("the main window's thread to handle what was posted before"));
  }

 private:
  static constexpr char16_t kClass[] = u"Vorn";
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kVornPlatformRequest) {
      Vorn_onPlatformRequest(hwnd, wParam);
      return 0;
    }
    if (msg == WM_HELP) {
      Vorn_openHelp();
      return 0;
    }
    if (msg == WM_USER) {
      PostQuitMessage(0);
      return 0;
    }
    if (msg == WM_USER + 1) {
      reinterpret_cast<testsupport::Signal*>(wParam)->set();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  std::atomic<HWND> window_{nullptr};
  testsupport::Signal created_;
  std::thread thread_;
};

}  // namespace porttest
