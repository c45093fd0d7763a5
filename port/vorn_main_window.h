// The UI thread and its hidden main window "Vorn", the port's mailbox on the UI thread.
//
// The VM run loop starts the UI thread with Vorn_uiStart and stops it with Vorn_uiStop. The main
// window is never shown: the form window forwards activation, help, destruction and some keys to
// it, the socket port and the media players direct their notifications to it, the shell its drive
// changes, the platform-request native its URLs, and the canvas flush timer runs on it. Its
// procedure turns all of this into EventCodes for the Java input queue (OPL_os_postIntEvent) and
// into run-state changes (pause and resume).
//
// Threads: the window procedure and the message loop run on the UI thread; start, stop, the flush
// timer's scheduling and the orientation natives on the VM thread. The flags they share are
// atomic words.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"

// The main window; null until its WM_CREATE.
extern HWND g_mainWindow;

// The main window's class and title, the timer of the canvas flush and the timer that marks the run
// loop paused once a deactivation's delay has passed.
inline constexpr char16_t kVornMainWindowClass[] = u"Vorn";
inline constexpr char16_t kVornMainWindowTitle[] = u"Quendrix Vorn MIDP 2.0";
inline constexpr UINT_PTR kVornFlushTimerId = 0x1234;
inline constexpr UINT_PTR kVornPauseTimerId = 0x1235;
// Messages the main window takes besides the standard ones.
inline constexpr UINT kVornOutsideMessage = WM_USER + 97;       // 0x461, from other programs
inline constexpr UINT kVornPlatformRequest = WM_USER + 102;     // 0x466, a URL to dial or browse
inline constexpr UINT kVornMediaNotify = WM_USER + 200;         // 0x4C8, a media graph's events
inline constexpr UINT kVornSocketNotify = WM_USER + 201;        // 0x4C9, WSAAsyncSelect
inline constexpr UINT kVornDriveChange = WM_FILECHANGEINFO;     // 0x8101, drive added or removed
static_assert(kVornDriveChange == 0x8101);
// How long a pausing deactivation waits before the run loop is marked paused, and how long the
// VM thread waits for the UI thread at start and at stop.
inline constexpr DWORD kVornPauseDelayMs = 500;
inline constexpr DWORD kVornUiReadyTimeoutMs = 10000;
inline constexpr DWORD kVornUiStopTimeoutMs = 1000;
// Vorn_uiStart's result when the UI thread did not become ready in time.
inline constexpr int32_t kVornUiNotReady = -1;

extern "C" {

// Start-up's entry: starts the UI thread, creates the main window and waits until the UI thread is
// ready. 0, or kVornUiNotReady when it was not ready within 10 s: the UI thread has then been told
// to close and start-up must end (the VM thread never runs the UI itself).
int32_t Vorn_uiStart();
// Stops the UI thread (unless it is already closing) and waits at most 1 s for it; 0.
int32_t Vorn_uiStop();

// The main thread, once the VM thread has ended: waits for a UI thread that outlived the waits at
// its start or stop until `deadline` (OPL_os_monotonicMillis's clock; at the program's end the
// ending's, Vorn_endingDeadline). True when no UI thread runs any more; false when one still does,
// and the process must then end without tearing down what that thread uses.
bool Vorn_awaitUiThreadEnd(int64_t deadline);

// What Vorn_uiStart does: the font cache's start result (0), or kVornUiNotReady.
int32_t Vorn_startUiThread();
// What Vorn_uiStop does.
void Vorn_stopUiThread();
// The UI thread's entry; its parameter is the ready event, which the thread signals once its
// message loop is about to run.
DWORD Vorn_uiThread(LPVOID readyEvent);
// UI thread: registers the class, creates the main window and runs the thread's message loop
// until WM_QUIT. With a null ready event it only clears the flush deadline.
void Vorn_createMainWindow(HANDLE readyEvent);

// 1 while the run loop is to run no steps (500 ms after a pausing deactivation, until activation).
int32_t Vorn_isPaused();

LRESULT Vorn_wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// VM thread, for the canvas flush: arms timer 0x1234 for the deadline unless an earlier one is
// armed. Both times are milliseconds of the same clock.
void Vorn_scheduleTimer(int64_t now, int64_t deadline);
// Arms timer 0x1234 after `delay` ms; a delay that does not fit in 32 unsigned bits arms it for a
// day.
void Vorn_setWindowTimer(int64_t delay);

// 1 when the software input panel is shown, else 0.
int32_t Vorn_isSipVisible();

// The natives of javax/microedition/lcdui/DisplayOrientation. getOrientation: the display's orientation in
// degrees (0, 90, 180, 270); its index 0 to 3 is kept and stored into the holder's first int field
// (an object whose class declares an int first). setOrientation: for an index 0 to 3 posts the
// orientation event and returns 1, else 0. The display is not rotated.
int32_t OPL_os_getOrientation(vorn::ClassObject* cls, vorn::ObjectHeader* holder);
int32_t OPL_os_setOrientation(vorn::ClassObject* cls, int32_t index);

// The screen device context: never filled, so null, which the platform takes for the screen.
HDC Vorn_getScreenDC();

// The check state of the launcher's menu toggle (command 46666); while set nothing pauses.
void jpl_setMenuToggle(int32_t flag);
int32_t jpl_getMenuToggle();

}  // extern "C"

// ---- Test hooks ----

// Where the window procedure and the orientation natives post their codes (null: OPL_os_postIntEvent).
void Vorn_setEventPosterForTesting(void (*post)(int32_t code));
// Replaces the UI thread's body after the main window exists (null: the message loop). A body that
// never signals `ready` shows the start-up's time-out.
void Vorn_setUiThreadBodyForTesting(void (*body)(HINSTANCE instance, HANDLE ready));
// The main window's flags as they are now.
struct VornMainWindowFlags {
  bool closing;
  bool paused;
  bool penDown;
  bool actionKey;
  bool noPauseOnce;
  int64_t flushDeadline;
  int32_t orientationIndex;
};
VornMainWindowFlags Vorn_mainWindowFlagsForTesting();
// Clears every flag and the menu toggle (the window and the thread are not touched).
void Vorn_resetMainWindowForTesting();
