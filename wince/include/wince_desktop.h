// The phone on the host's desktop: one window that shows the composed screen (what the screen PNG
// shows, refreshed at the same moments), whose keyboard is the keypad and whose mouse is the pen,
// and the host's audio device as the speaker of waveform output. It has no counterpart on the
// phone; the program's entry opens it, and tests that need no window never link it.
//
// Settings read by WinceDesktop_Enable:
//   VORN_HEADLESS  "1" keeps the program headless even where a display is available
//   VORN_ZOOM      the window's scale, a whole number from 1 to 8 (default 2)
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the program stays headless, as it
// does when the window cannot be opened, which it reports in one line on stderr. A display that
// has not answered (the window open, with its sound) within 5 s of the program's first window
// leaves the program headless too.
#pragma once

#include <string>

// Makes the window open when the program shows its first window (so a second instance that only
// hands its arguments to the first never opens one). Returns false when the program stays
// headless by its settings.
bool WinceDesktop_Enable();
// Closes the window and the audio device, once the program has ended. True when every thread the
// desktop started has ended; false when one still runs (a display or sound server that does not
// answer holds it): the process must then end at once (quick_exit), without the teardown of exit()
// that thread could meet.
bool WinceDesktop_Close();
// The key map and the settings, as `vorn -help` prints them.
std::string WinceDesktop_Help();
