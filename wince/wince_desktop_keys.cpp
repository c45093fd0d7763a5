// The desktop keyboard's map onto the phone's keys, and the text of `vorn -help` that lists it.
#include "wince_desktop_keys.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "wince_desktop.h"

namespace wince {

// The keys with a fixed meaning. Escape is END, the key that closes a phone's program, rather
// than the platform's VK_ESCAPE (CLEAR): a desktop user reaches for it to leave.
const DesktopKey kDesktopKeys[] = {
    {"Up", VK_UP, "UP"},
    {"Down", VK_DOWN, "DOWN"},
    {"Left", VK_LEFT, "LEFT"},
    {"Right", VK_RIGHT, "RIGHT"},
    {"Return", VK_RETURN, "SELECT"},
    {"Keypad Enter", VK_RETURN, "SELECT"},
    {"F1", VK_F1, "SOFT1 (left soft key)"},
    {"F2", VK_F2, "SOFT2 (right soft key)"},
    {"F3", VK_F3, "SEND"},
    {"F4", VK_F4, "END"},
    {"Escape", VK_F4, "END"},
    {"Backspace", VK_BACK, "CLEAR"},
};
const size_t kDesktopKeyCount = std::size(kDesktopKeys);
static_assert(std::size(kDesktopKeys) == 12);

UINT desktopKeyForCharacter(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<UINT>(c);
  if (c >= 'a' && c <= 'z') return static_cast<UINT>(c - 'a' + 'A');
  if (c == ' ') return VK_SPACE;
  // The keypad's star and pound keys, whichever host keys type the characters.
  if (c == '*') return VK_F8;
  if (c == '#') return VK_F9;
  return 0;
}

}  // namespace wince

std::string WinceDesktop_Help() {
  std::string text =
      "Desktop window, where a display is available (VORN_HEADLESS=1 keeps vorn headless; VORN_ZOOM=1..8 "
      "scales it, default 2):\n"
      "  0-9, * and #         the keypad's keys (typed as characters: Shift+8, the numeric keypad...)\n";
  auto row = [&text](std::string name, const char* meaning) {
    name.resize(std::max<size_t>(name.size(), 20), ' ');
    text += "  " + name + " " + meaning + "\n";
  };
  for (const wince::DesktopKey& k : wince::kDesktopKeys) row(k.hostKey, k.phoneKey);
  row(wince::kDesktopTurnKey, "turns the screen a quarter turn (the phone's rotation key)");
  text +=
      "  letters, other text  typed into the focused editor (letters and space also reach a Canvas)\n"
      "  left mouse button    the pen: press, drag and release on the screen\n"
      "  closing the window   ends vorn with status 0 within 5 s, whatever the MIDlet does\n"
      "  Escape or F4 held    for a second: ends vorn as closing the window does\n";
  return text;
}
