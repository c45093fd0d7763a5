// A main window on a thread of its own for the port's tests: its procedure hands message 0x466
// and WM_HELP on as the main window's does.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

#include "port/jpl_platform_request.h"

namespace porttest {

// The window is g_mainWindow while the object lives. Besides the two messages, WM_USER ends the
// thread's loop and WM_USER + 1 signals the event in wParam.
class MainWindowThread {
 public:
  MainWindowThread() {
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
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
          SetEvent(reinterpret_cast<HANDLE>(wParam));
          return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
      };
      wc.lpszClassName = u"Vorn";
      RegisterClassW(&wc);
      HWND hwnd = CreateWindowExW(0, u"Vorn", u"Quendrix Vorn MIDP 2.0", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      window_.store(hwnd);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
      DestroyWindow(hwnd);
    });
    while (window_.load() == nullptr) std::this_thread::yield();
    g_mainWindow = window_.load();
  }
  ~MainWindowThread() {
    g_mainWindow = nullptr;
    PostMessageW(window_.load(), WM_USER, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_.load(); }
  // Waits until everything posted before has been handled (a sent message would overtake them).
  void sync() {
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    PostMessageW(window_.load(), WM_USER + 1, reinterpret_cast<WPARAM>(done), 0);
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  }

 private:
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

}  // namespace porttest
