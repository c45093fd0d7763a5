// The general triangle path: level choice, perspective decision, setup vertices, plane
// gradients, edges and the scan-line walk that calls a span driver per line.
//
// Scan-line and pixel rule: a line (pixel) is drawn when its centre lies in the half-open range
// (start, end] of the edge (span): a centre exactly on the top vertex is not drawn, one exactly
// on the bottom vertex is. Every division happens per triangle or per edge.
#include "gles/sgl_triangle.h"

#include "gles/sgl_combiner.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_texture.h"
#include "gles/sgl_vertex.h"
#include "gles/triangle_internal.h"

using sgl_tri::coordinateUnits;
using sgl_tri::Edges;
using sgl_tri::sortByY;

namespace {

constexpr int32_t kWhiteThreshold = 0xFA0000;  // 250.0 on the 0..255 scale
constexpr int32_t kOpaqueAlphaSum = 0x2F70000;  // 3 × 253.0
constexpr int32_t kFlatWhiteSum = 1010;         // integer parts of r + g + b + a

int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The low 32 bits of a value computed wider: interpolants wrap, as the span stages expect.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

int32_t clampColour(int32_t c) { return c < 0 ? 0 : c > kSglOne ? kSglOne : c; }

// S0, S1, S2 from c, b, a: window position, colours × 255, texture coordinates of the units in
// unitMask shifted left by shift[u] (texel units), wRatio, fog × 255. Vertex colours are clamped
// to 0..1.0 first (array and current colours are stored unclamped).
void buildSetupVertices(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c,
                        uint32_t unitMask, const uint32_t* shift, SglVertex* s) {
  SglVertex* const src[3] = {c, b, a};
  const bool back = ctx->useBackColor != 0;
  const bool flat = ctx->shadeModel == GL_FLAT;
  const bool fog = ctx->rasterFog == 1;
  for (int i = 0; i < 3; ++i) {
    const SglVertex& v = *src[i];
    SglVertex& o = s[i];
    o.winX = v.winX;
    o.winY = v.winY;
    o.winZ = v.winZ;
    o.invW = v.invW;
    const SglVertex& coloured = flat ? *c : v;
    const int32_t* colour = back ? coloured.backColor : coloured.color;
    for (int k = 0; k < 4; ++k) o.color[k] = clampColour(colour[k]) * 255;
    for (uint32_t u = 0; u < 2; ++u) {
      if ((unitMask & (1u << u)) == 0) continue;
      o.tex[u][0] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[u][0]) << shift[u]);
      o.tex[u][1] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[u][1]) << shift[u + 2]);
    }
    o.wRatio = v.wRatio;
    o.fog = fog ? clampColour(v.fog) * 255 : 0;
  }
}

int integerSum(const int32_t* colour) {
  return (colour[0] >> 16) + (colour[1] >> 16) + (colour[2] >> 16) + (colour[3] >> 16);
}

bool coloursEqual(const SglVertex* s) {
  for (int k = 0; k < 4; ++k) {
    if (s[0].color[k] != s[1].color[k] || s[0].color[k] != s[2].color[k]) return false;
  }
  return true;
}

// ---- Edge steppers ----------------------------------------------------------------------------

template <int Kind, bool Perspective>
int32_t stepEdge(SglEdge* e) {
  e->x = sgl_wrapAdd(e->x, e->dxdy);
  e->xRight = sgl_wrapAdd(e->xRight, e->dxRightdy);
  e->zLeft = sgl_wrapAdd(e->zLeft, e->dzdy);
  e->fog = sgl_wrapAdd(e->fog, e->dfogdy);
  if constexpr (Kind == 2 || Kind == 4) {
    e->r = sgl_wrapAdd(e->r, e->drdy);
    e->g = sgl_wrapAdd(e->g, e->dgdy);
    e->b = sgl_wrapAdd(e->b, e->dbdy);
    e->a = sgl_wrapAdd(e->a, e->dady);
  }
  if constexpr (Perspective) {
    e->q = sgl_wrapAdd(e->q, e->dqdy);
    if constexpr (Kind >= 3) {
      e->sq[0] = sgl_wrapAdd(e->sq[0], e->dsqdy[0]);
      e->tq[0] = sgl_wrapAdd(e->tq[0], e->dtqdy[0]);
    }
  } else if constexpr (Kind >= 3) {
    e->s[0] = sgl_wrapAdd(e->s[0], e->dsdy[0]);
    e->t[0] = sgl_wrapAdd(e->t[0], e->dtdy[0]);
  }
  ++e->y;
  return --e->lines;
}

template <bool Perspective>
void stepUnit(SglEdge* e, int u) {
  if constexpr (Perspective) {
    e->sq[u] = sgl_wrapAdd(e->sq[u], e->dsqdy[u]);
    e->tq[u] = sgl_wrapAdd(e->tq[u], e->dtqdy[u]);
  } else {
    e->s[u] = sgl_wrapAdd(e->s[u], e->dsdy[u]);
    e->t[u] = sgl_wrapAdd(e->t[u], e->dtdy[u]);
  }
}

constexpr SglEdgeStepper kSteppers[2][4] = {
    {stepEdge<1, false>, stepEdge<2, false>, stepEdge<3, false>, stepEdge<4, false>},
    {stepEdge<1, true>, stepEdge<2, true>, stepEdge<3, true>, stepEdge<4, true>},
};

// ---- Gradients --------------------------------------------------------------------------------

struct Plane {
  int64_t dx1, dy1, dx2, dy2;
  int64_t inv;  // 0x40000000 / ((area >> shift) >> 2)
  int shift;

  // x and y gradients of an attribute from its deltas d1 = A1 - A0 and d2 = A2 - A0: the
  // products with the window deltas shifted right by p, the result by shift + k. The last product
  // is formed in 128 bits: extreme texture coordinates on a sliver reach beyond 64.
  void gradients(int64_t d1, int64_t d2, int p, int k, int32_t* gx, int32_t* gy) const {
    const int64_t nx = ((d2 * dy1) >> p) - ((d1 * dy2) >> p);
    const int64_t ny = ((d1 * dx2) >> p) - ((d2 * dx1) >> p);
    *gx = static_cast<int32_t>(static_cast<uint64_t>(
        static_cast<int64_t>((static_cast<__int128>(nx) * inv) >> (shift + k))));
    *gy = static_cast<int32_t>(static_cast<uint64_t>(
        static_cast<int64_t>((static_cast<__int128>(ny) * inv) >> (shift + k))));
  }
  template <class Get>
  void attribute(const Get& get, int pre, int p, int k, int32_t* gx, int32_t* gy) const {
    const int64_t d1 = sgl_wrapSub(get(1), get(0)) >> pre;
    const int64_t d2 = sgl_wrapSub(get(2), get(0)) >> pre;
    gradients(d1, d2, p, k, gx, gy);
  }
};

}  // namespace

int sgl_isNearWhite(const SglVertex* s) {
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) {
      if (s[i].color[k] <= kWhiteThreshold) return 0;
    }
  }
  return 1;
}

SglEdgeStepper sgl_selectEdgeStepper(int kind, int perspective) {
  if (kind < 1 || kind > 4) return nullptr;
  return kSteppers[perspective ? 1 : 0][kind - 1];
}

SglUnitStepper sgl_selectUnitStepper(int perspective) {
  return perspective ? stepUnit<true> : stepUnit<false>;
}

void sgl_vertexPerspective(SglPerspectiveRecord* records, const SglVertex* s) {
  const SglContext* ctx = sgl_currentContext();
  const uint32_t units = coordinateUnits(ctx);
  for (int i = 0; i < 3; ++i) {
    SglPerspectiveRecord& r = records[i];
    r = SglPerspectiveRecord{};
    r.q = sgl_fixedRecip(s[i].wRatio);
    for (int u = 0; u < 2; ++u) {
      if ((units & (1u << u)) == 0) continue;
      r.sq[u] = wrap32((static_cast<int64_t>(s[i].tex[u][0]) * r.q) >> 16);
      r.tq[u] = wrap32((static_cast<int64_t>(s[i].tex[u][1]) * r.q) >> 16);
    }
  }
}

void sgl_tri::setupGradients(const SglVertex* s, const SglPerspectiveRecord* q,
                             SglSpanGradients* g, uint32_t flags, uint32_t units) {
  Plane pl;
  pl.dx1 = sgl_wrapSub(s[1].winX, s[0].winX);
  pl.dy1 = sgl_wrapSub(s[1].winY, s[0].winY);
  pl.dx2 = sgl_wrapSub(s[2].winX, s[0].winX);
  pl.dy2 = sgl_wrapSub(s[2].winY, s[0].winY);
  // Twice the area in units of 2^-12 square pixels. Slivers are raised to 66 units with their
  // sign kept: the sign carries the orientation that every gradient below depends on.
  int64_t area = ((pl.dx2 * pl.dy1) >> 20) - ((pl.dy2 * pl.dx1) >> 20);
  if (area > -66 && area < 66) area = area < 0 ? -66 : 66;
  const int64_t magnitude = area < 0 ? -area : area;
  pl.shift = magnitude > 4096 ? 8 : 0;
  const int64_t divisor = (area >> pl.shift) >> 2;
  pl.inv = divisor == 0 ? 0x7FFFFFFF : 0x40000000 / divisor;

  if (flags & kSglRasterDepth) {
    pl.attribute([&](int i) { return s[i].winZ; }, 12, 16, 8, &g->dzdx, &g->dzdy);
  }
  if (flags & kSglRasterRgb) {
    pl.attribute([&](int i) { return s[i].color[0]; }, 0, 20, 16, &g->drdx, &g->drdy);
    pl.attribute([&](int i) { return s[i].color[1]; }, 0, 20, 16, &g->dgdx, &g->dgdy);
    pl.attribute([&](int i) { return s[i].color[2]; }, 0, 20, 16, &g->dbdx, &g->dbdy);
  }
  if (flags & kSglRasterAlpha) {
    pl.attribute([&](int i) { return s[i].color[3]; }, 0, 20, 16, &g->dadx, &g->dady);
  }
  if (flags & kSglRasterFog) {
    pl.attribute([&](int i) { return s[i].fog; }, 0, 20, 16, &g->dfdx, &g->dfdy);
  }
  if ((flags & kSglRasterPerspective) != 0) {
    pl.attribute([&](int i) { return q[i].q; }, 0, 23, 13, &g->dqdx, &g->dqdy);
    for (int u = 0; u < 2; ++u) {
      if ((units & (1u << u)) == 0) continue;
      pl.attribute([&](int i) { return q[i].sq[u]; }, 0, 23, 13, &g->dsqdx[u], &g->dsqdy[u]);
      pl.attribute([&](int i) { return q[i].tq[u]; }, 0, 23, 13, &g->dtqdx[u], &g->dtqdy[u]);
    }
  } else if ((flags & kSglRasterAffine) != 0) {
    for (int u = 0; u < 2; ++u) {
      if ((units & (1u << u)) == 0) continue;
      pl.attribute([&](int i) { return s[i].tex[u][0]; }, 0, 20, 16, &g->dsdx[u], &g->dsdy[u]);
      pl.attribute([&](int i) { return s[i].tex[u][1]; }, 0, 20, 16, &g->dtdx[u], &g->dtdy[u]);
    }
  }
}

void sgl_setupGradients(const SglVertex* s, const SglPerspectiveRecord* q, SglSpanGradients* g,
                        uint32_t flags) {
  sgl_tri::setupGradients(s, q, g, flags, coordinateUnits(sgl_currentContext()));
}

void sgl_setupEdge(const SglVertex* s, const SglPerspectiveRecord* q, int from, int to,
                   uint32_t flags, SglEdge* edge) {
  sgl_tri::setupEdge(s, q, from, to, flags, coordinateUnits(sgl_currentContext()), edge);
}

void sgl_tri::setupEdge(const SglVertex* s, const SglPerspectiveRecord* q, int from, int to,
                        uint32_t flags, uint32_t units, SglEdge* e) {
  const SglContext* ctx = sgl_currentContext();
  const SglVertex& f = s[from];
  const SglVertex& t = s[to];
  const int64_t ystart = f.winY > ctx->clipTop ? f.winY : ctx->clipTop;
  const int64_t yend = t.winY < ctx->clipBottom ? t.winY : ctx->clipBottom;
  e->y = static_cast<int32_t>((ystart + 0x8000) >> 16);
  e->lines = static_cast<int32_t>(((yend - 0x8000) >> 16) - e->y + 1);
  if (e->lines < 1) return;
  const int64_t dx = static_cast<int64_t>(t.winX) - f.winX;
  const int32_t dxdy = saturate32((dx * sgl_fixedRecip(sgl_wrapSub(t.winY, f.winY))) >> 16);
  e->dxdy = dxdy;
  // Prestep: from the vertex down to the centre of the first scan line drawn.
  const int64_t p = (static_cast<int64_t>(e->y) << 16) + 0x8000 - f.winY;
  e->x = saturate32(f.winX + ((dxdy * p) >> 16));
  if (flags == 0) return;

  const SglSpanGradients& g = sgl_spanScratch()->grad;
  // Per-line step of an attribute along the edge, and its value at the first line's centre.
  auto lineStep = [&](int32_t dAdx, int32_t dAdy) {
    return wrap32(((static_cast<int64_t>(dxdy) * dAdx) >> 16) + dAdy);
  };
  auto start = [&](int32_t a, int32_t step) { return wrap32(a + ((p * step) >> 16)); };

  if (flags & kSglRasterDepth) {
    e->dzdy = lineStep(g.dzdx, g.dzdy);
    e->zLeft = start(f.winZ, e->dzdy);
  }
  if (flags & kSglRasterRgb) {
    e->drdy = lineStep(g.drdx, g.drdy);
    e->dgdy = lineStep(g.dgdx, g.dgdy);
    e->dbdy = lineStep(g.dbdx, g.dbdy);
    // 0x8000 rounds the 0..255 channels.
    e->r = sgl_wrapAdd(start(f.color[0], e->drdy), 0x8000);
    e->g = sgl_wrapAdd(start(f.color[1], e->dgdy), 0x8000);
    e->b = sgl_wrapAdd(start(f.color[2], e->dbdy), 0x8000);
    e->a = 0xFF0000;
    e->dady = 0;
  }
  if (flags & kSglRasterAlpha) {
    e->dady = lineStep(g.dadx, g.dady);
    e->a = sgl_wrapAdd(start(f.color[3], e->dady), 0x8000);
  }
  if (flags & kSglRasterFog) {
    e->dfogdy = lineStep(g.dfdx, g.dfdy);
    e->fog = sgl_wrapAdd(start(f.fog, e->dfogdy), 0x8000);
  }
  if (flags & kSglRasterPerspective) {
    e->dqdy = lineStep(g.dqdx, g.dqdy);
    e->q = start(q[from].q, e->dqdy);
    for (int u = 0; u < 2; ++u) {
      if ((units & (1u << u)) == 0) continue;
      e->dsqdy[u] = lineStep(g.dsqdx[u], g.dsqdy[u]);
      e->dtqdy[u] = lineStep(g.dtqdx[u], g.dtqdy[u]);
      e->sq[u] = start(q[from].sq[u], e->dsqdy[u]);
      e->tq[u] = start(q[from].tq[u], e->dtqdy[u]);
    }
  } else if (flags & kSglRasterAffine) {
    for (int u = 0; u < 2; ++u) {
      if ((units & (1u << u)) == 0) continue;
      e->dsdy[u] = lineStep(g.dsdx[u], g.dsdy[u]);
      e->dtdy[u] = lineStep(g.dtdx[u], g.dtdy[u]);
      e->s[u] = start(f.tex[u][0], e->dsdy[u]);
      e->t[u] = start(f.tex[u][1], e->dtdy[u]);
    }
  }
}

namespace {

// Gradients, edges and the scan-line walk of a sorted triangle: span(edge) draws a line, then the
// main stepper and after(edge) advance the walking record.
template <class Span, class After>
void scanTriangle(const SglContext* ctx, const SglVertex* s, uint32_t flags, int kind, int top,
                  int mid, int bottom, Span&& span, After&& after) {
  SglSpanScratch* w = sgl_spanScratch();
  const bool perspective = (flags & kSglRasterPerspective) != 0;
  SglPerspectiveRecord q[3] = {};
  if (perspective) sgl_vertexPerspective(q, s);
  sgl_setupGradients(s, q, &w->grad, flags);
  Edges e;
  sgl_tri::setupEdges(s, q, top, mid, bottom, flags, coordinateUnits(ctx), e);
  const SglEdgeStepper step = sgl_selectEdgeStepper(kind, perspective);
  if (step == nullptr) return;
  sgl_tri::walkTriangle(e, ctx->surface.width, [&](SglEdge* edge) {
    span(edge);
    step(edge);
    after(edge);
  });
}

}  // namespace

void sgl_drawTriangle(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || sgl_spanScratch() == nullptr) return;
  if (ctx->surface.colorBuffer == nullptr || ctx->surface.depthBuffer == nullptr) return;
  sgl_validateState();
  SglVertex* const tri[3] = {a, b, c};

  // Texture levels: a mipmapped texture picks its level per triangle.
  const SglTextureLevel* levels[2] = {nullptr, nullptr};
  const uint32_t units = ctx->textureUnitCount < 2 ? 1 : 2;
  for (uint32_t u = 0; u < units; ++u) {
    const SglTexture* tex = ctx->boundTexture[u];
    if (!ctx->texture2DEnabled[u] || tex == nullptr) continue;
    if (tex->levels[1] != nullptr) {
      levels[u] = tex->levels[sgl_selectMipLevel(tex->levels, tri, static_cast<int>(u), 3)];
    } else {
      levels[u] = tex->levels[0];
    }
  }

  uint32_t flags = ctx->depthRunFlags & (kSglRasterDepth | kSglRasterFog);
  const bool textured = units == 2 || levels[0] != nullptr;
  if (textured) {
    int top, bottom;
    sgl_triangleTopBottom(&top, &bottom, a->winY, b->winY, c->winY);
    const bool perspective =
        ctx->perspectiveHint != GL_FASTEST && !sgl_isSmallTriangle(tri, bottom, top);
    if (perspective && ctx->projectionKind != kSglMatrixIdentity) {
      // w relative to the largest w of the triangle: q = 1 / wRatio is 1.0 at the farthest
      // vertex and grows toward the viewer, keeping 16.16 precision for distant triangles.
      int32_t maxW = a->clip[3];
      for (SglVertex* v : tri) maxW = v->clip[3] > maxW ? v->clip[3] : maxW;
      const int64_t r = sgl_fixedRecip(maxW);
      for (SglVertex* v : tri) v->wRatio = wrap32((v->clip[3] * r) >> 16);
    } else {
      for (SglVertex* v : tri) v->wRatio = kSglOne;
    }
    flags |= perspective ? kSglRasterPerspective : kSglRasterAffine;
  }
  sgl_spanScratch()->rasterFlags = flags;

  const uint32_t env = ctx->texEnvMode[0];
  const bool singleTexture = units == 1 && ctx->surfaceFormat == kSglSurface565 &&
                             (env == 0 || env == 2) &&
                             (levels[0] == nullptr || levels[0]->internalFormat != GL_ALPHA);
  if (singleTexture) {
    sgl_setupTriangleFast(a, b, c, levels[0]);
  } else {
    sgl_setupTriangleCombine(a, b, c, levels);
  }
}

void sgl_setupTriangleFast(SglVertex* a, SglVertex* b, SglVertex* c,
                           const SglTextureLevel* level) {
  SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_spanScratch();
  uint32_t flags = w->rasterFlags;
  const bool perspective = (flags & kSglRasterPerspective) != 0;
  const bool textured = level != nullptr;

  SglVertex s[3] = {};
  const uint32_t shift[4] = {perspective || !textured ? 0 : level->log2Width, 0,
                             perspective || !textured ? 0 : level->log2Height, 0};
  buildSetupVertices(ctx, a, b, c, textured ? 1u : 0u, shift, s);

  const bool opaque =
      !(ctx->rasterBlend && int64_t{s[0].color[3]} + s[1].color[3] + s[2].color[3] <= kOpaqueAlphaSum);
  const bool replace = textured && ctx->texEnvMode[0] == 2;
  int mode, kind;
  if (replace) {
    mode = 0;
    kind = 3;
  } else if (ctx->shadeModel == GL_FLAT) {
    mode = integerSum(s[0].color) > kFlatWhiteSum ? 0 : 1;
    kind = textured ? 3 : 1;
  } else if (sgl_isNearWhite(s)) {
    mode = 0;
    kind = textured ? 3 : 1;
  } else if (coloursEqual(s)) {
    mode = 1;
    kind = textured ? 3 : 1;
  } else {
    mode = 2;
    kind = textured ? 4 : 2;
  }

  int top, mid, bottom;
  sortByY(s, &top, &mid, &bottom);
  if (s[top].winY == s[bottom].winY) return;

  const bool textureAlone = textured && (replace || mode == 0);
  if (!textureAlone) flags |= kSglRasterRgb;
  if (!opaque || ctx->alphaTestEnabled) flags |= kSglRasterAlpha;
  w->texMode = !textured ? 0 : textureAlone ? 1 : 2;
  w->rasterFlags = flags;

  scanTriangle(ctx, s, flags, kind, top, mid, bottom,
               [&](SglEdge* edge) { sgl_rasterSpan(edge, level); }, [](SglEdge*) {});
}

void sgl_setupTriangleCombine(SglVertex* a, SglVertex* b, SglVertex* c,
                              const SglTextureLevel* const* levels) {
  SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_spanScratch();
  uint32_t flags = w->rasterFlags | kSglRasterRgb | kSglRasterAlpha;
  const bool perspective = (flags & kSglRasterPerspective) != 0;

  SglVertex s[3] = {};
  uint32_t shift[4] = {0, 0, 0, 0};
  for (int u = 0; u < 2; ++u) {
    if (levels[u] == nullptr || perspective) continue;
    shift[u] = levels[u]->log2Width;
    shift[u + 2] = levels[u]->log2Height;
  }
  buildSetupVertices(ctx, a, b, c, coordinateUnits(ctx), shift, s);

  int kind;
  if (levels[0] == nullptr) {
    kind = 2;
  } else if (ctx->shadeModel == GL_FLAT) {
    kind = integerSum(s[0].color) > kFlatWhiteSum ? 1 : 2;
  } else {
    kind = sgl_isNearWhite(s) ? 1 : 2;
  }

  int top, mid, bottom;
  sortByY(s, &top, &mid, &bottom);
  if (s[top].winY == s[bottom].winY) return;
  w->rasterFlags = flags;

  SglUnitStepper unitStep[2] = {nullptr, nullptr};
  int32_t unitPerspective[2] = {0, 0};
  for (int u = 0; u < 2; ++u) {
    if (levels[u] == nullptr) continue;
    unitStep[u] = sgl_selectUnitStepper(perspective);
    unitPerspective[u] = perspective ? 1 : 0;
  }
  SglCombinerStage stages[2];
  sgl_buildCombinerStages(stages, levels);

  scanTriangle(
      ctx, s, flags, kind, top, mid, bottom,
      [&](SglEdge* edge) { sgl_rasterSpanCombine(edge, stages, levels, unitPerspective); },
      [&](SglEdge* edge) {
        for (int u = 0; u < 2; ++u) {
          if (unitStep[u] != nullptr) unitStep[u](edge, u);
        }
      });
}

// ---- Shared with the quality-level rasterizers ---------------------------------------------------

uint32_t sgl_tri::coordinateUnits(const SglContext* ctx) {
  uint32_t mask = 0;
  const uint32_t units = ctx->textureUnitCount < 2 ? 1 : 2;
  for (uint32_t u = 0; u < units; ++u) {
    if (ctx->texture2DEnabled[u]) mask |= 1u << u;
  }
  return mask;
}

void sgl_tri::sortByY(const SglVertex* s, int* top, int* mid, int* bottom) {
  sgl_triangleTopBottom(top, bottom, s[0].winY, s[1].winY, s[2].winY);
  *mid = 3 - *top - *bottom;
}

namespace {

// S0, S1, S2 run counter-clockwise on screen, so the middle vertex lies right of the long edge
// exactly when (top, mid, bottom) is a rotation of (0, 1, 2).
bool middleOnRight(int top, int mid) { return mid == (top + 1) % 3; }

}  // namespace

void sgl_tri::setupEdges(const SglVertex* s, const SglPerspectiveRecord* q, int top, int mid,
                         int bottom, uint32_t flags, uint32_t units, Edges& e) {
  e.middleRight = middleOnRight(top, mid);
  if (e.middleRight) {
    // The long edge is on the left and carries the attributes.
    setupEdge(s, q, top, bottom, flags, units, &e.left);
    setupEdge(s, q, top, mid, 0, units, &e.upper);
    setupEdge(s, q, mid, bottom, 0, units, &e.lower);
    e.left.xRight = e.upper.x;
    e.left.dxRightdy = e.upper.dxdy;
    e.walking = &e.left;
  } else {
    setupEdge(s, q, top, bottom, 0, units, &e.right);
    setupEdge(s, q, top, mid, flags, units, &e.upper);
    setupEdge(s, q, mid, bottom, flags, units, &e.lower);
    e.upper.xRight = e.right.x;
    e.upper.dxRightdy = e.right.dxdy;
    e.walking = &e.upper;
  }
}

void sgl_tri::enterLowerHalf(Edges& e) {
  if (e.middleRight) {
    e.left.xRight = e.lower.x;
    e.left.dxRightdy = e.lower.dxdy;
  } else {
    e.lower.xRight = e.upper.xRight;
    e.lower.dxRightdy = e.upper.dxRightdy;
    e.walking = &e.lower;
  }
}
