// Blits with the eight MIDP transforms and the transparency modes, drawRGB, copyArea and
// reading pixels back.
#include <algorithm>
#include <cstring>

#include "lcdui/raster.h"
#include "lcdui/raster_internal.h"

namespace vorn {

namespace {

// How a transform walks the source: the source step (column, row) per destination pixel and per
// destination row. A negative step starts the walk at the far end of the region on that axis.
struct TransformWalk {
  int8_t pixelColumn, pixelRow;
  int8_t rowColumn, rowRow;
};
constexpr TransformWalk kTransformWalks[] = {
    {1, 0, 0, 1},    // TRANS_NONE
    {1, 0, 0, -1},   // TRANS_MIRROR_ROT180
    {-1, 0, 0, 1},   // TRANS_MIRROR
    {-1, 0, 0, -1},  // TRANS_ROT180
    {0, 1, 1, 0},    // TRANS_MIRROR_ROT270
    {0, -1, 1, 0},   // TRANS_ROT90
    {0, 1, -1, 0},   // TRANS_ROT270
    {0, -1, -1, 0},  // TRANS_MIRROR_ROT90
};
static_assert(sizeof(kTransformWalks) / sizeof(kTransformWalks[0]) == 8);

enum class BlitMode { Copy, KeyColour, AlphaTest, AlphaBlend, CopyAlpha };

// One blit after clipping: count x rows destination pixels, the source walked by the steps (in
// pixels and in alpha bytes).
struct Blit {
  uint16_t* dst;
  int64_t dstStride;  // pixels
  const uint16_t* src;
  int64_t srcPixelStep, srcRowStep;
  const uint8_t* alpha;
  int64_t alphaPixelStep, alphaRowStep;
  uint8_t* dstAlpha;  // CopyAlpha: the destination plane at the first destination pixel
  int64_t dstAlphaStride;
  int64_t count, rows;
  uint16_t key;
};

inline bool aligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }
inline uint32_t load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void blitCopy(const Blit& b) {
  uint16_t* d = b.dst;
  const uint16_t* s = b.src;
  if (b.srcPixelStep == 1 && b.srcRowStep == b.dstStride && b.count == b.dstStride) {
    // Whole rows without padding on both sides: one block.
    std::memmove(d, s, static_cast<size_t>(b.count * b.rows) * 2);
    return;
  }
  for (int64_t r = 0; r < b.rows; ++r, d += b.dstStride, s += b.srcRowStep) {
    if (b.srcPixelStep == 1 && b.count > 1) {
      std::memmove(d, s, static_cast<size_t>(b.count) * 2);
    } else {
      const uint16_t* p = s;
      for (int64_t i = 0; i < b.count; ++i, p += b.srcPixelStep) d[i] = *p;
    }
  }
}

void blitKeyColour(const Blit& b) {
  uint16_t* d = b.dst;
  const uint16_t* s = b.src;
  for (int64_t r = 0; r < b.rows; ++r, d += b.dstStride, s += b.srcRowStep) {
    const uint16_t* p = s;
    for (int64_t i = 0; i < b.count; ++i, p += b.srcPixelStep) {
      if (*p != b.key) d[i] = *p;
    }
  }
}

// The walk of the two alpha modes: pixel(d, s, a) per pixel; where the plane is walked forwards
// from a 4-byte boundary, word(alphaWord, d, s) first decides four pixels at once and returns
// false to leave them to pixel.
template <class Pixel, class Word>
void blitThroughAlpha(const Blit& b, Pixel&& pixel, Word&& word) {
  uint16_t* d = b.dst;
  const uint16_t* s = b.src;
  const uint8_t* a = b.alpha;
  for (int64_t r = 0; r < b.rows; ++r, d += b.dstStride, s += b.srcRowStep, a += b.alphaRowStep) {
    const uint16_t* p = s;
    const uint8_t* q = a;
    int64_t i = 0;
    if (b.alphaPixelStep == 1) {
      for (; i < b.count && !aligned4(q); ++i, ++p, ++q) pixel(d[i], *p, *q);
      for (; i + 4 <= b.count; i += 4, p += 4, q += 4) {
        if (word(load4(q), d + i, p)) continue;
        for (int k = 0; k < 4; ++k) pixel(d[i + k], p[k], q[k]);
      }
    }
    for (; i < b.count; ++i, p += b.srcPixelStep, q += b.alphaPixelStep) pixel(d[i], *p, *q);
  }
}

// Alpha 0 or 255: pixels with a non-zero alpha byte are copied; a zero word skips four.
void blitAlphaTest(const Blit& b) {
  blitThroughAlpha(
      b, [](uint16_t& d, uint16_t s, uint8_t a) { if (a != 0) d = s; },
      [](uint32_t word, uint16_t*, const uint16_t*) { return word == 0; });
}

// Intermediate alpha values: the 5-bit blend. A word whose bytes all have a weight of 0 skips four
// pixels, and one whose bytes all have the bits 0xFA set copies four unblended.
void blitAlphaBlend(const Blit& b) {
  blitThroughAlpha(
      b,
      [](uint16_t& d, uint16_t s, uint8_t a) {
        if (a == 255) {
          d = s;
        } else if (a != 0) {
          d = gfx_blend565(d, s, a >> 3);
        }
      },
      [](uint32_t word, uint16_t* d, const uint16_t* s) {
        if ((word & 0xF8F8F8F8u) == 0) return true;
        if ((word | 0x05050505u) != 0xFFFFFFFFu) return false;
        std::memcpy(d, s, 8);
        return true;
      });
}

// Image construction: pixels and alpha bytes copied.
void blitCopyAlpha(const Blit& b) {
  uint16_t* d = b.dst;
  uint8_t* da = b.dstAlpha;
  const uint16_t* s = b.src;
  const uint8_t* a = b.alpha;
  for (int64_t r = 0; r < b.rows;
       ++r, d += b.dstStride, da += b.dstAlphaStride, s += b.srcRowStep, a += b.alphaRowStep) {
    const uint16_t* p = s;
    const uint8_t* q = a;
    for (int64_t i = 0; i < b.count; ++i, p += b.srcPixelStep, q += b.alphaPixelStep) {
      d[i] = *p;
      da[i] = *q;
    }
  }
}

}  // namespace

int32_t gfx_drawRegion(const GraphicsRecord& g, const ImageBuffer& source, int64_t x, int64_t y,
                       int32_t anchor, int64_t xSrc, int64_t ySrc, int64_t width, int64_t height,
                       int32_t transform, bool blend, bool copyAlpha, const uint8_t* sourceAlpha,
                       uint8_t* destinationAlpha) {
  if (xSrc < 0 || ySrc < 0 || width < 0 || height < 0 || width > int64_t{source.width} - xSrc ||
      height > int64_t{source.height} - ySrc || transform < 0 || transform > 7) {
    return kRasterIllegalArgument;
  }
  const bool swapped = (transform & 4) != 0;
  const int64_t dw = swapped ? height : width;
  const int64_t dh = swapped ? width : height;
  gfx_applyAnchor(anchor, dw, dh, x, y);
  RasterState s;
  if (!gfx_setupRaster(s, g) || source.pixels == 0) return kRasterOk;
  const int64_t x1 = std::max<int64_t>(x, s.clipX1);
  const int64_t y1 = std::max<int64_t>(y, s.clipY1);
  const int64_t x2 = std::min<int64_t>(x + dw, s.clipX2);
  const int64_t y2 = std::min<int64_t>(y + dh, s.clipY2);
  if (x1 >= x2 || y1 >= y2) return kRasterOk;
  const int64_t cutLeft = x1 - x;
  const int64_t cutTop = y1 - y;

  const TransformWalk& walk = kTransformWalks[transform];
  const int64_t originColumn = xSrc + ((walk.pixelColumn < 0 || walk.rowColumn < 0) ? width - 1 : 0);
  const int64_t originRow = ySrc + ((walk.pixelRow < 0 || walk.rowRow < 0) ? height - 1 : 0);
  const int64_t column = originColumn + cutLeft * walk.pixelColumn + cutTop * walk.rowColumn;
  const int64_t row = originRow + cutLeft * walk.pixelRow + cutTop * walk.rowRow;
  const int64_t srcStride = source.stride / 2;
  const int64_t alphaStride = source.width;

  Blit b;
  b.dst = raster::rowAt(s, y1) + x1;
  b.dstStride = s.stride / 2;
  b.src = imageRow(source, row) + column;
  b.srcPixelStep = walk.pixelColumn + walk.pixelRow * srcStride;
  b.srcRowStep = walk.rowColumn + walk.rowRow * srcStride;
  b.alpha = sourceAlpha != nullptr ? sourceAlpha + row * alphaStride + column : nullptr;
  b.alphaPixelStep = walk.pixelColumn + walk.pixelRow * alphaStride;
  b.alphaRowStep = walk.rowColumn + walk.rowRow * alphaStride;
  b.dstAlpha = nullptr;
  b.dstAlphaStride = 0;
  b.count = x2 - x1;
  b.rows = y2 - y1;
  b.key = source.key;

  const uint16_t flags = source.flags;
  const bool transparent = (flags & kImageTransparent) != 0;
  const bool keyed = (flags & kImageKeyColour) != 0;
  BlitMode mode = BlitMode::Copy;
  if (blend && transparent && keyed) {
    mode = BlitMode::KeyColour;
  } else if (blend && transparent && b.alpha != nullptr) {
    mode = (flags & kImageAlphaBlend) != 0 ? BlitMode::AlphaBlend : BlitMode::AlphaTest;
  } else if (copyAlpha && transparent && !keyed && b.alpha != nullptr && destinationAlpha != nullptr) {
    mode = BlitMode::CopyAlpha;
    const int64_t targetWidth = s.target->width;
    b.dstAlpha = destinationAlpha + y1 * targetWidth + x1;
    b.dstAlphaStride = targetWidth;
  }
  switch (mode) {
    case BlitMode::Copy: blitCopy(b); break;
    case BlitMode::KeyColour: blitKeyColour(b); break;
    case BlitMode::AlphaTest: blitAlphaTest(b); break;
    case BlitMode::AlphaBlend: blitAlphaBlend(b); break;
    case BlitMode::CopyAlpha: blitCopyAlpha(b); break;
  }
  gfx_markDirty(s, x1, y1, x2 - 1, y2 - 1);
  return kRasterOk;
}

void gfx_drawImage(const GraphicsRecord& g, int64_t x, int64_t y, int32_t anchor,
                   const ImageBuffer& source, const uint8_t* sourceAlpha) {
  gfx_drawRegion(g, source, x, y, anchor, 0, 0, source.width, source.height, kTransNone, true,
                 false, sourceAlpha, nullptr);
}

int32_t gfx_drawRGB(const GraphicsRecord& g, const int32_t* rgb, int32_t length, int64_t offset,
                    int64_t scanlength, int64_t x, int64_t y, int64_t width, int64_t height,
                    bool processAlpha) {
  // Every index the rows reach lies in [0, length): the first and the last row's start and end.
  const int64_t last = offset + (height - 1) * scanlength;
  if (width < 0 || height < 0 || offset < 0 || offset >= length || last + width > length ||
      scanlength > length || offset + width > length || last < 0 || -scanlength > length) {
    return kRasterIndexOutOfBounds;
  }
  RasterState s;
  if (!gfx_setupRaster(s, g) || width == 0 || height == 0) return kRasterOk;
  const int64_t x1 = std::max<int64_t>(x, s.clipX1);
  const int64_t y1 = std::max<int64_t>(y, s.clipY1);
  const int64_t x2 = std::min<int64_t>(x + width, s.clipX2);
  const int64_t y2 = std::min<int64_t>(y + height, s.clipY2);
  if (x1 >= x2 || y1 >= y2) return kRasterOk;
  const int32_t* src = rgb + offset + (x1 - x) + (y1 - y) * scanlength;
  uint16_t* dst = raster::rowAt(s, y1) + x1;
  const int64_t count = x2 - x1;
  for (int64_t r = y1; r < y2; ++r, src += scanlength, dst += s.stride / 2) {
    if (!processAlpha) {
      for (int64_t i = 0; i < count; ++i) dst[i] = Vorn_rgb888To565(static_cast<uint32_t>(src[i]));
      continue;
    }
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t argb = static_cast<uint32_t>(src[i]);
      const uint32_t alpha = argb >> 24;
      if (alpha == 0xFF) {
        dst[i] = Vorn_rgb888To565(argb);
      } else if (alpha != 0) {
        dst[i] = gfx_blend565(dst[i], Vorn_rgb888To565(argb), alpha >> 3);
      }
    }
  }
  gfx_markDirty(s, x1, y1, x2 - 1, y2 - 1);
  return kRasterOk;
}

int32_t gfx_copyArea(const GraphicsRecord& g, int64_t xSrc, int64_t ySrc, int64_t width,
                     int64_t height, int64_t xDest, int64_t yDest, int32_t anchor) {
  RasterState s;
  if (!gfx_setupRaster(s, g)) return kRasterOk;
  const ImageBuffer& t = *s.target;
  if (xSrc < 0 || ySrc < 0 || width < 0 || height < 0 || width > int64_t{t.width} - xSrc ||
      height > int64_t{t.height} - ySrc) {
    return kRasterIllegalArgument;
  }
  gfx_applyAnchor(anchor, width, height, xDest, yDest);
  const int64_t x1 = std::max<int64_t>(xDest, s.clipX1);
  const int64_t y1 = std::max<int64_t>(yDest, s.clipY1);
  const int64_t x2 = std::min<int64_t>(xDest + width, s.clipX2);
  const int64_t y2 = std::min<int64_t>(yDest + height, s.clipY2);
  if (x1 >= x2 || y1 >= y2) return kRasterOk;
  const int64_t sx = xSrc + (x1 - xDest);
  const int64_t sy = ySrc + (y1 - yDest);
  const size_t bytes = static_cast<size_t>(x2 - x1) * 2;
  const int64_t rows = y2 - y1;
  if (y1 < sy) {
    for (int64_t r = 0; r < rows; ++r) std::memmove(raster::rowAt(s, y1 + r) + x1, raster::rowAt(s, sy + r) + sx, bytes);
  } else {
    for (int64_t r = rows - 1; r >= 0; --r) std::memmove(raster::rowAt(s, y1 + r) + x1, raster::rowAt(s, sy + r) + sx, bytes);
  }
  gfx_markDirty(s, x1, y1, x2 - 1, y2 - 1);
  return kRasterOk;
}

int32_t gfx_getRGB(int32_t* rgb, int32_t length, int64_t offset, int64_t scanlength, int64_t x,
                   int64_t y, int64_t width, int64_t height, const ImageBuffer& buffer,
                   const uint8_t* alpha) {
  if (x < 0 || y < 0 || width < 0 || height < 0 || width > int64_t{buffer.width} - x ||
      height > int64_t{buffer.height} - y || (scanlength < 0 ? -scanlength : scanlength) < width) {
    return kRasterIllegalArgument;
  }
  const int64_t last = offset + (height - 1) * scanlength;
  if (offset >= length || offset < 0 || last + width > length || offset + width > length || last < 0) {
    return kRasterIndexOutOfBounds;
  }
  if (buffer.pixels == 0) return kRasterOk;
  const uint16_t flags = buffer.flags;
  const bool transparent = (flags & kImageTransparent) != 0;
  const bool keyed = transparent && (flags & kImageKeyColour) != 0;
  const bool plane = transparent && !keyed && alpha != nullptr;
  int32_t* out = rgb + offset;
  for (int64_t r = 0; r < height; ++r, out += scanlength) {
    const uint16_t* p = imageRow(buffer, y + r) + x;
    const uint8_t* a = plane ? alpha + (y + r) * int64_t{buffer.width} + x : nullptr;
    for (int64_t i = 0; i < width; ++i) {
      uint32_t top = 0xFF;
      if (plane) {
        top = a[i];
      } else if (keyed && p[i] == buffer.key) {
        top = 0;
      }
      out[i] = static_cast<int32_t>(top << 24 | Vorn_rgb565To888(p[i]));
    }
  }
  return kRasterOk;
}

}  // namespace vorn
