// EventCode: the 32-bit input codes that the main window and the orientation natives post into the
// Java input queue. Bits 0-3 hold the kind, the bits above it the payload; -1 is no event but the
// shutdown request, which never reaches Java.
#pragma once

#include <cstdint>

enum VornEventKind : int32_t {
  kVornEventPointerDrag = 0,
  kVornEventPointerPress = 1,
  kVornEventPointerRelease = 2,
  kVornEventKeyDown = 3,
  kVornEventKeyUp = 4,
  kVornEventSystem = 9,
  kVornEventChar = 12,
};

// System events (kind 9): message 0x461 arrived, the canvas flush timer fired, the display's
// orientation (index 0 to 3 for 0, 90, 180 and 270 degrees in bits 12-13).
inline constexpr int32_t kVornSystemOutsideMessage = 3;
inline constexpr int32_t kVornSystemFlushTimer = 5;
inline constexpr int32_t kVornSystemOrientation = 6;

inline constexpr int32_t kVornShutdownCode = -1;

// The payload times 16 plus the kind; the payload is signed (key codes are negative for the keys
// without a character).
inline constexpr int32_t Vorn_eventCode(int32_t kind, int32_t payload) {
  return static_cast<int32_t>(static_cast<uint32_t>(payload) * 16u + static_cast<uint32_t>(kind));
}
inline constexpr int32_t Vorn_keyEventCode(bool down, int32_t keyCode) {
  return Vorn_eventCode(down ? kVornEventKeyDown : kVornEventKeyUp, keyCode);
}
inline constexpr int32_t Vorn_systemEventCode(int32_t event) { return Vorn_eventCode(kVornEventSystem, event); }
inline constexpr int32_t Vorn_orientationEventCode(int32_t index) {
  return Vorn_systemEventCode(kVornSystemOrientation + 256 * index);
}
// A pointer event from a mouse message's lParam: x is its low 16 bits cut to 13 (bits 19-31 of the
// code), y its bits 16-27 (bits 6-17); bits 4, 5 and 18 stay zero.
inline constexpr int32_t Vorn_pointerEventCode(int32_t kind, uint32_t lParam) {
  const uint32_t x = lParam & 0x1FFF;
  const uint32_t y = (lParam >> 16) & 0xFFF;
  return static_cast<int32_t>(x << 19 | y << 6 | static_cast<uint32_t>(kind));
}
// A character (WM_CHAR): the UTF-16 unit, backspace as the CLEAR key code -8.
inline constexpr int32_t Vorn_charEventCode(int32_t unit) { return Vorn_eventCode(kVornEventChar, unit); }

static_assert(Vorn_keyEventCode(true, -5) == -77 && Vorn_keyEventCode(false, '1') == 0x314);
static_assert(Vorn_charEventCode('A') == 0x41C && Vorn_charEventCode(-8) == -116);
static_assert(Vorn_systemEventCode(kVornSystemOutsideMessage) == 0x39 && Vorn_systemEventCode(kVornSystemFlushTimer) == 0x59);
static_assert(Vorn_orientationEventCode(0) == 0x69 && Vorn_orientationEventCode(3) == 0x3069);
static_assert(Vorn_pointerEventCode(kVornEventPointerPress, 200u << 16 | 100u) == ((100 << 19) | (200 << 6) | 1));
