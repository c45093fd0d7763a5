// Per-triangle helpers of the triangle path: mip level selection, the small-triangle test and the
// top and bottom vertices.
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_texture.h"
#include "gles/sgl_vertex.h"

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The derivatives of one window coordinate by s and by t, up to sign (0 when D is 0).
void windowGradients(SglVertex* const* tri, int32_t SglVertex::*coord, int32_t D, int32_t ds1,
                     int32_t dt1, int32_t ds2, int32_t dt2, int32_t* gs, int32_t* gt) {
  if (D == 0) {
    *gs = *gt = 0;
    return;
  }
  const int32_t a = tri[0]->*coord;
  const int32_t dx1 = sgl_wrapSub(tri[1]->*coord, a);
  const int32_t dx2 = sgl_wrapSub(tri[2]->*coord, a);
  const int64_t r = sgl_fixedRecip(D);
  const int32_t s = sgl_wrapSub(sgl_fixedMul(dx2, dt1), sgl_fixedMul(dt2, dx1));
  const int32_t t = sgl_wrapSub(sgl_fixedMul(ds2, dx1), sgl_fixedMul(dx2, ds1));
  *gs = static_cast<int32_t>((r * s) >> 16);
  *gt = static_cast<int32_t>((r * t) >> 16);
}

}  // namespace

int sgl_selectMipLevel(SglTextureLevel* const* levels, SglVertex* const* tri, int unit, int count) {
  if (count < 3 || levels == nullptr || levels[0] == nullptr) return 0;
  const int32_t sA = tri[0]->tex[unit][0], tA = tri[0]->tex[unit][1];
  const int32_t ds1 = sgl_wrapSub(tri[1]->tex[unit][0], sA);
  const int32_t dt1 = sgl_wrapSub(tri[1]->tex[unit][1], tA);
  const int32_t ds2 = sgl_wrapSub(tri[2]->tex[unit][0], sA);
  const int32_t dt2 = sgl_wrapSub(tri[2]->tex[unit][1], tA);
  const int32_t D = sgl_wrapSub(sgl_fixedMul(ds1, dt2), sgl_fixedMul(ds2, dt1));
  int32_t gsX, gtX, gsY, gtY;
  windowGradients(tri, &SglVertex::winX, D, ds1, dt1, ds2, dt2, &gsX, &gtX);
  windowGradients(tri, &SglVertex::winY, D, ds1, dt1, ds2, dt2, &gsY, &gtY);
  const int64_t ms = abs64(gsX) > abs64(gsY) ? abs64(gsX) : abs64(gsY);
  const int64_t mt = abs64(gtX) > abs64(gtY) ? abs64(gtX) : abs64(gtY);
  // Level widths are powers of two up to 1024, so (w << 16) >> 2 is never 0.
  const int64_t invW = 0x40000000 / ((static_cast<int64_t>(levels[0]->width) << 16) >> 2);
  const int64_t invH = 0x40000000 / ((static_cast<int64_t>(levels[0]->height) << 16) >> 2);
  const int64_t lw = (ms * invW) >> 16;
  const int64_t lh = (mt * invH) >> 16;
  const int64_t L = lw < lh ? lw : lh;  // pixels per texel along the more minified direction
  int level = L >= 0x10000 ? 0 : L >= 0x8000 ? 1 : L >= 0x4000 ? 2 : L >= 0x2000 ? 3
            : L >= 0x1000 ? 4 : 5;
  while (level > 0 && levels[level] == nullptr) --level;
  return level;
}

int sgl_isSmallTriangle(SglVertex* const* tri, int bottom, int top) {
  if ((tri[bottom]->winY >> 16) - (tri[top]->winY >> 16) > 18) return 0;
  int32_t lo = tri[0]->winX >> 16, hi = lo;
  for (int i = 1; i < 3; ++i) {
    const int32_t x = tri[i]->winX >> 16;
    lo = x < lo ? x : lo;
    hi = x > hi ? x : hi;
  }
  return hi - lo < 19 ? 1 : 0;
}

void sgl_triangleTopBottom(int* top, int* bottom, int32_t y0, int32_t y1, int32_t y2) {
  if (y0 >= y1) {
    *top = y2 >= y1 ? 1 : 2;
    *bottom = (y2 >= y1 && y0 < y2) ? 2 : 0;
  } else {
    *top = y2 >= y0 ? 0 : 2;
    *bottom = (y2 >= y0 && y1 < y2) ? 2 : 1;
  }
}
