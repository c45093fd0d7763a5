// Background clearing: glClear, or a software copy that scales the cropped image over the viewport
// straight into the colour buffer, the uncovered border filled with the background colour or the
// image repeated.
#include <algorithm>
#include <cstring>

#include "gles/GLES/gl.h"
#include "m3g/background.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/graphics3d.h"
#include "m3g/image2d.h"
#include "m3g/render_pipeline.h"
#include "m3g/render_target.h"
#include "m3g/values.h"

namespace vorn::m3g {

namespace {

// 1/r in 16.16 for r in 16.16: 2^30 / (r >> 2), or the largest value when r >> 2 is 0.
int32_t reciprocal(int32_t r) {
  const int32_t q = r >> 2;
  return q == 0 ? 0x7FFFFFFF : static_cast<int32_t>(int64_t{0x40000000} / q);
}
int32_t mulFixed(int64_t a, int64_t b) {
  const int64_t p = (a * b) >> 16;
  return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

uint16_t channel8(int32_t c) { return c > 0xFF00 ? 255 : static_cast<uint16_t>(std::max(c, 0) >> 8); }

// One axis of the image span: [d0, d1) carries [t0, t1) linearly. BORDER moves each end to where
// the coordinate leaves 0..1 (1.0 = 0x10000), in whole pixels.
void borderAxis(int32_t* d0, int32_t* d1, int32_t* t0, int32_t* t1) {
  const int64_t start = *d0, span = int64_t{*d1} - *d0;
  const int64_t from = *t0, range = int64_t{*t1} - *t0;
  if (range == 0 || span <= 0) return;
  auto at = [&](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(start + (v - from) * span / range, INT32_MIN, INT32_MAX));
  };
  if (*t0 < 0) {
    *d0 = at(0);
    *t0 = 0;
  } else if (*t0 > 0x10000) {
    *d0 = at(0x10000);
    *t0 = 0x10000;
  }
  if (*t1 < 0) {
    *d1 = at(0);
    *t1 = 0;
  } else if (*t1 > 0x10000) {
    *d1 = at(0x10000);
    *t1 = 0x10000;
  }
}

// Clips [d0, d1) to [lo, hi), moving the coordinates in proportion.
void clipAxis(int32_t* d0, int32_t* d1, int32_t* t0, int32_t* t1, int32_t lo, int32_t hi) {
  const int64_t span = int64_t{*d1} - *d0;
  if (span <= 0) return;
  const int64_t range = int64_t{*t1} - *t0;
  int32_t n0 = *d0, n1 = *d1;
  int64_t u0 = *t0, u1 = *t1;
  if (n0 < lo) {
    u0 = *t0 + range * (lo - int64_t{*d0}) / span;
    n0 = lo;
  }
  if (n1 > hi) {
    u1 = *t1 - range * (int64_t{*d1} - hi) / span;
    n1 = hi;
  }
  *d0 = n0;
  *d1 = n1;
  *t0 = static_cast<int32_t>(std::clamp<int64_t>(u0, INT32_MIN, INT32_MAX));
  *t1 = static_cast<int32_t>(std::clamp<int64_t>(u1, INT32_MIN, INT32_MAX));
}

struct Texels {
  const uint8_t* data;
  const uint8_t* indices;
  int32_t format;
  bool paletted;
  int32_t width;
  // The RGB565 half-word and the alpha byte of texel (x, y).
  void fetch(int32_t x, int32_t y, uint16_t* rgb, uint8_t* alpha) const {
    const int64_t i = int64_t{y} * width + x;
    const uint8_t* p;
    if (paletted) {
      p = data + size_t{indices[i]} * (format == ImageFormat::RGBA ? 4 : 2);
    } else {
      p = data + i * (format == ImageFormat::RGBA ? 4 : 2);
    }
    *rgb = static_cast<uint16_t>(p[0] | p[1] << 8);
    *alpha = format == ImageFormat::RGBA ? p[2] : 255;
  }
};

}  // namespace

void m3g_blitBackgroundImage(const BackgroundBlit& b) {
  if (b.buffer == nullptr || b.bufferWidth <= 0 || b.bufferHeight <= 0 || b.imageWidth <= 0 || b.imageHeight <= 0)
    return;
  const bool wide = b.bufferFormat == ImageFormat::RGBA;
  // The fill region: the viewport within the clip rectangle, always within the buffer.
  const int64_t vx1 = int64_t{b.viewportX} + b.viewportWidth, vy1 = int64_t{b.viewportY} + b.viewportHeight;
  const int32_t rx0 = static_cast<int32_t>(std::max<int64_t>({b.viewportX, b.clipX, 0}));
  const int32_t ry0 = static_cast<int32_t>(std::max<int64_t>({b.viewportY, b.clipY, 0}));
  const int32_t rx1 = static_cast<int32_t>(std::min<int64_t>({vx1, int64_t{b.clipX} + b.clipWidth, b.bufferWidth}));
  const int32_t ry1 = static_cast<int32_t>(std::min<int64_t>({vy1, int64_t{b.clipY} + b.clipHeight, b.bufferHeight}));
  if (rx1 <= rx0 || ry1 <= ry0) return;

  int32_t uStart = mulFixed(b.cropX, reciprocal(b.imageWidth << 16));
  int32_t uEnd = mulFixed(int64_t{b.cropX} + b.cropWidth, reciprocal(b.imageWidth << 16));
  int32_t vStart = mulFixed(b.cropY, reciprocal(b.imageHeight << 16));
  int32_t vEnd = mulFixed(int64_t{b.cropY} + b.cropHeight, reciprocal(b.imageHeight << 16));
  int32_t ds = b.viewportX, de = static_cast<int32_t>(std::min<int64_t>(vx1, INT32_MAX));
  int32_t dt = b.viewportY, dte = static_cast<int32_t>(std::min<int64_t>(vy1, INT32_MAX));
  if ((b.mode & 1) == 0) borderAxis(&ds, &de, &uStart, &uEnd);
  if ((b.mode & 2) == 0) borderAxis(&dt, &dte, &vStart, &vEnd);
  clipAxis(&ds, &de, &uStart, &uEnd, rx0, rx1);
  clipAxis(&dt, &dte, &vStart, &vEnd, ry0, ry1);

  const uint16_t rgb = static_cast<uint16_t>((channel8(b.color[0]) & 0xF8) << 8 | (channel8(b.color[1]) & 0xFC) << 3 |
                                             channel8(b.color[2]) >> 3);
  const uint8_t alpha = static_cast<uint8_t>(channel8(b.color[3]));
  const size_t bpp = wide ? 4 : 2;
  auto put = [&](int32_t x, int32_t y, uint16_t c, uint8_t a) {
    uint8_t* p = b.buffer + (size_t(y) * size_t(b.bufferWidth) + size_t(x)) * bpp;
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    if (wide) {
      p[2] = a;
      p[3] = 0;
    }
  };
  auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) put(x, y, rgb, alpha);
  };
  const bool empty = de - ds < 1 || dte - dt < 1;
  if (empty) return fill(rx0, ry0, rx1, ry1);
  fill(rx0, ry0, rx1, dt);
  fill(rx0, dt, ds, dte);
  fill(de, dt, rx1, dte);
  fill(rx0, dte, rx1, ry1);

  // Texture steps per pixel (16.16), exact 64-bit quotients.
  const auto du = static_cast<int32_t>((int64_t{uEnd} - uStart) / (de - ds));
  const auto dv = static_cast<int32_t>((int64_t{vEnd} - vStart) / (dte - dt));
  const Texels texels{b.image,
                      b.paletted ? b.image + kPaletteEntries * (b.imageFormat == ImageFormat::RGBA ? 4 : 2) : nullptr,
                      b.imageFormat, b.paletted != 0, b.imageWidth};
  int32_t v = m3g_wrapAdd(vStart, dv / 2);
  for (int32_t y = dt; y < dte; ++y, v = m3g_wrapAdd(v, dv)) {
    const int32_t row = static_cast<int32_t>((int64_t{v & 0xFFFF} * b.imageHeight) >> 16);
    int32_t u = m3g_wrapAdd(uStart, du / 2);
    for (int32_t x = ds; x < de; ++x, u = m3g_wrapAdd(u, du)) {
      const int32_t column = static_cast<int32_t>((int64_t{u & 0xFFFF} * b.imageWidth) >> 16);
      uint16_t c;
      uint8_t a;
      texels.fetch(column, row, &c, &a);
      put(x, y, c, a);
    }
  }
}

void m3g_clearWithBackground(Graphics3D& context, const Background& bg) {
  const GLDispatchTable& gl = m3g_glTable();
  const Image2D* image = bg.image;
  if (image != nullptr && bg.cropWidth != 0 && bg.cropHeight != 0) {
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glClearColorx(bg.backgroundColor[0], bg.backgroundColor[1], bg.backgroundColor[2], bg.backgroundColor[3]);
    BackgroundBlit b{};
    b.buffer = m3g_currentColorBuffer();
    b.bufferWidth = m3g_currentColorBufferWidth();
    b.bufferHeight = m3g_currentColorBufferHeight();
    b.bufferFormat = m3g_currentColorBufferFormat();
    b.image = image->pixels;
    b.imageFormat = image->format;
    b.imageWidth = image->width;
    b.imageHeight = image->height;
    b.paletted = image->paletted;
    const bool animatedSize = (bg.backgroundFlags & Background::kAnimatedSize) != 0;
    const bool animatedPosition = (bg.backgroundFlags & Background::kAnimatedPosition) != 0;
    b.cropWidth = animatedSize ? m3g_floatToFixed(bg.animCropWidth) : static_cast<int32_t>(uint32_t(bg.cropWidth) << 16);
    b.cropHeight = animatedSize ? m3g_floatToFixed(bg.animCropHeight) : static_cast<int32_t>(uint32_t(bg.cropHeight) << 16);
    b.cropX = animatedPosition ? m3g_floatToFixed(bg.animCropX) : static_cast<int32_t>(uint32_t(bg.cropX) << 16);
    b.cropY = animatedPosition ? m3g_floatToFixed(bg.animCropY) : static_cast<int32_t>(uint32_t(bg.cropY) << 16);
    b.mode = ((bg.backgroundFlags & Background::kBorderX) == 0 ? 1 : 0) | ((bg.backgroundFlags & Background::kBorderY) == 0 ? 2 : 0);
    b.viewportX = context.viewport[0];
    b.viewportY = context.viewport[1];
    b.viewportWidth = context.viewport[2];
    b.viewportHeight = context.viewport[3];
    b.clipX = context.target.clipX;
    b.clipY = context.target.clipY;
    b.clipWidth = context.target.clipWidth;
    b.clipHeight = context.target.clipHeight;
    b.color = bg.backgroundColor;
    m3g_blitBackgroundImage(b);
    return;
  }
  gl.glClearColorx(bg.backgroundColor[0], bg.backgroundColor[1], bg.backgroundColor[2], bg.backgroundColor[3]);
  GLbitfield mask = 0;
  if ((bg.backgroundFlags & Background::kColorClear) != 0) mask |= GL_COLOR_BUFFER_BIT;
  if ((bg.backgroundFlags & Background::kDepthClear) != 0) mask |= GL_DEPTH_BUFFER_BIT;
  if (mask != 0) gl.glClear(mask);
}

}  // namespace vorn::m3g
