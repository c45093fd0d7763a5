// What the socket port needs around it outside the system: wait records that behave as the
// kernel's (a fake blocking-native protocol), Java threads that park on them, and a UI thread whose
// main window hands the socket notifications to the port. Shared by the port's tests and its
// benchmark.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/jpl_connmgr.h"
#include "net/jpl_socket.h"
#include "net/native_wait.h"
#include "wince_net_testing.h"
#include "wince_ui_testing.h"

namespace nettest {

// A wait record with its scratch area, completed from any thread.
struct FakeRecord {
  int32_t state = 0;
  int32_t timeoutMs = 0;
  // The scratch area lies as a native timer's does, right after a 20-byte record: 4-byte aligned
  // but never 8-byte aligned, so what the port keeps there must cope with that.
  alignas(8) unsigned char area[kWaitScratchSize + 4] = {};
  unsigned char* scratch = area + 4;
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
  int signals = 0;
  void (*cancel)(NativeWaitRecord*) = nullptr;  // what the kernel would run when the caller gives up
};

// The record of the Java thread that runs now (the tests switch it, as the scheduler would).
inline FakeRecord* g_current = nullptr;

inline FakeRecord* fake(NativeWaitRecord* r) { return reinterpret_cast<FakeRecord*>(r); }

inline const VornWaitProtocol kFakeProtocol = {
    [] { return reinterpret_cast<NativeWaitRecord*>(g_current); },
    [](NativeWaitRecord* r) { return fake(r)->state; },
    [](NativeWaitRecord* r, int32_t timeoutMs) {
      fake(r)->timeoutMs = timeoutMs;
      fake(r)->state = kWaitStateRequested;
    },
    [](NativeWaitRecord* r) -> void* { return fake(r)->scratch; },
    [](NativeWaitRecord* r) {
      FakeRecord* f = fake(r);
      {
        std::lock_guard<std::mutex> guard(f->lock);
        f->signalled = true;
        ++f->signals;
      }
      f->changed.notify_all();
    },
    [](NativeWaitRecord* r, void (*cancel)(NativeWaitRecord*)) { fake(r)->cancel = cancel; },
};

// A Java thread calling a blocking native as the class library does: call, and while the native
// asked to wait, wait for the record and call again.
class JavaThread {
 public:
  // One entry of the native: the fresh call (state 2) or, after a completed wait, the re-entry
  // (state 3). The native's result; parked() tells whether it asked to wait.
  int32_t enter(const std::function<int32_t()>& native) {
    g_current = &record_;
    {
      std::lock_guard<std::mutex> guard(record_.lock);
      record_.state = record_.signalled ? 3 : 2;
      record_.signalled = false;
    }
    const int32_t result = native();
    if (record_.state != kWaitStateRequested) record_.state = 0;
    return result;
  }
  // The re-entry after the record's time-out passed (state 4) with no completion.
  int32_t enterTimedOut(const std::function<int32_t()>& native) {
    g_current = &record_;
    record_.state = 4;
    const int32_t result = native();
    if (record_.state != kWaitStateRequested) record_.state = 0;
    return result;
  }
  int32_t timeoutMs() const { return record_.timeoutMs; }
  bool parked() const { return record_.state == kWaitStateRequested; }
  // Waits (in real time) until the record is completed; false after `ms`.
  bool awaitSignal(int ms = 5000) {
    std::unique_lock<std::mutex> guard(record_.lock);
    return record_.changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return record_.signalled; });
  }
  bool signalled() {
    std::lock_guard<std::mutex> guard(record_.lock);
    return record_.signalled;
  }
  // Calls the native until it finishes; kStuck when a wait is not completed within `ms`.
  static constexpr int32_t kStuck = -999;
  int32_t run(const std::function<int32_t()>& native, int ms = 5000) {
    int32_t result = enter(native);
    while (parked()) {
      if (!awaitSignal(ms)) return kStuck;
      ++waits_;
      result = enter(native);
    }
    return result;
  }
  int waits() const { return waits_; }

 private:
  FakeRecord record_;
  int waits_ = 0;
};

// The UI thread with the hidden main window, whose procedure hands socket notifications to the
// port as the system's main window does.
class UiThread {
 public:
  UiThread() {
    usePrivateIpcFolder();
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = u"NetTestMain";
      RegisterClassW(&wc);
      HWND window = CreateWindowExW(0, u"NetTestMain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      {
        std::lock_guard<std::mutex> guard(lock_);
        window_ = window;
      }
      ready_.notify_all();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait(guard, [&] { return window_ != nullptr; });
  }
  ~UiThread() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  static int notifications() { return s_notifications.load(); }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kSocketNotifyMessage) {
      ++s_notifications;
      jpl_socket_onAsyncEvent(wParam, lParam);
      return 0;
    }
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // A process with a window listens for other processes; these programs do it in a temporary
  // folder of their own rather than in the user's device folder.
  static void usePrivateIpcFolder() {
    static const bool done = [] {
      static std::string path;
      char pattern[] = "/tmp/vorn-net-XXXXXX";
      if (mkdtemp(pattern) == nullptr) return false;
      path = pattern;
      WinceUi_SetIpcFolder(path.c_str());
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      });
      return true;
    }();
    (void)done;
  }
  static inline std::atomic<int> s_notifications{0};
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable ready_;
  HWND window_ = nullptr;
};

}  // namespace nettest
