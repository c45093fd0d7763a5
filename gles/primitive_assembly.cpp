// Primitive assembly of a batch by mode, with trivial acceptance and rejection per primitive,
// a Sutherland–Hodgman clipper for triangles over the six frustum planes and the enabled user
// clip planes, and parametric clipping of lines to one segment.
#include <cstring>

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_pipeline.h"

namespace {

constexpr int kUserPlanes = 6;
constexpr int kPolygonVertices = 16;  // a triangle gains at most one vertex per plane

SglVertex* resolve(SglVertex* v) { return v->alias != nullptr ? v->alias : v; }

// Signed distance of v from plane p (0..5 frustum: x >= -w, x <= w, y.., z..; 6..11 user planes):
// non-negative inside.
int64_t planeDistance(const SglContext* ctx, int p, const SglVertex* v) {
  if (p < 6) {
    const int64_t c = v->clip[p / 2];
    const int64_t w = v->clip[3];
    return (p & 1) == 0 ? c + w : w - c;
  }
  return sgl_dot4(ctx->clipPlanes[p - 6], v->clip);
}

// Keeps num / den inside 31 bits so that products with 32-bit differences fit in 64 bits.
void narrow(int64_t& num, int64_t& den) {
  while (den >= (int64_t{1} << 31) || num >= (int64_t{1} << 31) || num <= -(int64_t{1} << 31)) {
    num /= 2;
    den /= 2;
  }
  if (den == 0) den = 1;
}

int32_t lerp64(int32_t a, int32_t b, int64_t num, int64_t den) {
  return static_cast<int32_t>(a + ((static_cast<int64_t>(b) - a) * num) / den);
}

// A colour-like component: copied when equal, else a + (b - a) × t in 16.16, clamped to 0..1.0.
int32_t lerpColor(int32_t a, int32_t b, int32_t t) {
  const int64_t v = a + ((static_cast<int64_t>((b - a) >> 4) * (t >> 4)) >> 8);
  return static_cast<int32_t>(v < 0 ? 0 : v > kSglOne ? kSglOne : v);
}

void lerpColors(const int32_t* a, const int32_t* b, int32_t t, int32_t* out) {
  if (std::memcmp(a, b, 4 * sizeof(int32_t)) == 0) {
    std::memcpy(out, a, 4 * sizeof(int32_t));
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = lerpColor(a[i], b[i], t);
}

void drawLinePair(const SglVertex* a, const SglVertex* b) {
  SglVertex pair[2] = {*a, *b};
  sgl_processLine(pair);
}

void drawTriangle(SglVertex* a, SglVertex* b, SglVertex* c, bool clipping) {
  a = resolve(a);
  b = resolve(b);
  c = resolve(c);
  // Repeated indices make degenerate triangles: they are dropped here.
  if (a == b || b == c || a == c) return;
  if (clipping) {
    sgl_clipTriangle(a, b, c);
  } else {
    sgl_processTriangles(a, b, c);
  }
}

void drawLine(SglVertex* a, SglVertex* b, bool clipping) {
  if (clipping) {
    sgl_clipLine(a, b);
  } else {
    drawLinePair(resolve(a), resolve(b));
  }
}

void assemble(int n, bool clipping) {
  SglVertex* s = sgl_globals.vertexArena;
  switch (sgl_batch.mode) {
    case GL_POINTS:
      // Points are never clipped: one with any code bit is not drawn.
      for (int i = 0; i < n; ++i) {
        SglVertex* v = resolve(&s[i]);
        if (v->clipCode == 0) sgl_processPoint(v);
      }
      break;
    case GL_LINES:
      for (int i = 0; i + 1 < n; i += 2) drawLine(&s[i], &s[i + 1], clipping);
      break;
    case GL_LINE_STRIP:
      for (int i = 1; i < n; ++i) drawLine(&s[i - 1], &s[i], clipping);
      break;
    case GL_LINE_LOOP:
      if (n > 2 && sgl_batch.holdsLast) drawLine(&s[n - 1], &s[0], clipping);
      for (int i = sgl_batch.continuesLoop ? 2 : 1; i < n; ++i) drawLine(&s[i - 1], &s[i], clipping);
      break;
    case GL_TRIANGLES:
      // Whole triangles only: one or two leftover vertices draw nothing.
      for (int i = 0; i + 2 < n; i += 3) drawTriangle(&s[i], &s[i + 1], &s[i + 2], clipping);
      break;
    case GL_TRIANGLE_STRIP:
      for (int i = 2; i < n; ++i) {
        if ((i & 1) == 0) {
          drawTriangle(&s[i - 2], &s[i - 1], &s[i], clipping);
        } else {
          drawTriangle(&s[i - 1], &s[i - 2], &s[i], clipping);
        }
      }
      break;
    case GL_TRIANGLE_FAN:
      for (int i = 2; i < n; ++i) drawTriangle(&s[0], &s[i - 1], &s[i], clipping);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t sgl_clipCode(const int32_t* clip) {
  const int64_t x = clip[0], y = clip[1], z = clip[2], w = clip[3];
  uint32_t code = 0;
  if (x < -w) {
    code |= 1;
  } else if (x > w) {
    code |= 2;
  }
  if (y < -w) {
    code |= 4;
  } else if (y > w) {
    code |= 8;
  }
  if (z < -w) {
    code |= 16;
  } else if (z > w) {
    code |= 32;
  }
  const SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr && ctx->clipPlaneBits != 0) {
    for (int i = 0; i < kUserPlanes; ++i) {
      if ((ctx->clipPlaneBits >> i & 1) != 0 && sgl_dot4(ctx->clipPlanes[i], clip) < 0) {
        code |= 1u << (6 + i);
      }
    }
  }
  return code;
}

void sgl_assembleUnclipped(int n) { assemble(n, false); }

void sgl_assembleClipped(int n) { assemble(n, true); }

void sgl_clipInterpolate(const SglVertex* a, const SglVertex* b, int64_t num, int64_t den,
                         SglVertex* out) {
  narrow(num, den);
  const auto t = static_cast<int32_t>((static_cast<int64_t>(sgl_fixedRecip(static_cast<int32_t>(den))) * num) >> 16);
  int32_t clip[4];
  for (int i = 0; i < 4; ++i) clip[i] = lerp64(a->clip[i], b->clip[i], num, den);
  std::memcpy(out->clip, clip, sizeof(clip));
  lerpColors(a->color, b->color, t, out->color);
  lerpColors(a->backColor, b->backColor, t, out->backColor);
  out->fog = a->fog == b->fog ? a->fog : lerpColor(a->fog, b->fog, t);
  const SglContext* ctx = sgl_currentContext();
  for (int u = 0; u < 2; ++u) {
    if (!ctx->texture2DEnabled[u]) continue;
    out->tex[u][0] = lerp64(a->tex[u][0], b->tex[u][0], num, den);
    out->tex[u][1] = lerp64(a->tex[u][1], b->tex[u][1], num, den);
  }
  out->clipCode = sgl_clipCode(out->clip);
  out->alias = nullptr;
  out->flags = (a->flags & ~kSglVertexWindowValid) | kSglVertexLit | kSglVertexFogDone |
               kSglVertexClipValid;
}

int sgl_clipPolygon(uint32_t codeOr, int count, int firstFree, SglVertex** inList,
                    SglVertex** spareList, SglVertex*** outList) {
  const SglContext* ctx = sgl_currentContext();
  SglVertex* arena = sgl_globals.vertexArena;
  const SglVertex* provoking = inList[count - 1];
  const int planes = ctx->clipPlaneBits != 0 ? 12 : 6;
  SglVertex** cur = inList;
  SglVertex** next = spareList;
  int freeSlot = firstFree;
  bool clipped = false;
  for (int p = 0; p < planes && count > 0; ++p) {
    const uint32_t bit = 1u << p;
    if ((codeOr & bit) == 0) continue;
    clipped = true;
    int emitted = 0;
    uint32_t nextOr = 0;
    SglVertex* prev = cur[count - 1];
    for (int i = 0; i < count; ++i) {
      SglVertex* v = cur[i];
      const bool prevIn = (prev->clipCode & bit) == 0;
      const bool curIn = (v->clipCode & bit) == 0;
      if (prevIn != curIn && emitted < kPolygonVertices) {
        // The crossing point is made from the inside vertex toward the outside one, so that an
        // edge shared by two triangles gives the same vertex in both.
        SglVertex* in = curIn ? v : prev;
        SglVertex* out = curIn ? prev : v;
        sgl_lightAndFogVertex(in);
        sgl_lightAndFogVertex(out);
        // Codes and distances can disagree for w < 0: the parameter is kept within the edge.
        int64_t di = planeDistance(ctx, p, in), dout = planeDistance(ctx, p, out);
        if (di < 0) di = 0;
        if (dout > 0) dout = 0;
        int64_t den = di - dout;
        if (den == 0) den = 1;
        SglVertex* made = &arena[freeSlot++];
        sgl_clipInterpolate(in, out, di, den, made);
        next[emitted++] = made;
        nextOr |= made->clipCode;
      }
      if (curIn && emitted < kPolygonVertices) {
        SglVertex* copy = &arena[freeSlot++];
        *copy = *v;
        next[emitted++] = copy;
        nextOr |= copy->clipCode;
      }
      prev = v;
    }
    count = emitted;
    codeOr = nextOr;
    SglVertex** t = cur;
    cur = next;
    next = t;
  }
  *outList = cur;
  if (clipped && ctx->shadeModel == GL_FLAT) {
    for (int i = 0; i < count; ++i) std::memcpy(cur[i]->color, provoking->color, sizeof(provoking->color));
  }
  return count;
}

void sgl_clipTriangle(SglVertex* a, SglVertex* b, SglVertex* c) {
  a = resolve(a);
  b = resolve(b);
  c = resolve(c);
  if (a == b || b == c || a == c) return;
  if ((a->clipCode & b->clipCode & c->clipCode) != 0) return;
  const uint32_t codeOr = a->clipCode | b->clipCode | c->clipCode;
  if (codeOr == 0) {
    sgl_processTriangles(a, b, c);
    return;
  }
  SglVertex* in[kPolygonVertices] = {a, b, c};
  SglVertex* spare[kPolygonVertices] = {};
  SglVertex** out = nullptr;
  const int k = sgl_clipPolygon(codeOr, 3, sgl_globals.arenaFreeSlot, in, spare, &out);
  for (int i = 1; i + 1 < k; ++i) sgl_processTriangles(out[0], out[i], out[i + 1]);
}

void sgl_clipLine(SglVertex* a, SglVertex* b) {
  a = resolve(a);
  b = resolve(b);
  if (a == b) return;
  if ((a->clipCode & b->clipCode) != 0) return;
  if ((a->clipCode | b->clipCode) == 0) {
    drawLinePair(a, b);
    return;
  }
  // One segment from a to b: the parameters where it enters and leaves the inside of every plane
  // it crosses, as fractions num / den of the way from a.
  const SglContext* ctx = sgl_currentContext();
  const int planes = ctx->clipPlaneBits != 0 ? 12 : 6;
  int64_t enterNum = 0, enterDen = 1, leaveNum = 1, leaveDen = 1;
  for (int p = 0; p < planes; ++p) {
    if (p >= 6 && (ctx->clipPlaneBits >> (p - 6) & 1) == 0) continue;
    const int64_t da = planeDistance(ctx, p, a), db = planeDistance(ctx, p, b);
    if (da < 0 && db < 0) return;
    if (da >= 0 && db >= 0) continue;
    const int64_t num = da < 0 ? -da : da, den = da < 0 ? db - da : da - db;  // den > 0
    // Fractions are compared in floating point: num and den may need 33 bits each.
    const double t = static_cast<double>(num) / static_cast<double>(den);
    if (da < 0) {
      if (t > static_cast<double>(enterNum) / static_cast<double>(enterDen)) {
        enterNum = num;
        enterDen = den;
      }
    } else if (t < static_cast<double>(leaveNum) / static_cast<double>(leaveDen)) {
      leaveNum = num;
      leaveDen = den;
    }
  }
  if (static_cast<double>(enterNum) / static_cast<double>(enterDen) >=
      static_cast<double>(leaveNum) / static_cast<double>(leaveDen)) {
    return;
  }
  sgl_lightAndFogVertex(a);
  sgl_lightAndFogVertex(b);
  SglVertex pair[2] = {*a, *b};
  if (enterNum != 0) sgl_clipInterpolate(a, b, enterNum, enterDen, &pair[0]);
  if (leaveNum != leaveDen) {
    // The far end is made from b toward a, as the near end is made from a toward b.
    sgl_clipInterpolate(b, a, leaveDen - leaveNum, leaveDen, &pair[1]);
  }
  // Flat shading: both ends carry the provoking (second) vertex's colour, also when that end was
  // made by clipping.
  if (ctx->shadeModel == GL_FLAT) {
    std::memcpy(pair[0].color, b->color, sizeof(b->color));
    std::memcpy(pair[1].color, b->color, sizeof(b->color));
  }
  sgl_processLine(pair);
}
