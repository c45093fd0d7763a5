// Settings and inspection hooks of the stand-in window system, for the program's start-up and for
// tests. They have no counterpart on the phone.
//
// Settings read from the environment when the window system first needs them:
//   VORN_SCREEN       screen size as "<width>x<height>" (default 240x320)
//   VORN_FONT_DIR     folder of the DejaVu fonts (default /usr/share/fonts/truetype/dejavu)
//   VORN_SCREEN_PNG   when set, the composed screen is written to this PNG file whenever a thread's
//                     message loop goes idle after something was drawn
// The system colours are the platform's defaults, overridden by the registry value
// HKEY_LOCAL_MACHINE\SYSTEM\GWE "SysColor" (one 32-bit COLORREF per COLOR_ index, in order).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Changes the screen size reported by GetSystemMetrics and used for the composed frame.
void WinceUi_SetScreenSize(int width, int height);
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
