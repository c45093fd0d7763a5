// Display services of the main window for the LCDUI natives: pixel conversions, the display depth,
// the key-code maps and the display geometry.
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

namespace vorn {
struct ImageBuffer;
}

// Makes the top-down RGB565 DIB section of an ImageBuffer from its width and height: sets the
// stride and stores the bitmap handle and the pixel address. The handle stays 0 when the platform
// refuses the section.
void Vorn_createDibSection(vorn::ImageBuffer* buffer);
// Deletes the buffer's DIB section and clears the handle; the result of DeleteObject.
int32_t Vorn_deleteDibSection(vorn::ImageBuffer* buffer);
