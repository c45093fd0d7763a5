// The depth stage of the span pipeline: one run kernel per depth function and write mode, the
// pass-all pair and the reject-all kernel, chosen when the raster state is derived; the
// per-fragment depth compare; and the small colour routines shared with the fillers.
#include "gles/sgl_fixed.h"
#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

using sgl_span::atOffset;

// Depth-function codes 0..5 of the context (NEVER is -1 and ALWAYS 6, handled by the selector).
enum class DepthFunc { kLess, kLequal, kEqual, kGreater, kNotequal, kGequal };

template <DepthFunc F>
inline bool depthPasses(int32_t z, int32_t stored) {
  if constexpr (F == DepthFunc::kLess) return z < stored;
  if constexpr (F == DepthFunc::kLequal) return z <= stored;
  if constexpr (F == DepthFunc::kEqual) return z == stored;
  if constexpr (F == DepthFunc::kGreater) return z > stored;
  if constexpr (F == DepthFunc::kNotequal) return z != stored;
  return z >= stored;
}

// Interpolates z across the span, compares it with each stored depth and records alternating
// pass and fail run lengths, starting with a pass run (0 when the first pixel fails). A write
// kernel stores z into the depth word of every passing pixel; a failing pixel's word is never
// touched. count is 1..640, so the list takes at most 641 entries.
template <DepthFunc F, bool Write>
int32_t depthRuns(const int32_t* zLeft, const int32_t* xOffset, int32_t count, int32_t* depth) {
  SglSpanScratch* w = sgl_spanScratch();
  uint16_t* runs = w->runs;
  const int32_t dz = w->grad.dzdx;
  int32_t z = atOffset(*zLeft, *xOffset, dz);
  int32_t entries = 0;
  int32_t runStart = 0;
  bool passing = true;
  for (int32_t i = 0; i < count; ++i) {
    const bool pass = depthPasses<F>(z, depth[i]);
    if (pass != passing) {
      runs[entries++] = static_cast<uint16_t>(i - runStart);
      runStart = i;
      passing = pass;
    }
    if constexpr (Write) {
      if (pass) depth[i] = z;
    }
    z = sgl_wrapAdd(z, dz);
  }
  runs[entries++] = static_cast<uint16_t>(count - runStart);
  return entries;
}

int32_t passAll(const int32_t*, const int32_t*, int32_t count, int32_t*) {
  sgl_spanScratch()->runs[0] = static_cast<uint16_t>(count);
  return 1;
}

int32_t passAllWrite(const int32_t* zLeft, const int32_t* xOffset, int32_t count, int32_t* depth) {
  const int32_t dz = sgl_spanScratch()->grad.dzdx;
  int32_t z = atOffset(*zLeft, *xOffset, dz);
  for (int32_t i = 0; i < count; ++i) {
    depth[i] = z;
    z = sgl_wrapAdd(z, dz);
  }
  sgl_spanScratch()->runs[0] = static_cast<uint16_t>(count);
  return 1;
}

int32_t rejectAll(const int32_t*, const int32_t*, int32_t, int32_t*) { return 0; }

// Function kernels by [write][function code 0..5].
constexpr SglDepthKernel kFunctionKernels[2][6] = {
    {depthRuns<DepthFunc::kLess, false>, depthRuns<DepthFunc::kLequal, false>,
     depthRuns<DepthFunc::kEqual, false>, depthRuns<DepthFunc::kGreater, false>,
     depthRuns<DepthFunc::kNotequal, false>, depthRuns<DepthFunc::kGequal, false>},
    {depthRuns<DepthFunc::kLess, true>, depthRuns<DepthFunc::kLequal, true>,
     depthRuns<DepthFunc::kEqual, true>, depthRuns<DepthFunc::kGreater, true>,
     depthRuns<DepthFunc::kNotequal, true>, depthRuns<DepthFunc::kGequal, true>},
};

constexpr int32_t kFuncNever = -1;
constexpr int32_t kFuncAlways = 6;

}  // namespace

// A disabled depth test behaves as GL_ALWAYS: with the depth mask on every drawn pixel stores its
// depth, as on every other path of this renderer (points, lines, quality rasterizers).
SglDepthKernel sgl_selectDepthKernel(uint32_t write, int32_t funcCode, const SglContext* ctx) {
  const bool writes = write != 0;
  if (!ctx->depthTestEnabled || funcCode == kFuncAlways) return writes ? passAllWrite : passAll;
  if (funcCode == kFuncNever) return rejectAll;
  if (funcCode < 0 || funcCode > 5) return rejectAll;  // not produced by glDepthFunc
  return kFunctionKernels[writes ? 1 : 0][funcCode];
}

int sgl_depthTest(int32_t z, int32_t stored) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || !ctx->depthTestEnabled) return 1;
  switch (ctx->depthFuncCode) {
    case 0: return z < stored;
    case 1: return z <= stored;
    case 2: return z == stored;
    case 3: return z > stored;
    case 4: return z != stored;
    case 5: return z >= stored;
    case kFuncAlways: return 1;
    default: return 0;
  }
}

void sgl_loadSpanRgba(const SglEdge* edge, int32_t* out) {
  const SglSpanGradients& g = sgl_spanScratch()->grad;
  out[0] = edge->r >> 4;
  out[1] = edge->g >> 4;
  out[2] = edge->b >> 4;
  out[3] = edge->a >> 4;
  out[4] = g.drdx >> 4;
  out[5] = g.dgdx >> 4;
  out[6] = g.dbdx >> 4;
  out[7] = g.dadx >> 4;
}

void sgl_loadSpanRgb(const SglEdge* edge, int32_t* out) {
  const SglSpanGradients& g = sgl_spanScratch()->grad;
  out[0] = edge->r >> 4;
  out[1] = edge->g >> 4;
  out[2] = edge->b >> 4;
  out[3] = g.drdx >> 4;
  out[4] = g.dgdx >> 4;
  out[5] = g.dbdx >> 4;
}

uint32_t sgl_lerpRgb8(uint32_t a, uint32_t b, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t ca = static_cast<int32_t>((a >> shift) & 255u);
    const int32_t cb = static_cast<int32_t>((b >> shift) & 255u);
    const int32_t c = cb + (((ca - cb) * w) >> 8);
    out |= (static_cast<uint32_t>(c) & 255u) << shift;
  }
  return out;
}
