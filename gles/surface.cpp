// The bound surface: size, format and depth buffer, the clip rectangle, and glClear.
#include <cstring>

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

namespace {

// Puts the surface block into the unbound state: no size, no buffers.
void unbindSurface(SglContext* ctx) {
  SglSurface& s = ctx->surface;
  sgl_free(s.depthBuffer);
  s.depthBuffer = nullptr;
  s.depthCapacity = 0;
  s.colorBuffer = nullptr;
  s.width = s.height = s.pixelCount = s.heightFixed = 0;
  s.rasterMaxX = -s.rasterMinX;
  s.rasterMaxY = -s.rasterMinY;
}

}  // namespace

int sgl_bindSurface(int32_t w, int32_t h, const SglPixelFormat* format) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return 0;
  SglSurface& s = ctx->surface;
  if (w == s.width && h == s.height) return 1;
  if (w < 0 || h < 0) return 0;
  int64_t pixels = static_cast<int64_t>(w) * h;
  // Sizes come from the caller's pixmap: the pixel count and the depth buffer's byte size must fit.
  if (pixels > INT32_MAX / 4) return 0;

  ctx->pixelFormat = *format;
  if (format->redBits == 8) {
    ctx->surfaceFormat = format->alphaBits != 0 ? kSglSurfaceARGB8888 : kSglSurfaceRGB888;
    ctx->bytesPerPixel = format->alphaBits != 0 ? 4 : 3;
  } else {
    ctx->surfaceFormat = format->alphaBits != 0 ? kSglSurface565A8 : kSglSurface565;
    ctx->bytesPerPixel = format->alphaBits != 0 ? 4 : 2;
  }

  // The depth buffer grows with the surface and is never shrunk nor cleared here. It is allocated
  // before the new size is stored, so that a failure cannot leave a size without a buffer behind
  // (the same size would otherwise return 1 at once on the next bind).
  if (s.depthBuffer != nullptr && s.depthCapacity < pixels) {
    sgl_free(s.depthBuffer);
    s.depthBuffer = nullptr;
    s.depthCapacity = 0;
  }
  if (s.depthBuffer == nullptr && pixels != 0) {
    s.depthBuffer = static_cast<int32_t*>(sgl_malloc(static_cast<size_t>(pixels) * 4));
    if (s.depthBuffer == nullptr) {
      unbindSurface(ctx);
      sgl_updateClipRect(ctx);
      return 0;
    }
    s.depthCapacity = static_cast<int32_t>(pixels);
  }

  s.rasterMaxX = static_cast<int32_t>((static_cast<int64_t>(w) << 16) - s.rasterMinX);
  s.rasterMaxY = static_cast<int32_t>((static_cast<int64_t>(h) << 16) - s.rasterMinY);
  s.width = w;
  s.height = h;
  s.pixelCount = static_cast<int32_t>(pixels);
  s.heightFixed = static_cast<int32_t>(static_cast<int64_t>(h) << 16);
  // The clip rectangle was clamped to the previous surface: derive it again for this one, so that
  // nothing drawn after binding a smaller surface can reach past its buffers.
  sgl_updateClipRect(ctx);
  return 1;
}

void sgl_setColorBuffer(void* pixels) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr) ctx->surface.colorBuffer = pixels;
}

void sgl_updateClipRect(SglContext* ctx) {
  // All in 64 bits: viewport and scissor values come from the caller unchecked.
  int64_t left = ctx->viewport[0];
  int64_t bottom = ctx->viewport[1];
  int64_t right = left + ctx->viewport[2];
  int64_t top = bottom + ctx->viewport[3];
  bool narrowed = false;
  auto raise = [&narrowed](int64_t& v, int64_t limit) {
    if (v < limit) {
      v = limit;
      narrowed = true;
    }
  };
  auto lower = [&narrowed](int64_t& v, int64_t limit) {
    if (v > limit) {
      v = limit;
      narrowed = true;
    }
  };
  if (ctx->scissorEnabled) {
    const int32_t* b = ctx->scissorBox;  // x, y, height, width
    raise(left, b[0]);
    raise(bottom, b[1]);
    lower(right, static_cast<int64_t>(b[0]) + b[3]);
    lower(top, static_cast<int64_t>(b[1]) + b[2]);
  }
  const int64_t width = ctx->surface.width;
  const int64_t height = ctx->surface.height;
  raise(left, 0);
  raise(bottom, 0);
  lower(right, width);
  lower(top, height);
  // An empty intersection keeps its negative width or height. A scissor box far outside the
  // surface is held within 16-bit range so that the 16.16 limits cannot wrap into the surface.
  if (left > 0x7FFF) left = 0x7FFF;
  if (bottom > 0x7FFF) bottom = 0x7FFF;
  if (right < -1) right = -1;
  if (top < -1) top = -1;
  ctx->clipRectNarrowed = narrowed ? 1 : 0;
  ctx->clipRect[0] = static_cast<int32_t>(left);
  ctx->clipRect[1] = static_cast<int32_t>(bottom);
  ctx->clipRect[2] = static_cast<int32_t>(top - bottom);
  ctx->clipRect[3] = static_cast<int32_t>(right - left);
  ctx->clipLeft = static_cast<int32_t>(left << 16);
  ctx->clipRight = static_cast<int32_t>(right << 16);
  ctx->clipBottom = static_cast<int32_t>((height - bottom) << 16);
  ctx->clipTop = static_cast<int32_t>((height - top) << 16);
}

uint8_t sgl_colorTo8(int32_t c) {
  if (c < 0) c = 0;
  if (c > kSglOne) c = kSglOne;
  return c >= 0xFF01 ? 255 : static_cast<uint8_t>(c >> 8);
}

namespace {

// Fills one row of RGB565 pixels: a single store to reach a word boundary, then blocks of 16
// pixels as eight 32-bit stores of the pixel twice, then the rest one by one.
void fillRow565(uint16_t* row, int32_t count, uint16_t pixel) {
  int32_t i = 0;
  if (count > 0 && (reinterpret_cast<uintptr_t>(row) & 2) != 0) {
    row[0] = pixel;
    i = 1;
  }
  const uint32_t pair = static_cast<uint32_t>(pixel) * 0x10001u;
  for (; i + 16 <= count; i += 16) {
    for (int k = 0; k < 8; ++k) std::memcpy(row + i + 2 * k, &pair, 4);
  }
  for (; i < count; ++i) row[i] = pixel;
}

void fillRow32(uint32_t* row, int32_t count, uint32_t value) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (int k = 0; k < 8; ++k) row[i + k] = value;
  }
  for (; i < count; ++i) row[i] = value;
}

}  // namespace

void sgl_clearBuffers(uint32_t mask) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const SglSurface& s = ctx->surface;
  // The region in GL coordinates (y upwards): the viewport within the surface, and within the
  // clip rectangle when that is narrower (scissor on, or viewport beyond the surface).
  int64_t x0 = ctx->viewport[0];
  int64_t y0 = ctx->viewport[1];
  int64_t x1 = x0 + ctx->viewport[2];
  int64_t y1 = y0 + ctx->viewport[3];
  if (ctx->clipRectNarrowed) {
    const int32_t* c = ctx->clipRect;  // x, y, height, width
    x0 = x0 > c[0] ? x0 : c[0];
    y0 = y0 > c[1] ? y0 : c[1];
    x1 = x1 < static_cast<int64_t>(c[0]) + c[3] ? x1 : static_cast<int64_t>(c[0]) + c[3];
    y1 = y1 < static_cast<int64_t>(c[1]) + c[2] ? y1 : static_cast<int64_t>(c[1]) + c[2];
  }
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > s.width) x1 = s.width;
  if (y1 > s.height) y1 = s.height;
  if (x1 <= x0 || y1 <= y0) return;
  const int32_t count = static_cast<int32_t>(x1 - x0);
  // Memory rows run top-down: GL rows y0..y1 are memory rows height - y1 .. height - y0.
  const int32_t firstRow = static_cast<int32_t>(s.height - y1);
  const int32_t lastRow = static_cast<int32_t>(s.height - y0);

  if ((mask & GL_COLOR_BUFFER_BIT) != 0 && s.colorBuffer != nullptr) {
    const uint32_t r = sgl_colorTo8(ctx->clearColor[0]);
    const uint32_t g = sgl_colorTo8(ctx->clearColor[1]);
    const uint32_t b = sgl_colorTo8(ctx->clearColor[2]);
    const uint32_t a = sgl_colorTo8(ctx->clearColor[3]);
    const uint16_t pixel = static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    for (int32_t row = firstRow; row < lastRow; ++row) {
      const int64_t start = static_cast<int64_t>(row) * s.width + x0;
      switch (ctx->surfaceFormat) {
        case kSglSurface565:
          fillRow565(static_cast<uint16_t*>(s.colorBuffer) + start, count, pixel);
          break;
        case kSglSurface565A8:
          fillRow32(static_cast<uint32_t*>(s.colorBuffer) + start, count, pixel | a << 16);
          break;
        default: {
          const uint32_t bpp = ctx->bytesPerPixel;
          uint8_t* p = static_cast<uint8_t*>(s.colorBuffer) + start * bpp;
          const bool alpha = ctx->pixelFormat.alphaBits != 0;
          for (int32_t i = 0; i < count; ++i, p += bpp) {
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            if (alpha) p[3] = static_cast<uint8_t>(a);
          }
          break;
        }
      }
    }
  }

  if ((mask & GL_DEPTH_BUFFER_BIT) != 0 && s.depthBuffer != nullptr) {
    const int32_t depth =
        static_cast<int32_t>((static_cast<int64_t>(ctx->depthScale) * ctx->clearDepth) >> 16);
    for (int32_t row = firstRow; row < lastRow; ++row) {
      fillRow32(reinterpret_cast<uint32_t*>(s.depthBuffer + static_cast<int64_t>(row) * s.width + x0),
                count, static_cast<uint32_t>(depth));
    }
  }
}
