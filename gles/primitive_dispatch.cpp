// The per-vertex stage and rasterizer dispatch: every assembled point, line and triangle arrives
// here. Each vertex gets the work the vertex pipeline deferred at most once (the vertex flags
// remember it): eye transform and lighting, the fog amount, and the projection to window
// coordinates. Triangles are culled on their projected positions before anything is lit or
// fogged, oriented, and sent to a rasterizer.
//
// A test may install a sink that receives the assembled primitives in place of this stage.
#include <utility>

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_triangle.h"

namespace {

SglPrimitiveSink activeSink;
bool sinkInstalled = false;

constexpr int32_t kFullyFogged = 0xF000;  // fog amount above which a triangle is filled flat
constexpr uint32_t kQualityHintFast = 0x1103;
// Window coordinates stay within ±16384 pixels, so that differences of two of them and their
// products fit the 64-bit set-up arithmetic.
constexpr int64_t kWindowLimit = int64_t{1} << 30;

int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

const int32_t* topModelview(const SglContext* ctx) {
  const SglMatrixStack& s = ctx->stacks[kSglModeModelview];
  return s.matrices + 16 * s.depth;
}

// Row r of the modelview applied to (x, y, z, 1).
int32_t eyeRow(const int32_t* m, int r, const int32_t* p) {
  int32_t s = m[12 + r];
  for (int c = 0; c < 3; ++c) s = sgl_wrapAdd(s, sgl_fixedMul(m[4 * c + r], p[c]));
  return s;
}

// Eye coordinates and the eye-space normal, then the lighting evaluator.
void lightVertex(SglContext* ctx, SglVertex* v) {
  // GL_NORMALIZE makes every normal unit length; the rescale decision only concerns normals
  // that the normal matrix transformed.
  bool normalize = ctx->normalizeEnabled != 0;
  if (!ctx->modelviewIsIdentity && !ctx->matrixPaletteEnabled) {
    const int32_t* m = topModelview(ctx);
    const int32_t p[3] = {v->pos[0], v->pos[1], v->pos[2]};
    for (int r = 0; r < 3; ++r) v->pos[r] = eyeRow(m, r, p);
    v->pos[3] = kSglOne;
    if (!ctx->normalMatrixValid) {
      sgl_normalMatrix(ctx->normalMatrix, m, ctx->rescaleNormalEnabled);
      ctx->normalRenormalize =
          ctx->rescaleNormalEnabled && !sgl_rowsOrthogonal(ctx->normalMatrix) ? 1 : 0;
      ctx->normalMatrixValid = 1;
    }
    const int32_t* nm = ctx->normalMatrix;
    const int32_t n[3] = {v->normal[0], v->normal[1], v->normal[2]};
    for (int r = 0; r < 3; ++r) {
      int64_t s = 0;
      for (int c = 0; c < 3; ++c) s += (static_cast<int64_t>(nm[4 * c + r] >> 4) * (n[c] >> 4)) >> 8;
      v->normal[r] = static_cast<int32_t>(static_cast<uint64_t>(s));
    }
    normalize = normalize || ctx->normalRenormalize;
  }
  if (normalize) sgl_normalize3(v->normal);
  ctx->lightEvaluator(v);
  v->flags |= kSglVertexLit;
}

void fogVertex(SglContext* ctx, SglVertex* v) {
  if ((v->flags & kSglVertexLit) == 0 && !ctx->modelviewIsIdentity && !ctx->matrixPaletteEnabled) {
    v->pos[2] = eyeRow(topModelview(ctx), 2, v->pos);
  }
  v->fog = sgl_fogFactor(v->pos[2]);
  v->flags |= kSglVertexFogDone;
}

void lightAndFog(SglContext* ctx, SglVertex* v) {
  if ((v->flags & (kSglVertexNeedsLighting | kSglVertexLit)) == kSglVertexNeedsLighting) {
    lightVertex(ctx, v);
  }
  if ((v->flags & (kSglVertexNeedsFog | kSglVertexFogDone)) == kSglVertexNeedsFog) {
    fogVertex(ctx, v);
  }
}

void projectIfNeeded(SglVertex* v) {
  if ((v->flags & kSglVertexWindowValid) == 0) sgl_projectVertex(v);
}

// Twice the signed window-space area (y down: negative is counter-clockwise on screen).
int64_t windowArea(const SglVertex* a, const SglVertex* b, const SglVertex* c) {
  int64_t dx1 = static_cast<int64_t>(b->winX) - a->winX;
  const int64_t dy1 = static_cast<int64_t>(b->winY) - a->winY;
  int64_t dx2 = static_cast<int64_t>(c->winX) - a->winX;
  const int64_t dy2 = static_cast<int64_t>(c->winY) - a->winY;
  if (dx1 > 0x400000 || dx1 < -0x400000 || dx2 > 0x400000 || dx2 < -0x400000) {
    dx1 >>= 4;
    dx2 >>= 4;
  }
  return ((dx1 * dy2) >> 16) - ((dy1 * dx2) >> 16);
}

bool frontFacing(const SglContext* ctx, int64_t area) {
  return ctx->frontFace == GL_CCW ? area <= 0 : area >= 0;  // a zero area faces both ways
}

}  // namespace

void sgl_setPrimitiveSink(const SglPrimitiveSink* sink) {
  sinkInstalled = sink != nullptr;
  activeSink = sink != nullptr ? *sink : SglPrimitiveSink{};
}

void sgl_lightAndFogVertex(SglVertex* v) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr) lightAndFog(ctx, v);
}

void sgl_projectVertex(SglVertex* v) {
  const SglContext* ctx = sgl_currentContext();
  const int32_t w = v->clip[3];
  int64_t n[3];
  // One reciprocal per vertex, in a precision tier chosen by the size of w.
  if (w == kSglOne) {
    for (int i = 0; i < 3; ++i) n[i] = v->clip[i];
    v->invW = kSglOne;
  } else if (w < kSglOne) {
    const int32_t r = sgl_fixedRecip(w);
    v->invW = r;
    for (int i = 0; i < 3; ++i) n[i] = (static_cast<int64_t>(v->clip[i] >> 2) * (r >> 6)) >> 8;
  } else {
    const int shift = w <= 0x200000 ? 2 : w <= 0x800000 ? 7 : 10;
    const int post = w <= 0x200000 ? 0 : w <= 0x800000 ? 5 : 8;
    const int64_t r = 0x40000000 / (w >> shift);
    for (int i = 0; i < 3; ++i) n[i] = ((v->clip[i] * r) >> 16) >> post;
  }
  for (int64_t& c : n) c = saturate32(c);

  const int64_t vx = ctx->viewport[0], vy = ctx->viewport[1];
  const int64_t vw = ctx->viewport[2], vh = ctx->viewport[3];
  const int64_t x = clamp64(((n[0] + kSglOne) * vw + (vx << 17)) >> 1, vx << 16, (vx + vw) << 16);
  const int64_t y = clamp64(((n[1] + kSglOne) * vh + (vy << 17)) >> 1, vy << 16, (vy + vh) << 16);
  v->winX = static_cast<int32_t>(clamp64(x, -kWindowLimit, kWindowLimit));
  v->winY = static_cast<int32_t>(clamp64(ctx->surface.heightFixed - y, -kWindowLimit, kWindowLimit));

  // Window depth 0..0x40000000 for depth 0..1; the polygon offset applies to every primitive.
  const int64_t offset = ctx->polygonOffsetFillEnabled ? int64_t{ctx->polygonOffsetDepth} << 13 : 0;
  int64_t z;
  if (!ctx->depthRemapActive) {
    z = ((n[2] + kSglOne) << 13) + offset;
  } else {
    z = 0x20000000 + (n[2] << 13) + offset;
    z = ((z * ctx->depthRemapSlope) >> 16) + ctx->depthRemapIntercept;
  }
  v->winZ = saturate32(z);
  v->flags |= kSglVertexWindowValid;
}

int sgl_cullTriangle(const SglVertex* a, const SglVertex* b, const SglVertex* c,
                     int* orientationOut) {
  const SglContext* ctx = sgl_currentContext();
  const int64_t area = windowArea(a, b, c);
  *orientationOut = area <= 0 ? 1 : 0;
  if (!ctx->cullFaceEnabled) return 1;
  const bool front = frontFacing(ctx, area);
  switch (ctx->cullFaceMode) {
    case GL_BACK:
      return front ? 1 : 0;
    case GL_FRONT:
      return front ? 0 : 1;
    default:
      return 0;  // GL_FRONT_AND_BACK
  }
}

int sgl_processTriangles(SglVertex* a, SglVertex* b, SglVertex* c) {
  if (sinkInstalled) {
    if (activeSink.triangle != nullptr) activeSink.triangle(activeSink.user, a, b, c);
    return 1;
  }
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return 0;
  projectIfNeeded(a);
  projectIfNeeded(b);
  projectIfNeeded(c);
  int counterClockwise = 0;
  if (!sgl_cullTriangle(a, b, c, &counterClockwise)) return 0;
  const bool back = !frontFacing(ctx, windowArea(a, b, c));
  lightAndFog(ctx, a);
  lightAndFog(ctx, b);
  lightAndFog(ctx, c);
  if (!counterClockwise) std::swap(a, b);  // the rasterizers take area <= 0
  ctx->useBackColor = ctx->twoSidedLighting && back ? 1 : 0;

  const bool rgb565 = ctx->surfaceFormat == kSglSurface565;
  if (ctx->fogEnabled && rgb565 && a->fog > kFullyFogged && b->fog > kFullyFogged &&
      c->fog > kFullyFogged) {
    // Fogged beyond 0.9375 at every vertex: filled flat in the fog colour.
    SglVertex fogged[3] = {};
    SglVertex* const src[3] = {a, b, c};
    SglVertex* tri[3];
    for (int i = 0; i < 3; ++i) {
      SglVertex& t = fogged[i];
      t.winX = src[i]->winX;
      t.winY = src[i]->winY;
      t.winZ = src[i]->winZ;
      t.invW = src[i]->invW;
      for (int k = 0; k < 4; ++k) t.color[k] = t.backColor[k] = ctx->fogColor[k];
      tri[i] = &t;
    }
    sgl_qrFillFlat(tri);
    return 1;
  }
  if ((ctx->rasterQualityHint & 0xFFFF) >= kQualityHintFast && rgb565) {
    const SglTriangleRasterizer quality = sgl_selectQualityRasterizer(ctx->rasterQualityHint);
    if (quality != nullptr) quality(a, b, c);
    return 1;
  }
  sgl_drawTriangle(a, b, c);
  return 1;
}

void sgl_processLine(SglVertex* pair) {
  if (sinkInstalled) {
    if (activeSink.line != nullptr) activeSink.line(activeSink.user, pair);
    return;
  }
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    lightAndFog(ctx, &pair[i]);
    projectIfNeeded(&pair[i]);
  }
  sgl_rasterLine(pair);
}

void sgl_processPoint(SglVertex* v) {
  if (sinkInstalled) {
    if (activeSink.point != nullptr) activeSink.point(activeSink.user, v);
    return;
  }
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  lightAndFog(ctx, v);
  projectIfNeeded(v);
  sgl_rasterPoint(v);
}
