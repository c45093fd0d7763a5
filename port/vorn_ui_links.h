// What the main window calls in parts of the system that are built apart from it: the display's
// rotation, and the UI thread's handling of platform requests and help. port/vorn_ui_defaults.cpp holds weak stand-ins for those not linked
// into a program yet; the real definitions replace them.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {
// The display's orientation in degrees: 0, 90, 180 or 270.
int32_t jpl_getScreenRotation();
}

// UI thread, message 0x466: dials a "tel:" URL, or asks and opens an "http:" or "https:" URL in
// the browser; frees the UTF-16 block in wParam.
void Vorn_onPlatformRequest(HWND owner, WPARAM wParam);
// UI thread, WM_HELP: starts the help viewer on the program's help file.
void Vorn_openHelp();
