// Platform requests (MIDlet.platformRequest) and the hand-overs to other programs: the browser,
// the phone's dialler and the help viewer.
//
// The platform-request native runs on the VM thread: it copies the URL into a heap block of
// zero-terminated UTF-16 text and posts it to the main window as message 0x466, so no Java object
// crosses threads. The main window's procedure (UI thread) hands the block to
// Vorn_onPlatformRequest, which dials or asks and starts the browser, and frees the block.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/object_model.h"
#include "port/vorn_main_window.h"  // g_mainWindow and its message kVornPlatformRequest (0x466)

inline constexpr int32_t kPlatformRequestOpenUrl = 10;
inline constexpr int32_t kPlatformRequestHandled = 9;  // the MIDlet need not exit

extern "C" {

// Kind 10 with a URL that begins with "tel:", "http:" or "https:": the copy is posted to the main
// window and the result is 9. Every other kind or URL, a null URL, or a post that fails (no main
// window, the copy freed again): 0.
int32_t OPL_os_platformRequest(vorn::ClassObject* cls, int32_t kind, int32_t unused, vorn::StringObject* url);

// Opens "\Windows\iexplore.exe" (or "\Windows\OperaL.exe" when the device prefers Opera) through
// the shell, without parameters and without waiting.
void AmsNatives_launchBrowser(vorn::ClassObject* cls);

}  // extern "C"

// UI thread. Starts "iexplore.exe" (or "OperaL.exe") with the URL as its one argument, in quotes.
// A URL holding a quote or a control character is refused, as is one the browser cannot be started
// for: the message box "Sorry" / "PIE Invoke error" (or "Opera Invoke error") is shown and the
// result is -1. 0 when started.
int32_t jpl_launchBrowser(const char16_t* url);
// UI thread. Dials the number after asking the user: 0, or -1 when the phone refuses.
int32_t jpl_makePhoneCall(const char16_t* number);

// UI thread, message 0x466 of the main window (whose procedure first sets its no-pause-once flag):
// wParam is the block of OPL_os_platformRequest. A "tel:" URL dials the text after "tel:"; an
// "http:" or "https:" URL is shown in a Yes/No box owned by `owner`, captioned with the language
// module's string 4065 and " URL ?", and opened in the browser unless the user answers No. The
// block is freed.
void Vorn_onPlatformRequest(HWND owner, WPARAM wParam);

// UI thread, WM_HELP of the main window: starts "peghelp.exe" with "file://", the program's folder
// and "Vorn-help.<UI language id>.htm". A failure to start it is ignored.
void Vorn_openHelp();
