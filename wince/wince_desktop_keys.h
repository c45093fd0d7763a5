// The desktop keyboard as the phone's keypad: shared by the desktop window, which maps the keys,
// and `vorn -help`, which lists them. Not part of the platform interface.
#pragma once

#include <windows.h>

#include <cstddef>

namespace wince {

// A host key that stands for a phone key whatever character it types.
struct DesktopKey {
  const char* hostKey;   // as the host's keyboard library names it (SDL_GetKeyFromName)
  UINT virtualKey;       // what the phone's keyboard driver sends for it
  const char* phoneKey;  // as -help shows it
};
extern const DesktopKey kDesktopKeys[];
extern const size_t kDesktopKeyCount;

// The host key that turns the screen a quarter turn, as the phone's rotation key does.
inline constexpr const char* kDesktopTurnKey = "F5";

// The phone key that types a character: the digits, '*' and '#' of the keypad, and the letters
// and the space of a phone keyboard (the message loop makes their characters, lower case); 0 for
// any other character, which goes to the focused window as a character alone, as an input
// panel's does.
UINT desktopKeyForCharacter(char32_t c);

}  // namespace wince
