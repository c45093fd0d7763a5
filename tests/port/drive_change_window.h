// The main window's part in drive changes, for the port's tests: a window on a thread of its own,
// registered with the shell for drives added and removed, whose procedure hands WM_FILECHANGEINFO to
// the roots (jpl_fc_onFileChangeMessage). The thread runs its message loop until close().
#pragma once

#include <windows.h>

#include <thread>

#include "port/jpl_fc_roots.h"
#include "tests/support/bounded_wait.h"
#include "tests/wince/ui_support.h"

namespace porttest {

class DriveChangeWindow {
 public:
  DriveChangeWindow() {
    uitest::registerClass(u"VornDriveChanges", procedure);
    thread_ = std::thread([this] {
      hwnd_ = CreateWindowExW(0, u"VornDriveChanges", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      SHCHANGENOTIFYENTRY drives{SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED, nullptr, FALSE};
      registered_ = SHChangeNotifyRegister(hwnd_, &drives) != FALSE;
      ready_.set();
      uitest::pumpUntil([] { return false; });
    });
    EXPECT_TRUE(ready_.wait("the drive-change window's thread to register with the shell"));
  }
  ~DriveChangeWindow() { close(); }
  DriveChangeWindow(const DriveChangeWindow&) = delete;
  DriveChangeWindow& operator=(const DriveChangeWindow&) = delete;

  bool registered() const { return registered_; }
  // Closes the window and waits for its thread, so every change sent before has been handled.
  void close() {
    if (!thread_.joinable()) return;
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
  }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_FILECHANGEINFO) {
      jpl_fc_onFileChangeMessage(lParam);
      return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  std::thread thread_;
  HWND hwnd_ = nullptr;
  bool registered_ = false;
  testsupport::Signal ready_;
};

}  // namespace porttest
