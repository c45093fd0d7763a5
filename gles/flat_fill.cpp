// The flat fill of a triangle in one RGB565 colour: used for triangles whose three vertices are
// fogged beyond 0.9375, which skip texturing and shading and take the fog colour, and by the
// Gouraud quality rasterizer for triangles of one colour.
//
// Its own fragment path: every pixel is tested with z <= stored and, when it passes, writes its
// depth and colour, whatever the depth-test, depth-mask and blend state. Like the quality
// rasterizers it draws only inside the raster clip rectangle (and so inside the surface).
#include <algorithm>
#include <cstring>

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_triangle.h"
#include "gles/sgl_vertex.h"

namespace {

int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int32_t clampUnit(int32_t c) { return c < 0 ? 0 : c > kSglOne ? kSglOne : c; }

// One edge walked scan line by scan line: x and z at the current line's centre.
struct FlatEdge {
  int32_t first = 0;  // first scan line
  int32_t lines = 0;
  int64_t x = 0, dxdy = 0;
  int64_t z = 0, dzdy = 0;

  void setup(const SglVertex& from, const SglVertex& to) {
    first = static_cast<int32_t>((static_cast<int64_t>(from.winY) + 0x8000) >> 16);
    lines = static_cast<int32_t>(((static_cast<int64_t>(to.winY) - 0x8000) >> 16) - first + 1);
    const int32_t r = sgl_fixedRecip(sgl_wrapSub(to.winY, from.winY));
    dxdy = saturate32(((static_cast<int64_t>(to.winX) - from.winX) * r) >> 16);
    dzdy = saturate32(((static_cast<int64_t>(to.winZ) - from.winZ) * r) >> 16);
    const int64_t frac = (static_cast<int64_t>(first) << 16) + 0x8000 - from.winY;
    x = from.winX + ((dxdy * frac) >> 16);
    z = from.winZ + ((dzdy * frac) >> 16);
  }
  void step(int64_t n) {
    x += dxdy * n;
    z += dzdy * n;
  }
};

}  // namespace

void sgl_qrFillFlat(SglVertex* const* tri) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  uint16_t* colour = static_cast<uint16_t*>(ctx->surface.colorBuffer);
  int32_t* depth = ctx->surface.depthBuffer;
  if (colour == nullptr || depth == nullptr) return;

  const SglVertex& third = *tri[2];
  const int32_t* c = ctx->useBackColor ? third.backColor : third.color;
  const uint32_t r = static_cast<uint32_t>(clampUnit(c[0])) * 255;
  const uint32_t g = static_cast<uint32_t>(clampUnit(c[1])) * 255;
  const uint32_t b = static_cast<uint32_t>(clampUnit(c[2])) * 255;
  const auto pixel = static_cast<uint16_t>(((r >> 8) & 0xF800u) | ((g >> 13) & 0x07E0u) |
                                           ((b >> 19) & 0x1Fu));

  int top, bottom;
  sgl_triangleTopBottom(&top, &bottom, tri[0]->winY, tri[1]->winY, tri[2]->winY);
  const int mid = 3 - top - bottom;
  const SglVertex& vt = *tri[top];
  const SglVertex& vm = *tri[mid];
  const SglVertex& vb = *tri[bottom];
  if (vt.winY == vb.winY) return;

  FlatEdge longEdge, upper, lower;
  longEdge.setup(vt, vb);
  upper.setup(vt, vm);
  lower.setup(vm, vb);
  // The middle vertex is right of the long edge when it lies right of the long edge's line at
  // its own height.
  const bool middleRight = (static_cast<int64_t>(vm.winX) - vt.winX) * (static_cast<int64_t>(vb.winY) - vt.winY) >
                           (static_cast<int64_t>(vb.winX) - vt.winX) * (static_cast<int64_t>(vm.winY) - vt.winY);

  // Depth step per pixel, once per triangle, on the scan line through the middle vertex.
  int64_t dzdx = 0;
  {
    FlatEdge l = longEdge;
    FlatEdge s = upper.lines > 0 ? upper : lower;
    const int32_t line = upper.lines > 0 ? upper.first + upper.lines - 1 : lower.first;
    l.step(line - l.first);
    s.step(line - s.first);
    const FlatEdge& left = middleRight ? l : s;
    const FlatEdge& right = middleRight ? s : l;
    const int64_t w = (right.x - left.x) >> 16;
    if (w > 0) {
      const int64_t inverse = w < kSglReciprocalEntries ? ctx->reciprocal[w] : 65536 / w;
      dzdx = ((inverse >> 1) * ((right.z - left.z) >> 9)) >> 6;
    }
  }

  // Rows and columns limited to the raster clip rectangle, which lies inside the surface.
  const int32_t width = ctx->surface.width;
  const int64_t rowLo = ctx->clipTop >> 16, rowHi = ctx->clipBottom >> 16;
  const int64_t columnLo = ctx->clipLeft >> 16, columnHi = (ctx->clipRight >> 16) - 1;
  uint32_t pair;
  std::memcpy(&pair, &pixel, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&pair) + 2, &pixel, 2);
  auto fillHalf = [&](FlatEdge& shortEdge) {
    for (int32_t i = 0; i < shortEdge.lines; ++i) {
      const int64_t y = static_cast<int64_t>(shortEdge.first) + i;
      const FlatEdge& left = middleRight ? longEdge : shortEdge;
      const FlatEdge& right = middleRight ? shortEdge : longEdge;
      int64_t first = (left.x + 0x8000) >> 16;
      int64_t last = (right.x - 0x8000) >> 16;
      int64_t z = left.z;
      if (first < columnLo) {
        z += dzdx * (columnLo - first);
        first = columnLo;
      }
      last = std::min(last, columnHi);
      if (y >= rowLo && y < rowHi && first <= last) {
        int32_t* d = depth + y * width;
        uint16_t* c = colour + y * width;
        auto one = [&](int64_t x) {
          const auto zw = static_cast<int32_t>(static_cast<uint64_t>(z));
          if (zw <= d[x]) {
            d[x] = zw;
            c[x] = pixel;
          }
          z += dzdx;
        };
        int64_t x = first;
        // A pixel on an odd half-word alone, then pairs: both passing take one 32-bit store.
        if ((reinterpret_cast<uintptr_t>(c + x) & 2) != 0) one(x++);
        for (; x < last; x += 2) {
          const auto z0 = static_cast<int32_t>(static_cast<uint64_t>(z));
          const auto z1 = static_cast<int32_t>(static_cast<uint64_t>(z + dzdx));
          const bool pass0 = z0 <= d[x], pass1 = z1 <= d[x + 1];
          if (pass0) d[x] = z0;
          if (pass1) d[x + 1] = z1;
          if (pass0 && pass1) {
            std::memcpy(c + x, &pair, 4);
          } else if (pass0) {
            c[x] = pixel;
          } else if (pass1) {
            c[x + 1] = pixel;
          }
          z += 2 * dzdx;
        }
        if (x == last) one(x);
      }
      longEdge.step(1);
      shortEdge.step(1);
    }
  };
  fillHalf(upper);
  fillHalf(lower);
}
