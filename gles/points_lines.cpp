// Points and lines: single-pixel points, point sprites as two triangles, one-pixel DDA lines, and
// the per-fragment path their pixels take.
//
// Points and lines are rare next to the 3D engine's triangle strips, so this path is plain: one
// call per fragment, integer arithmetic throughout.
#include "gles/sgl_points.h"

#include "gles/GLES/glext.h"
#include "gles/sgl_combiner.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_texture.h"
#include "gles/sgl_triangle.h"
#include "gles/sgl_vertex.h"

namespace {

constexpr uint32_t kEnvReplace = 2;  // texEnvMode code of GL_REPLACE
constexpr int32_t kOneFixed = 0x10000;

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// base + d clamped to lo..hi, without wrapping.
int32_t offsetClamped(int32_t base, int32_t d, int32_t lo, int32_t hi) {
  const int64_t v = static_cast<int64_t>(base) + d;
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

// Unit 0's texture level 0 when unit 0 textures (GL_TEXTURE_2D on and a bound object), else null.
// Points and lines never take a smaller mipmap. An object without a level textures nothing: the
// fragments keep their own colour, as triangles do.
const SglTextureLevel* unit0Level(const SglContext* ctx) {
  if (!ctx->texture2DEnabled[0] || ctx->boundTexture[0] == nullptr) return nullptr;
  return ctx->boundTexture[0]->levels[0];
}

// The nearest texel of a normalised coordinate pair under unit 0's wrap modes, as ARGB8888. The
// texel coordinates are formed in 64 bits: a coordinate far outside 0..1 clamps to the right
// edge instead of wrapping around 32 bits.
uint32_t sampleTexel(const SglContext* ctx, const SglTextureLevel* level, int32_t s, int32_t t) {
  auto texelIndex = [](int32_t c, uint32_t size, uint32_t wrap) -> uint32_t {
    const int64_t v = static_cast<int64_t>(c) * size;  // 16.16 texels
    if (wrap == 1) return static_cast<uint32_t>(v >> 16) & (size - 1);
    if (v <= 0) return 0;
    const int64_t i = v >> 16;
    return i > static_cast<int64_t>(size) - 1 ? size - 1 : static_cast<uint32_t>(i);
  };
  const uint32_t x = texelIndex(s, level->width, ctx->wrapMode[0][0]);
  const uint32_t y = texelIndex(t, level->height, ctx->wrapMode[0][1]);
  const uint32_t texel = sgl_texelArgb(level, x, y);
  // An alpha texture is white with the texel's alpha.
  return level->internalFormat == GL_ALPHA ? (texel & 0xFF000000u) | 0x00FFFFFFu : texel;
}

// Reads the destination pixel as ARGB8888 by surface format.
uint32_t readDestination(const SglContext* ctx, const uint8_t* p) {
  switch (ctx->surfaceFormat) {
    case kSglSurface565: {
      const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
      return 0xFF000000u | (v & 0xF800u) << 8 | (v & 0x07E0u) << 5 | (v & 0x1Fu) << 3;
    }
    case kSglSurface565A8: {
      const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16;
      return (v & 0xFF0000u) << 8 | (v & 0xF800u) << 8 | (v & 0x07E0u) << 5 | (v & 0x1Fu) << 3;
    }
    case kSglSurfaceRGB888:
      return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    case kSglSurfaceARGB8888:
      return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    default:
      return 0xFF000000u;
  }
}

void writeDestination(const SglContext* ctx, uint8_t* p, uint32_t c) {
  const uint32_t c565 = ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x1Fu);
  switch (ctx->surfaceFormat) {
    case kSglSurface565:
      p[0] = static_cast<uint8_t>(c565);
      p[1] = static_cast<uint8_t>(c565 >> 8);
      break;
    case kSglSurface565A8:
      p[0] = static_cast<uint8_t>(c565);
      p[1] = static_cast<uint8_t>(c565 >> 8);
      p[2] = static_cast<uint8_t>(c >> 24);
      p[3] = 0;
      break;
    case kSglSurfaceRGB888:
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
      break;
    case kSglSurfaceARGB8888:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(c >> (8 * i));
      break;
    default:
      break;
  }
}

// A 16.16 colour component as an 8-bit channel: 255 above 0xFF00, else c >> 8. Array colours
// are stored unclamped: a negative component is 0 rather than bits that reach into the next
// channel.
uint32_t channel8(int32_t c) { return c > 0xFF00 ? 255u : c < 0 ? 0u : static_cast<uint32_t>(c) >> 8; }

// ---- Point sprites -------------------------------------------------------------------------------

// A point drawn as a square of pointSize pixels: two triangles through the triangle path, with
// generated texture coordinates (s left to right, t top to bottom) on the units that ask for them.
void drawSprite(SglContext* ctx, const SglVertex* v) {
  const int32_t size = v->pointSize;
  const int32_t h = size >> 1;
  const int32_t r = sgl_fixedRecip(size);
  const int32_t left = ctx->clipLeft, right = ctx->clipRight;
  const int32_t top = ctx->clipTop, bottom = ctx->clipBottom;
  const int32_t dx[4] = {-h, -h, h, h};
  const int32_t dy[4] = {-h, h, h, -h};
  SglVertex corners[4];
  for (int i = 0; i < 4; ++i) {
    SglVertex& c = corners[i];
    c = *v;
    c.alias = nullptr;
    // Clamped to the clip bounds (the sums are formed in 64 bits, so no corner wraps).
    c.winX = offsetClamped(v->winX, dx[i], left, right);
    c.winY = offsetClamped(v->winY, dy[i], top, bottom);
    // The four corners share one w: the triangle path's w ratio is 1.0 at each, also for a point
    // whose w is 0 or negative, whose reciprocal would make the coordinates meaningless.
    c.clip[3] = kOneFixed;
    for (uint32_t u = 0; u < ctx->textureUnitCount && u < 2; ++u) {
      if (!ctx->coordReplace[u]) continue;
      c.tex[u][0] = sgl_wrapAdd(
          static_cast<int32_t>((static_cast<int64_t>(c.winX) - v->winX) * r >> 16), 0x8000);
      c.tex[u][1] = sgl_wrapAdd(
          static_cast<int32_t>((static_cast<int64_t>(c.winY) - v->winY) * r >> 16), 0x8000);
    }
  }
  // A point faces the viewer: its front colour is drawn.
  ctx->useBackColor = 0;
  sgl_drawTriangle(&corners[0], &corners[1], &corners[2]);
  sgl_drawTriangle(&corners[0], &corners[2], &corners[3]);
}

// ---- Lines ---------------------------------------------------------------------------------------

SglLineEnd lineEnd(const SglVertex& v, const int32_t* colour) {
  return SglLineEnd{v.winX, v.winY, v.winZ, v.invW, colour[0], colour[1], colour[2], colour[3],
                    v.fog, v.tex[0][0], v.tex[0][1]};
}

// The DDA: one pixel per step of 1.0 along the major axis, from the first end up to but not
// including the last end's pixel; the minor coordinate advances by its slope and every attribute
// is interpolated between the first end and the major axis' end.
template <bool Textured>
void walkLine(const SglLineEnd& e0, const SglLineEnd& e1, const SglTextureLevel* level) {
  const int64_t dx = static_cast<int64_t>(e1.x) - e0.x;
  const int64_t dy = static_cast<int64_t>(e1.y) - e0.y;
  const bool yMajor = (dx < 0 ? -dx : dx) < (dy < 0 ? -dy : dy);
  const int32_t m0 = yMajor ? e0.y : e0.x;
  const int32_t m1 = yMajor ? e1.y : e1.x;
  const int32_t n0 = yMajor ? e0.x : e0.y;
  const int64_t dm = yMajor ? dy : dx;
  const int64_t dn = yMajor ? dx : dy;
  // A line whose ends coincide on the major axis has no direction to step in: nothing is drawn
  // (a step of 0 would never reach the end).
  if (dm == 0) return;
  const int32_t step = dm > 0 ? kOneFixed : -kOneFixed;
  const int32_t mEnd = dm > 0 ? (m1 & ~0xFFFF) : static_cast<int32_t>((static_cast<int64_t>(m1) + 0xFFFF) & ~int64_t{0xFFFF});
  int32_t minorStep = 0;
  if (dn != 0) {
    const int64_t perMajor = (dn * sgl_fixedRecip(static_cast<int32_t>(dm))) >> 16;
    minorStep = static_cast<int32_t>((perMajor * step) >> 16);
  }
  const SglContext* ctx = sgl_currentContext();
  int32_t m = m0, n = n0;
  SglLineEnd a = e0;
  auto lerp = [&](int32_t v0, int32_t v1) { return sgl_lerpAtParam(m, m0, v0, mEnd, v1); };
  while (step > 0 ? m < mEnd : m > mEnd) {
    const int32_t x = yMajor ? n : m;
    const int32_t y = yMajor ? m : n;
    uint32_t texel = 0;
    if constexpr (Textured) {
      if (level != nullptr && unit0Level(ctx) == level) texel = sampleTexel(ctx, level, a.s, a.t);
    }
    sgl_plotFragment(x, y, a.z, kOneFixed, a.r, a.g, a.b, a.a, texel, a.fog);
    m = sgl_wrapAdd(m, step);
    n = sgl_wrapAdd(n, minorStep);
    a.z = lerp(e0.z, e1.z);
    a.r = lerp(e0.r, e1.r);
    a.g = lerp(e0.g, e1.g);
    a.b = lerp(e0.b, e1.b);
    a.a = lerp(e0.a, e1.a);
    a.fog = lerp(e0.fog, e1.fog);
    if constexpr (Textured) {
      a.s = lerp(e0.s, e1.s);
      a.t = lerp(e0.t, e1.t);
    }
  }
}

}  // namespace

void sgl_rasterPointOrLine(int kind, SglVertex* v) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (ctx->surface.colorBuffer == nullptr || ctx->surface.depthBuffer == nullptr) return;
  if (kind == 1 && (ctx->pointSpriteEnabled || v->pointSize > kOneFixed)) {
    drawSprite(ctx, v);
    return;
  }
  const SglTextureLevel* level = unit0Level(ctx);
  // The ends are clamped to the surface's pixels.
  const int32_t maxX = (ctx->surface.width - 1) << 16;
  const int32_t maxY = (ctx->surface.height - 1) << 16;
  auto clamped = [&](const SglVertex& p) {
    SglVertex c = p;
    c.winX = clamp32(p.winX, 0, maxX);
    c.winY = clamp32(p.winY, 0, maxY);
    return c;
  };
  if (kind == 1) {
    const SglVertex p = clamped(*v);
    sgl_drawPoint(&p, level);
  } else {
    const SglVertex first = clamped(v[0]);
    const SglVertex second = clamped(v[1]);
    sgl_drawLine(&first, &second, level);
  }
}

void sgl_rasterPoint(SglVertex* v) { sgl_rasterPointOrLine(1, v); }
void sgl_rasterLine(SglVertex* pair) { sgl_rasterPointOrLine(2, pair); }

void sgl_drawPoint(const SglVertex* v, const SglTextureLevel* level) {
  const SglContext* ctx = sgl_currentContext();
  uint32_t texel = 0;
  if (level != nullptr && unit0Level(ctx) == level) {
    texel = sampleTexel(ctx, level, v->tex[0][0], v->tex[0][1]);
  }
  sgl_plotFragment(v->winX, v->winY, v->winZ, v->invW, v->color[0], v->color[1], v->color[2],
                   v->color[3], texel, v->fog);
}

void sgl_drawLine(const SglVertex* first, const SglVertex* second, const SglTextureLevel* level) {
  const SglContext* ctx = sgl_currentContext();
  // Flat shading: the second vertex (the provoking one) colours the whole line.
  const bool flat = ctx->shadeModel == GL_FLAT;
  const SglLineEnd e0 = lineEnd(*first, flat ? second->color : first->color);
  const SglLineEnd e1 = lineEnd(*second, second->color);
  if (level != nullptr && unit0Level(ctx) == level) {
    sgl_drawLineDdaTextured(e0, e1, level);
  } else {
    sgl_drawLineDda(e0, e1);
  }
}

void sgl_drawLineDda(const SglLineEnd& first, const SglLineEnd& second) {
  walkLine<false>(first, second, nullptr);
}

void sgl_drawLineDdaTextured(const SglLineEnd& first, const SglLineEnd& second,
                             const SglTextureLevel* level) {
  walkLine<true>(first, second, level);
}

void sgl_plotFragment(int32_t x, int32_t y, int32_t z, int32_t, int32_t r, int32_t g, int32_t b,
                      int32_t a, uint32_t texel, int32_t fog) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  // Texture: channels as 0..0xFF00, replacing the colour or multiplied into it.
  if (unit0Level(ctx) != nullptr) {
    const int32_t t[4] = {static_cast<int32_t>((texel >> 16) & 255u) << 8,
                          static_cast<int32_t>((texel >> 8) & 255u) << 8,
                          static_cast<int32_t>(texel & 255u) << 8,
                          static_cast<int32_t>(texel >> 24) << 8};
    int32_t* c[4] = {&r, &g, &b, &a};
    for (int k = 0; k < 4; ++k) {
      if (ctx->texEnvMode[0] == kEnvReplace) {
        *c[k] = t[k];
      } else {
        const int64_t v = (static_cast<int64_t>(t[k]) * *c[k]) >> 16;
        *c[k] = static_cast<int32_t>(v > kOneFixed ? kOneFixed : v);
      }
    }
  }
  // The fragment's pixel; positions are clamped to the surface by the callers, but a DDA's minor
  // coordinate may drift past an end by its rounding: such a fragment is dropped.
  const int32_t px = x >> 16, py = y >> 16;
  const SglSurface& surface = ctx->surface;
  if (px < 0 || py < 0 || px >= surface.width || py >= surface.height) return;
  const int64_t index = static_cast<int64_t>(py) * surface.width + px;
  int32_t* depth = surface.depthBuffer + index;
  if (!sgl_depthTest(z, *depth)) return;
  if (!sgl_alphaTestFixed(a)) return;
  // The scissor and viewport test on the centre of the pixel written (GL window y counts up).
  if (!sgl_clipTestFragment((px << 16) + 0x8000, ((surface.height - py) << 16) - 0x8000)) return;

  uint8_t* p = static_cast<uint8_t*>(surface.colorBuffer) + index * ctx->bytesPerPixel;
  const uint32_t dst = readDestination(ctx, p);
  uint32_t src = channel8(a) << 24 | channel8(r) << 16 | channel8(g) << 8 | channel8(b);
  if (ctx->rasterBlend) src = sgl_blendPixel9(src, dst);
  if (ctx->rasterFog == 1) {
    // Fog after blending on this path; the fragment keeps its alpha.
    const int32_t w = clamp32(static_cast<int32_t>((static_cast<int64_t>(fog) * 256 + 0x8000) >> 16),
                              0, 256);
    src = (src & 0xFF000000u) | sgl_lerpRgb8(ctx->fogColorPacked, src, w);
  }
  if (ctx->colorLogicOpEnabled) src = sgl_logicOp32(src, dst);
  const uint32_t mask = ctx->colorMask;
  const uint32_t m = ((mask & 8u) ? 0xFF000000u : 0u) | ((mask & 1u) ? 0x00FF0000u : 0u) |
                     ((mask & 2u) ? 0x0000FF00u : 0u) | ((mask & 4u) ? 0x000000FFu : 0u);
  writeDestination(ctx, p, (dst & ~m) | (src & m));
  if (ctx->depthWriteMask) *depth = z;
}
