// Helpers shared by the rasteriser's source files: pixel stores and exact Bresenham arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lcdui/raster.h"

namespace vorn {
// Test switch: the ellipse core walks every point instead of jumping to the visible ones, so that
// tests can compare the two.
extern bool gfx_ellipseWalkEverything;
}

namespace vorn::raster {

using Wide = __int128;

inline uint16_t* rowAt(const RasterState& s, int64_t y) {
  return reinterpret_cast<uint16_t*>(s.pixels + s.stride * y);
}

// Writes n copies of pixel from p. Spans of 8 pixels or more store 16 bytes at a time from a
// 16-byte boundary (reached pixel by pixel), 64 bytes a loop pass, and end with one 16-byte store
// that overlaps what is written already.
inline void fillPixels(uint16_t* p, int64_t n, uint16_t pixel) {
  typedef uint16_t Block __attribute__((vector_size(16), may_alias));
  if (n < 8) {
    while (n-- > 0) *p++ = pixel;
    return;
  }
  const Block block = {pixel, pixel, pixel, pixel, pixel, pixel, pixel, pixel};
  uint16_t* const end = p + n;
  if ((reinterpret_cast<uintptr_t>(p) & 1) != 0) {
    // Pixels off their 2-byte alignment (never in a DIB section): unaligned stores throughout.
    for (; end - p >= 8; p += 8) std::memcpy(p, &block, 16);
  } else {
    // An unaligned first store covers the pixels up to the boundary.
    std::memcpy(p, &block, 16);
    p = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t{15});
    for (; end - p >= 32; p += 32) {
      *reinterpret_cast<Block*>(p) = block;
      *reinterpret_cast<Block*>(p + 8) = block;
      *reinterpret_cast<Block*>(p + 16) = block;
      *reinterpret_cast<Block*>(p + 24) = block;
    }
    for (; end - p >= 8; p += 8) *reinterpret_cast<Block*>(p) = block;
  }
  if (p != end) std::memcpy(end - 8, &block, 16);
}

// A Bresenham line of major length dM and minor length dm (0 <= dm <= dM) from its first pixel:
// error 2dm - dM, the minor coordinate steps when the error is >= 0. After k major steps the minor
// offset is floor((2 dm k + dM) / (2 dM)), so any point of the walk is found without walking.
struct Bresenham {
  int64_t dM;
  int64_t dm;

  // Minor offset after k major steps.
  int64_t minorAt(int64_t k) const {
    if (dm == 0) return 0;
    return static_cast<int64_t>((Wide{2} * dm * k + dM) / (Wide{2} * dM));
  }
  // The error before the decision that follows pixel k.
  int64_t errorAt(int64_t k, int64_t minor) const {
    return static_cast<int64_t>(Wide{2} * dm * (k + 1) - dM - Wide{2} * dM * minor);
  }
  // The first k whose minor offset is at least m; dM + 1 when none is.
  int64_t firstReaching(int64_t m) const {
    if (m <= 0) return 0;
    if (m > dm) return dM + 1;
    const Wide num = Wide{2} * dM * m - dM;
    const Wide den = Wide{2} * dm;
    return static_cast<int64_t>((num + den - 1) / den);
  }
};

inline int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace vorn::raster
