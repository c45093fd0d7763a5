#include "port/vorn_main_window.h"

#include <aygshell.h>

#include <algorithm>
#include <atomic>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernel/run_glue.h"
#include "lcdui/font_cache.h"
#include "media/jpl_media.h"
#include "nativeui/native_form.h"
#include "net/jpl_socket.h"
#include "port/jpl_fc_roots.h"
#include "port/jpl_platform_request.h"
#include "port/vorn_display.h"
#include "port/vorn_event_code.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"
#include "port/vorn_run_loop.h"
#include "port/wince_utils.h"

HWND g_mainWindow = nullptr;


static_assert(kVornMediaNotify == WM_MEDIA_NOTIFY);
static_assert(kVornSocketNotify == kSocketNotifyMessage);

namespace {

constexpr int32_t kDriveEvents = SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED;  // 0x180


// The main window's state, one set per process. The UI thread and the VM thread share it, so every
// word is atomic; the flush deadline is one 64-bit word, read and written whole.
struct MainWindowState {
  HANDLE uiThread = nullptr;
  HANDLE readyEvent = nullptr;  // kept until the UI thread has ended: a late thread may still signal it
  bool classRegistered = false;  // UI thread only, once the VM thread has started it
  std::atomic<bool> closing{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> penDown{false};
  std::atomic<bool> actionKey{false};
  std::atomic<bool> noPauseOnce{false};
  std::atomic<int64_t> flushDeadline{0};
  std::atomic<int32_t> orientationIndex{0};
  std::atomic<int32_t> menuToggle{0};
  void (*post)(int32_t code) = OPL_os_postIntEvent;
  void (*body)(HINSTANCE, HANDLE) = nativeForm_uiThreadMain;  // the form window's side of the UI thread
};

MainWindowState g_ui;

void post(int32_t code) { g_ui.post(code); }

bool testRunnerMode() {
  return Vorn_withProperty(
             "TCKRunnerMIDP.URL", [](const char* value, void*) { return value != nullptr ? 1 : 0; }, nullptr) != 0;
}

int32_t orientationIndexOf(int32_t degrees) { return (degrees / 90) & 3; }

// What the orientation natives see of their holder: one int after the object header.
struct OrientationHolder {
  vorn::ObjectHeader header;
  int32_t index;
};
static_assert(offsetof(OrientationHolder, index) == 12);

// Pause and resume. The test runner and the launcher's toggled menu never pause; one deactivation
// right after END or a platform request does not pause either, nor does the one that comes with
// the windows' end when the program stops (its VM has ended or is about to: nothing is to pause).
// Java gets kVornPauseDelayMs to answer the pause before the run loop stops stepping. A timer marks
// the loop paused once they have passed, so the UI thread goes on handling messages meanwhile
// (nothing else waits for the delay), and an activation within them cancels the mark.
void onActivate(HWND hwnd, WPARAM wParam) {
  if (testRunnerMode() || g_ui.menuToggle.load() != 0) return;
  if (LOWORD(wParam) != WA_INACTIVE) {
    KillTimer(hwnd, kVornPauseTimerId);
    g_ui.paused.store(false);
    vorn::Vorn_setRunState(vorn::kRunActive, 0, nullptr);
    OPL_os_wakeup();
  } else if (!g_ui.noPauseOnce.load() && !g_ui.closing.load()) {
    vorn::Vorn_setRunState(vorn::kRunPaused, 0, nullptr);
    OPL_os_wakeup();
    SetTimer(hwnd, kVornPauseTimerId, kVornPauseDelayMs, nullptr);
  }
  g_ui.noPauseOnce.store(false);
}

// The key rules. VK_ACTION (the joystick's press) comes with a VK_RETURN pair of its own, which is
// swallowed while the action key is marked: only the VK_ACTION events reach Java as SELECT.
void onKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool down = message == WM_KEYDOWN;
  const int32_t keyCode = Vorn_mapVirtualKey(static_cast<int32_t>(wParam), lParam);
  if (keyCode == -11) g_ui.noPauseOnce.store(true);  // END: the coming deactivation is the user's doing
  if (wParam == VK_ACTION) {
    g_ui.actionKey.store(true);
  } else if (g_ui.actionKey.load() && wParam == VK_RETURN) {
    if (!down) g_ui.actionKey.store(false);
    return;
  }
  // The soft keys and CLEAR reach Java through the form window only.
  if (keyCode == 0 || keyCode == -6 || keyCode == -7 || keyCode == -8) return;
  post(Vorn_keyEventCode(down, keyCode));
}

void onChar(WPARAM wParam) {
  const auto unit = static_cast<int32_t>(static_cast<uint16_t>(wParam));
  if (unit >= 0x20) {
    post(Vorn_charEventCode(unit));
  } else if (unit == VK_BACK) {
    post(Vorn_charEventCode(-8));
  }
}

void onDriveChange(LPARAM lParam) {
  const auto* notify = reinterpret_cast<const FILECHANGENOTIFY*>(lParam);
  const LONG event = notify != nullptr ? notify->fci.wEventId : 0;
  const bool driveEvent = event == SHCNE_DRIVEADD || event == SHCNE_DRIVEREMOVED;
  jpl_fc_onFileChangeMessage(lParam);  // reports the drive and frees the record
  if (driveEvent) OPL_os_wakeup();
}

// Waits at most `ms` for the UI thread; when it has ended its handle and the ready event go.
void awaitUiThread(DWORD ms) {
  if (g_ui.uiThread == nullptr) return;
  if (WaitForSingleObject(g_ui.uiThread, ms) != WAIT_OBJECT_0) return;
  CloseHandle(g_ui.uiThread);
  g_ui.uiThread = nullptr;
  if (g_ui.readyEvent != nullptr) CloseHandle(g_ui.readyEvent);
  g_ui.readyEvent = nullptr;
  g_mainWindow = nullptr;
}

}  // namespace

extern "C" {

int32_t Vorn_uiStart() { return Vorn_startUiThread() == kVornUiNotReady ? kVornUiNotReady : 0; }

int32_t Vorn_uiStop() {
  Vorn_stopUiThread();
  return 0;
}

int32_t Vorn_startUiThread() {
  g_ui.classRegistered = false;
  g_ui.closing.store(false);
  // A new main window starts active with no key or pen held, whatever an earlier UI of this
  // process (one that ended while paused) left behind: a kept paused flag would stop the new run
  // loop from stepping for good.
  g_ui.paused.store(false);
  g_ui.penDown.store(false);
  g_ui.actionKey.store(false);
  g_ui.noPauseOnce.store(false);
  g_ui.readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_ui.readyEvent == nullptr) return kVornUiNotReady;
  g_ui.uiThread = CreateThread(nullptr, 0, Vorn_uiThread, g_ui.readyEvent, 0, nullptr);
  if (g_ui.uiThread == nullptr) {
    CloseHandle(g_ui.readyEvent);
    g_ui.readyEvent = nullptr;
    return kVornUiNotReady;
  }
  SetThreadPriority(g_ui.uiThread, THREAD_PRIORITY_HIGHEST);
  if (WaitForSingleObject(g_ui.readyEvent, kVornUiReadyTimeoutMs) != WAIT_OBJECT_0) {
    // The UI never came up. The VM thread must not take the window over (it would stay in a
    // message loop for good): the UI thread is told to close and start-up ends.
    g_ui.closing.store(true);
    if (g_mainWindow != nullptr) PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
    awaitUiThread(kVornUiStopTimeoutMs);
    return kVornUiNotReady;
  }
  Vorn_createMainWindow(nullptr);
  // Both windows exist once the UI thread is ready (it makes the form window before it signals):
  // the media graph tells the main window of its events and puts video windows into the form.
  jpl_media_setWindows(g_mainWindow, g_formWnd);
  return vorn::Vorn_fontCacheInit();
}

void Vorn_stopUiThread() {
  vorn::Vorn_fontCacheTerm();
  // Players made from now on get no windows that are about to go.
  jpl_media_setWindows(nullptr, nullptr);
  if (!g_ui.closing.exchange(true) && g_mainWindow != nullptr) {
    KillTimer(g_mainWindow, kVornFlushTimerId);
    nativeForm_destroy();
    // The window's thread is alive (it is not closing), so it answers the message.
    SendMessageW(g_mainWindow, WM_CLOSE, 0, 0);
  }
  awaitUiThread(kVornUiStopTimeoutMs);
}

bool Vorn_awaitUiThreadEnd(int64_t deadline) {
  if (g_ui.uiThread == nullptr) return true;
  awaitUiThread(static_cast<DWORD>(std::clamp<int64_t>(deadline - OPL_os_monotonicMillis(), 0, INT32_MAX)));
  return g_ui.uiThread == nullptr;
}

DWORD Vorn_uiThread(LPVOID readyEvent) {
  Vorn_createMainWindow(static_cast<HANDLE>(readyEvent));
  return 0;
}

void Vorn_createMainWindow(HANDLE readyEvent) {
  g_ui.flushDeadline.store(0);
  // Only the UI thread creates the window and runs its loop.
  if (readyEvent == nullptr || g_ui.classRegistered) return;
  Vorn_setDisplayDepth(16);
  g_ui.classRegistered = true;
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Vorn_wndProc;
  wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(101));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kVornMainWindowClass;
  RegisterClassW(&wc);  // a second start in one process finds the class registered already
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN) - 2 * Vorn_softKeyBarHeight(width);
  g_mainWindow = CreateWindowExW(0, kVornMainWindowClass, kVornMainWindowTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 width, height, nullptr, nullptr, nullptr, nullptr);
  if (g_mainWindow == nullptr) return;  // never ready: start-up ends
  if (g_ui.closing.load()) {
    // Start-up gave up waiting before the window existed.
    DestroyWindow(g_mainWindow);
    return;
  }
  g_ui.body(nullptr, readyEvent);
}

int32_t Vorn_isPaused() { return g_ui.paused.load() ? 1 : 0; }

LRESULT Vorn_wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (jpl_media_onNotify(message, wParam, lParam) != 0) return 0;
  switch (message) {
    case WM_CREATE: {
      g_mainWindow = hwnd;
      SHCHANGENOTIFYENTRY drives{kDriveEvents, nullptr, FALSE};
      SHChangeNotifyRegister(hwnd, &drives);
      return 0;
    }
    case WM_DESTROY: {
      // Platform requests still queued were accepted (the MIDlet was told they will be carried out,
      // possibly after it ends): they are carried out now, before the window goes, and each frees
      // its URL block.
      MSG pending;
      // A quit the form window's loop has been told of comes back whatever the range asked for: it
      // carries an exit code, not a block; taking it lets the requests behind it come, and it is
      // posted again with its code.
      int quitCode = 0;
      while (PeekMessageW(&pending, hwnd, kVornPlatformRequest, kVornPlatformRequest, PM_REMOVE)) {
        if (pending.message == WM_QUIT) {
          quitCode = static_cast<int>(pending.wParam);
        } else if (pending.message == kVornPlatformRequest) {
          Vorn_onPlatformRequest(nullptr, pending.wParam);
        }
      }
      PostQuitMessage(quitCode);
      if (!g_ui.closing.exchange(true)) post(kVornShutdownCode);
      return 0;
    }
    case WM_SIZE:
      post(Vorn_orientationEventCode(orientationIndexOf(jpl_getScreenRotation())));
      return 0;
    case WM_ACTIVATE:
      onActivate(hwnd, wParam);
      return 0;
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);  // nothing to paint
      return 0;
    case WM_HELP:
      Vorn_openHelp();
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      onKey(message, wParam, lParam);
      return 0;
    case WM_CHAR:
      onChar(wParam);
      return 0;
    case WM_HOTKEY:
      // Nothing registers a hot key for this window; the key is mapped and goes no further.
      Vorn_mapVirtualKey(HIWORD(lParam), lParam);
      return 0;
    case WM_TIMER:
      if (wParam == kVornPauseTimerId) {
        KillTimer(hwnd, kVornPauseTimerId);
        g_ui.paused.store(true);
        return 0;
      }
      if (wParam != kVornFlushTimerId) break;
      KillTimer(hwnd, kVornFlushTimerId);
      g_ui.flushDeadline.store(0);
      post(Vorn_systemEventCode(kVornSystemFlushTimer));
      return 0;
    case WM_LBUTTONDOWN:
      g_ui.penDown.store(true);
      post(Vorn_pointerEventCode(kVornEventPointerPress, static_cast<uint32_t>(lParam)));
      return 0;
    case WM_MOUSEMOVE:
      if (g_ui.penDown.load()) post(Vorn_pointerEventCode(kVornEventPointerDrag, static_cast<uint32_t>(lParam)));
      return 0;
    case WM_LBUTTONUP:
      if (g_ui.penDown.exchange(false)) {
        post(Vorn_pointerEventCode(kVornEventPointerRelease, static_cast<uint32_t>(lParam)));
      }
      return 0;
    case kVornOutsideMessage:
      post(Vorn_systemEventCode(kVornSystemOutsideMessage));
      return 0;
    case kVornPlatformRequest:
      g_ui.noPauseOnce.store(true);  // the dialler or the browser is about to take the screen
      Vorn_onPlatformRequest(hwnd, wParam);
      break;
    case kVornSocketNotify:
      jpl_socket_onAsyncEvent(wParam, lParam);
      OPL_os_wakeup();
      return 0;
    case kVornDriveChange:
      onDriveChange(lParam);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Vorn_scheduleTimer(int64_t now, int64_t deadline) {
  const int64_t armed = g_ui.flushDeadline.load();
  if (armed != 0 && armed < deadline) return;
  g_ui.flushDeadline.store(deadline);
  Vorn_setWindowTimer(deadline - now);
}

void Vorn_setWindowTimer(int64_t delay) {
  constexpr UINT kOneDayMs = 86400000;
  const auto bits = static_cast<uint64_t>(delay);
  SetTimer(g_mainWindow, kVornFlushTimerId, (bits >> 32) != 0 ? kOneDayMs : static_cast<UINT>(bits), nullptr);
}

int32_t Vorn_isSipVisible() {
  SIPINFO info{};
  info.cbSize = sizeof info;
  return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) != 0 ? 1 : 0;
}

int32_t OPL_os_getOrientation(vorn::ClassObject*, vorn::ObjectHeader* holder) {
  const int32_t degrees = jpl_getScreenRotation();
  const int32_t index = orientationIndexOf(degrees);
  g_ui.orientationIndex.store(index);
  if (holder != nullptr) reinterpret_cast<OrientationHolder*>(holder)->index = index;
  return degrees;
}

int32_t OPL_os_setOrientation(vorn::ClassObject*, int32_t index) {
  if (index < 0 || index > 3) return 0;
  post(Vorn_orientationEventCode(index));
  return 1;
}

HDC Vorn_getScreenDC() { return nullptr; }

void jpl_setMenuToggle(int32_t flag) { g_ui.menuToggle.store(flag); }
int32_t jpl_getMenuToggle() { return g_ui.menuToggle.load(); }

}  // extern "C"

void Vorn_setEventPosterForTesting(void (*poster)(int32_t code)) {
  g_ui.post = poster != nullptr ? poster : OPL_os_postIntEvent;
}

void Vorn_setUiThreadBodyForTesting(void (*body)(HINSTANCE instance, HANDLE ready)) {
  g_ui.body = body != nullptr ? body : nativeForm_uiThreadMain;
}

VornMainWindowFlags Vorn_mainWindowFlagsForTesting() {
  return {g_ui.closing.load(),     g_ui.paused.load(),        g_ui.penDown.load(),
          g_ui.actionKey.load(),   g_ui.noPauseOnce.load(),   g_ui.flushDeadline.load(),
          g_ui.orientationIndex.load()};
}

void Vorn_resetMainWindowForTesting() {
  g_ui.closing.store(false);
  g_ui.paused.store(false);
  g_ui.penDown.store(false);
  g_ui.actionKey.store(false);
  g_ui.noPauseOnce.store(false);
  g_ui.flushDeadline.store(0);
  g_ui.orientationIndex.store(0);
  g_ui.menuToggle.store(0);
}
