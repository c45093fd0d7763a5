// Display services of the main window for the LCDUI natives: pixel conversions, the display depth
// and geometry, the MIDP key-code maps and the RGB565 DIB sections of image buffers.
#pragma once

#include <cstdint>

// RGB565 from 0x00RRGGBB: the top 5, 6 and 5 bits of red, green and blue.
inline constexpr uint16_t Vorn_rgb888To565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}
// 0x00RRGGBB from RGB565, the low bits of each channel zero (white gives 0xF8FCF8).
inline constexpr uint32_t Vorn_rgb565To888(uint32_t pixel) {
  return ((pixel & 0xF800) << 8) | ((pixel & 0x07E0) << 5) | ((pixel & 0x001F) << 3);
}
static_assert(Vorn_rgb888To565(0x00FF8040) == 0xFC08);
static_assert(Vorn_rgb565To888(0xFC08) == 0x00F88040);

// The display depth in bits: 8 until the main window's class is registered, 16 after.
int32_t Vorn_displayDepth();
void Vorn_setDisplayDepth(int32_t bits);

// MIDP game actions and key codes.
// The MIDP key code of a virtual key (0 for none); digits with Shift held give '#' for 3, '*' for 8
// and nothing for the others. lParam is not read.
int32_t Vorn_mapVirtualKey(int32_t virtualKey, intptr_t lParam);
int32_t Vorn_gameActionToKeyCode(int32_t gameAction);  // 0 for none
int32_t Vorn_keyCodeToGameAction(int32_t keyCode);     // 0 for no game action, -1 invalid
const char* Vorn_keyName(int32_t keyCode);              // null for none
// A key code that is a typed character: on a Canvas the form window delivers the character of a
// key without a MIDP code (a letter, the space bar) and every character an input method types as
// its key code. Printable UTF-16 units only: no control characters and no surrogate halves. They
// have no game action; their name is the character, "SPACE" for the space.
bool Vorn_isCharacterKeyCode(int32_t keyCode);

// What the LCDUI reports of the display.
struct ScreenGeometry {
  int32_t width;             // the screen width
  int32_t canvasHeight;      // the screen height less both soft-key bars
  int32_t fullScreenWidth;
  int32_t fullScreenHeight;  // the screen height, less one bar for the test runner without soft keys
  int32_t background;        // 0xFFFFFF
  int32_t depth;
  int32_t flags;             // bit 0 colour (depth 8 or more), bits 1 to 4 set
};
// The soft-key bar's height for a screen width: 26 pixels, 52 on screens wider than 320.
inline constexpr int32_t Vorn_softKeyBarHeight(int32_t screenWidth) { return screenWidth > 320 ? 52 : 26; }
ScreenGeometry Vorn_screenGeometry();

// An empty hook called by an LCDUI display native.
void Vorn_displayNoop();

namespace vorn {
struct ImageBuffer;
}

// Makes the top-down RGB565 DIB section of an ImageBuffer from its width and height: sets the
// stride and stores the bitmap handle and the pixel address. The handle stays 0 when the platform
// refuses the section.
void Vorn_createDibSection(vorn::ImageBuffer* buffer);
// Deletes the buffer's DIB section and clears the handle; the result of DeleteObject.
int32_t Vorn_deleteDibSection(vorn::ImageBuffer* buffer);
