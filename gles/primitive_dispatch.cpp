// The dispatch point of assembled primitives, and the lazy lighting and fog of one vertex that
// the clipper runs before it interpolates. The per-vertex stage and the rasterizers attach to
// sgl_processTriangles, sgl_processLine and sgl_processPoint; an installed sink receives the
// primitives in their place.
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"

namespace {

SglPrimitiveSink activeSink;
bool sinkInstalled = false;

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
  if (!ctx->modelviewIsIdentity && !ctx->matrixPaletteEnabled) {
    const int32_t* m = topModelview(ctx);
    const int32_t p[3] = {v->pos[0], v->pos[1], v->pos[2]};
    for (int r = 0; r < 3; ++r) v->pos[r] = eyeRow(m, r, p);
    v->pos[3] = kSglOne;
    if (!ctx->normalMatrixValid) {
      sgl_normalMatrix(ctx->normalMatrix, m, ctx->rescaleNormalEnabled);
      ctx->normalMatrixValid = 1;
    }
    const int32_t* nm = ctx->normalMatrix;
    const int32_t n[3] = {v->normal[0], v->normal[1], v->normal[2]};
    for (int r = 0; r < 3; ++r) {
      int32_t s = 0;
      for (int c = 0; c < 3; ++c) {
        s = sgl_wrapAdd(s, static_cast<int32_t>((static_cast<int64_t>(nm[4 * c + r] >> 4) * (n[c] >> 4)) >> 8));
      }
      v->normal[r] = s;
    }
    if (ctx->normalizeEnabled) {
      int32_t len2 = 0;
      for (int32_t c : v->normal) len2 = sgl_wrapAdd(len2, sgl_fixedMul(c, c));
      const int32_t k = sgl_fixedInvSqrt(len2);
      for (int32_t& c : v->normal) c = sgl_fixedMul(c, k);
    }
  }
  if (ctx->lightEvaluator != nullptr) ctx->lightEvaluator(v);
  v->flags |= kSglVertexLit;
}

void fogVertex(SglContext* ctx, SglVertex* v) {
  if ((v->flags & kSglVertexLit) == 0 && !ctx->modelviewIsIdentity && !ctx->matrixPaletteEnabled) {
    v->pos[2] = eyeRow(topModelview(ctx), 2, v->pos);
  }
  v->fog = sgl_fogFactor(v->pos[2]);
  v->flags |= kSglVertexFogDone;
}

}  // namespace

void sgl_setPrimitiveSink(const SglPrimitiveSink* sink) {
  sinkInstalled = sink != nullptr;
  activeSink = sink != nullptr ? *sink : SglPrimitiveSink{};
}

void sgl_lightAndFogVertex(SglVertex* v) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if ((v->flags & (kSglVertexNeedsLighting | kSglVertexLit)) == kSglVertexNeedsLighting) {
    lightVertex(ctx, v);
  }
  if ((v->flags & (kSglVertexNeedsFog | kSglVertexFogDone)) == kSglVertexNeedsFog) {
    fogVertex(ctx, v);
  }
}

int sgl_processTriangles(SglVertex* a, SglVertex* b, SglVertex* c) {
  if (sinkInstalled) {
    if (activeSink.triangle != nullptr) activeSink.triangle(activeSink.user, a, b, c);
    return 1;
  }
  return 0;
}

void sgl_processLine(SglVertex* pair) {
  if (sinkInstalled && activeSink.line != nullptr) activeSink.line(activeSink.user, pair);
}

void sgl_processPoint(SglVertex* v) {
  if (sinkInstalled && activeSink.point != nullptr) activeSink.point(activeSink.user, v);
}
