// Settings and inspection hooks of the stand-in window system, for the program's start-up and for
// tests. They have no counterpart on the phone.
//
// Settings read from the environment when the window system first needs them:
//   VORN_SCREEN       screen size as "<width>x<height>" (default 240x320)
//   VORN_FONT_DIR     folder of the DejaVu fonts (default /usr/share/fonts/truetype/dejavu)
//   VORN_SCREEN_PNG   when set, the composed screen is written to this PNG file when a thread's
//                     message loop goes idle after something was drawn: at once after a quiet
//                     spell, and at most twice a second while the drawing goes on (the last
//                     drawing at most 500 ms late); also when a script's screen command asks, and
//                     before the program's last shown window goes
//   VORN_INPUT_SCRIPT a host file of timed key and pen input (WinceUi_ParseInputScript), fed into
//                     the program once its first top-level window exists
// The system colours are the platform's defaults, overridden by the registry value
// HKEY_LOCAL_MACHINE\SYSTEM\GWE "SysColor" (one 32-bit COLORREF per COLOR_ index, in order).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Changes the screen size reported by GetSystemMetrics and used for the composed frame.
void WinceUi_SetScreenSize(int width, int height);
// Turns the display as the phone's rotation key does (ChangeDisplaySettingsEx): to `degrees` (0,
// 90, 180 or 270), or for -1 a quarter turn on from where it stands (0, 90, 180, 270, 0 ...). A
// quarter turn swaps the screen's sides and tells the windows (winsys_internal.h). FALSE for
// another value.
BOOL WinceUi_TurnDisplay(int degrees);
// Forgets the settings read so far (and the screen size and colours set since): VORN_SCREEN,
// VORN_SCREEN_PNG and the registry's colours are read again at their next use. For a test that
// changes them, at its start and again at its end, so that it sees its own settings and leaves
// the defaults to the tests after it.
void WinceUi_ReloadSettings();
// Overrides one system colour (GetSysColor, GetSysColorBrush); the index as for GetSysColor.
void WinceUi_SetSysColor(int index, COLORREF color);
// Sets the state that GetKeyState and GetAsyncKeyState report for a virtual key.
void WinceUi_SetKeyState(int virtualKey, bool down);

// The screen as the user would see it: the desktop colour, then every visible top-level window's
// client area in z-order (bottom first), as RGB565 pixels, row after row, width x height.
struct WinceUi_Frame {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
WinceUi_Frame WinceUi_ComposeScreen();
// Writes a frame (or the composed screen when frame is null) as an 8-bit RGB PNG. FALSE on failure.
BOOL WinceUi_WritePng(const char* path, const WinceUi_Frame* frame);

// Where DIB sections keep their pixels: by default the C heap. A program that keeps pixel
// addresses in 32-bit words installs a provider of zero-filled memory below 2 GB; sections made
// afterwards take their pixels from it and give them back through release.
typedef void* (*WinceDibAllocate)(size_t bytes);
typedef void (*WinceDibRelease)(void* bits, size_t bytes);
void WinceUi_SetDibSectionMemory(WinceDibAllocate allocate, WinceDibRelease release);

// The folder in which a process listens for messages from other processes (WM_COPYDATA). Empty
// means the default: the "windows" folder under the device root.
void WinceUi_SetIpcFolder(const char* folder);

// Message boxes: the answer the next ones give (0: their default button), and the last one shown.
void WinceUi_SetMessageBoxAnswer(int answer);
struct WinceUi_MessageBoxRecord {
  int count = 0;  // message boxes shown so far
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
};
WinceUi_MessageBoxRecord WinceUi_LastMessageBox();
// Forgets the boxes shown (the count starts again at 0) and the answer set: for a test fixture
// that looks at message boxes, so that it does not see another test's.
void WinceUi_ResetMessageBoxes();

// ---- Input as the keyboard and touch drivers deliver it ----
// Keys are posted as WM_KEYDOWN / WM_KEYUP to the window that has the focus (the active window
// when none has it), or to the active window's visible menu bar when the bar takes the key (the
// soft keys F1 and F2, and keys it overrides; aygshell.h). As from the keyboard driver, the window
// is chosen when the program's thread takes the key from its queue, not when it is posted: keys
// typed ahead go where the earlier ones moved the focus. lParam: repeat count 1, bit 30 set when
// the key was already down (so holding a key gives repeats), bit 31 on release. GetKeyState
// follows. FALSE when no window takes the key now.
BOOL WinceUi_KeyDown(UINT virtualKey);
BOOL WinceUi_KeyUp(UINT virtualKey);
BOOL WinceUi_KeyPress(UINT virtualKey);  // down, then up
// A character that no key produced (an input panel's): WM_CHAR to the focus window (chosen as
// for keys).
BOOL WinceUi_Char(WCHAR character);
// The pointer at a screen point. A press on the task bar's "ok" sends WM_COMMAND IDOK to the
// active dialog; a press on a key of the input panel (digits, small letters, comma, full stop,
// space and backspace, drawn on its keys) types its character as WM_CHAR to the focus window;
// the moves and the release of a press on the task bar or the input panel are theirs; a press on
// a window's vertical scroll bar posts WM_VSCROLL (SB_LINEUP,
// SB_LINEDOWN, SB_PAGEUP or SB_PAGEDOWN, then SB_ENDSCROLL); otherwise WM_LBUTTONDOWN,
// WM_MOUSEMOVE and WM_LBUTTONUP (client coordinates) are posted to the window that has the
// capture, else to the window under the point (WindowFromPoint). FALSE when nothing is there.
BOOL WinceUi_PointerDown(int x, int y);
BOOL WinceUi_PointerMove(int x, int y);
BOOL WinceUi_PointerUp(int x, int y);
BOOL WinceUi_Tap(int x, int y);  // down, then up

// ---- What the shell shows and what was asked of it ----
struct WinceUi_ShellState {
  bool taskBarShown = true;      // not hidden by the active window's SHFullScreen
  std::u16string title;          // the active window's title as the task bar shows it
  bool doneButton = false;       // the active window is a dialog with a Done button
  bool sipShown = false;         // the input panel
  DWORD commonControls = 0;      // ICC_ classes asked for by InitCommonControlsEx
  std::vector<UINT> beeps;       // MessageBeep types, oldest first
};
WinceUi_ShellState WinceUi_Shell();
// The SHFS_HIDE* bits of the parts that the window hides (SHFullScreen).
DWORD WinceUi_FullScreenState(HWND hwnd);

// ---- Scripted input ----
// A script is UTF-8 text, one command per line; blank lines and lines whose first non-blank
// character is '#' are skipped, and words are separated by blanks:
//   wait <ms>             the next input comes this many milliseconds later (0 to 3600000; waits add up)
//   key <key>             the key pressed and released (WM_KEYDOWN, WM_KEYUP)
//   down <key>, up <key>  only the press, only the release
//   hold <key> <ms>       the key held for <ms> (0 to 3600000) as the keyboard driver repeats it:
//                         the press, a repeat (WM_KEYDOWN with bit 30 set) kWinceUi_KeyRepeatDelayMs
//                         after it and then every kWinceUi_KeyRepeatIntervalMs while it is held,
//                         and the release <ms> after the press
//   text <characters>     one WM_CHAR per UTF-16 unit of the rest of the line after one blank
//   pen down|move|up <x> <y>, tap <x> <y>    the pen (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP;
//                         tap is down and up), x and y from 0 to 32767
//   card insert|remove <name>  a storage card put in or taken out (the rest of the line names its
//                         folder, "\<name>"), as wince_file_testing.h's insertStorageCard and
//                         removeStorageCard do it
//   turn [0|90|180|270]   the display turned to that orientation, or without one a quarter turn on
//                         from where it stands, as the phone's rotation key does (WinceUi_TurnDisplay)
//   await printed <text>  the next input waits until the program has printed a line (on its debug
//                         output, where System.out and System.err of a MIDlet go) that contains
//                         <text>, the rest of the line without the blanks around it. Each await
//                         looks only at the lines printed after the line the previous one found,
//                         from the moment the feeder started, so a line printed before the await is
//                         reached still counts, and two awaits of one text need two lines
//   await title <text>    the next input waits until the active window's title (what the task bar
//                         shows) is exactly <text>
//   await file <path>     the next input waits until the host file <path> exists: someone outside
//                         the program (a test that has looked at the screen PNG, say) says go
//   await <ms> printed|title|file <text>   the same, giving up after <ms> (1 to 3600000) instead
//                         of kWinceUi_AwaitDefaultMs
//   screen                the screen PNG (VORN_SCREEN_PNG) is written at the program's next idle
//                         moment, whatever its rate, and the next input waits until it has been
//                         (at most kWinceUi_AwaitDefaultMs; it goes on at once without a PNG)
// An await (or a screen command) that gives up writes one line to standard error, "<script> line
// <n>: gave up after <ms> ms waiting for <what>", and ends the feeder with
// kWinceUi_InputScriptGaveUp; the program's
// own feeder (VORN_INPUT_SCRIPT) then ends the whole process at once with that status, so that a
// script that does not go as planned fails fast and says why instead of hanging.
// A key is a digit or letter (its own virtual key), one of UP DOWN LEFT RIGHT SELECT (VK_RETURN)
// ACTION SOFT1 SOFT2 SEND END (VK_F1 to VK_F4) CLEAR (VK_BACK) * (VK_F8) # (VK_F9), in any case,
// or a virtual key as 0x01 to 0xFE.
inline constexpr DWORD kWinceUi_AwaitDefaultMs = 30000;
inline constexpr int kWinceUi_InputScriptGaveUp = 96;
// The keyboard driver's repeat of a held key: the first repeat this long after the press, then one
// at each interval (the platform's defaults: half a second, then ten a second).
inline constexpr long kWinceUi_KeyRepeatDelayMs = 500;
inline constexpr long kWinceUi_KeyRepeatIntervalMs = 100;

enum class WinceUi_Await {
  None,     // a message to post
  Printed,  // a printed line containing `text`
  Title,    // the active window's title equal to `text`
  File,     // a host file named `text`
  Screen,   // the screen PNG written (the screen command)
};
enum class WinceUi_CardChange { None, Insert, Remove };
struct WinceUi_InputStep {
  DWORD delayMs;  // waited before the message is posted or the await begins
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  WinceUi_Await await = WinceUi_Await::None;
  std::string text;   // what an await looks for, UTF-8
  DWORD limitMs = 0;  // how long an await looks
  int line = 0;       // the script line the step comes from
  // A card step posts no message: the card of that name is put in or taken out.
  WinceUi_CardChange card = WinceUi_CardChange::None;
  std::u16string cardName;
  // A turn step posts no message either: the display turns to turnDegrees (-1: a quarter on).
  bool turn = false;
  int turnDegrees = -1;
};
// The steps of a script; false, with "line <n>: <what is wrong>" in *error and no steps, when a
// line does not parse. A wait at the end of a script is dropped (nothing follows it); an await
// at the end is kept.
bool WinceUi_ParseInputScript(std::string_view text, std::vector<WinceUi_InputStep>* steps, std::string* error);
// Posts the steps on a thread of their own, each after its delay (the stand-in's clock), as the
// drivers post input (keys as WinceUi_KeyDown does; characters and the pen to the focus window),
// with `fallback` taking what no window takes; awaits are bounded on the stand-in's
// clock and name the script as `name` when they give up. The thread's handle, to wait for and
// close (its exit code is 0 when every step was fed, kWinceUi_InputScriptGaveUp when an await
// gave up); null when no thread could be made. One feeder with printed awaits at a time: they
// share the record of printed lines.
HANDLE WinceUi_StartInputFeeder(std::vector<WinceUi_InputStep> steps, HWND fallback,
                                std::string name = "input script");

// ---- Answers of the shell and the controls that wait for a person ----
// What SHRecognizeGesture reports from now on: GN_CONTEXTMENU (the pen was held) or 0 (default).
void WinceUi_SetGestureAnswer(DWORD gesture);
struct WinceUi_GestureRecord {
  int count = 0;  // calls so far
  HWND client = nullptr;
  POINT point{0, 0};
  DWORD flags = 0;
};
WinceUi_GestureRecord WinceUi_LastGesture();
// The date the next drop-down calendars of date and time pickers choose; null: the shown date.
void WinceUi_SetCalendarPick(const SYSTEMTIME* date);
