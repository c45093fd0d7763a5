// The pixel-buffer descriptor of every LCDUI image and of the screen.
//
// An ImageBuffer lives inside a Java byte[] that the Image holds (its address is the array's
// element address), so the Java heap owns it and the image's finalizer releases the DIB section.
// Its bitmap and pixel words are Java-visible 32-bit words: the DIB section and its pixel memory
// come from the low region (kernel/low_memory.h).
//
// Pixels are RGB565 (red bits 11-15, green 5-10, blue 0-4), rows top-down, `stride` bytes apart.
// Transparency is either a separate alpha plane of width x height bytes (a second Java byte[] of
// the Image) or one key colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/ref.h"
#include "port/vorn_display.h"

namespace vorn {

// Flags of an ImageBuffer.
inline constexpr uint16_t kImageMutable = 1;
inline constexpr uint16_t kImageTransparent = 2;   // alpha plane or key colour in use
inline constexpr uint16_t kImageAlphaBlend = 4;    // the alpha plane holds values other than 0, 255
inline constexpr uint16_t kImageKeyColour = 8;     // transparency is the key colour

struct ImageBuffer {
  uint32_t reserved;  // 0x00: never read or written
  uint32_t bitmap;    // 0x04: HBITMAP of the DIB section; 0 when none was made or after release
  uint32_t pixels;    // 0x08: address of the first pixel
  uint32_t stride;    // 0x0c: bytes per row, (width x 2 + 3) with the two low bits cleared
  uint32_t width;     // 0x10: below 65536
  uint32_t height;    // 0x14: below 65536
  uint16_t flags;     // 0x18
  uint16_t key;       // 0x1a: RGB565 key colour, meaningful only with kImageKeyColour
};
static_assert(sizeof(ImageBuffer) == 28);
static_assert(offsetof(ImageBuffer, bitmap) == 4);
static_assert(offsetof(ImageBuffer, pixels) == 8);
static_assert(offsetof(ImageBuffer, stride) == 12);
static_assert(offsetof(ImageBuffer, width) == 16);
static_assert(offsetof(ImageBuffer, height) == 20);
static_assert(offsetof(ImageBuffer, flags) == 24);
static_assert(offsetof(ImageBuffer, key) == 26);

// Bytes per row of an RGB565 DIB section of the given width: rows are padded to 4 bytes.
inline constexpr uint64_t imageStride(uint64_t width) { return (width * 2 + 3) & ~uint64_t{3}; }

// The largest width and height an image may have: the descriptor keeps each in 16 bits. Every
// image constructor checks its size against this before it allocates anything.
inline constexpr int64_t kMaxImageSide = 65535;
inline constexpr bool imageSizeFits(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

inline uint16_t* imagePixels(const ImageBuffer& buffer) {
  return pointerFromWord<uint16_t>(buffer.pixels);
}
inline uint16_t* imageRow(const ImageBuffer& buffer, int64_t y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(imagePixels(buffer)) +
                                     static_cast<int64_t>(buffer.stride) * y);
}

}  // namespace vorn
