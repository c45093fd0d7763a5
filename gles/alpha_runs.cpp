// Alpha-test run filters of the single-texture path: between the depth stage and the fillers
// they re-test the depth stage's pass pixels with the alpha the fragment will have (the texel's,
// or the interpolated one for untextured spans) and rebuild the run list.
#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

using sgl_span::AffineCoords;
using sgl_span::PerspCoords;
using sgl_span::RunBuilder;

// Texel filters. Key: pass when the texel word has alpha (colour key for GL_NOTEQUAL against 0),
// otherwise the general alpha compare. Perspective coordinates start exactly at every pass run of
// the depth stage's list, as a filler starts them at every pass run.
template <bool Persp, bool Key>
int32_t textureFilter(const SglEdge* edge, const int32_t* xOffset, const SglTextureLevel* level,
                      int32_t savedCount) {
  if (savedCount <= 0) return 0;
  SglSpanScratch* w = sgl_spanScratch();
  RunBuilder out(w->runs);
  auto walk = [&](auto& coords) {
    sgl_span::withSampler(level, 0, [&](const auto& sampler) {
      for (int32_t i = 0; i < savedCount; i += 2) {
        const int32_t n = w->savedRuns[i];
        if (n != 0) {
          coords.beginRun(n);
          for (int32_t j = 0; j < n; ++j) {
            const uint32_t word = sampler(coords.s, coords.t);
            bool pass;
            if constexpr (Key) {
              pass = (word & 0xFF0000u) != 0;
            } else {
              pass = sgl_alphaTest8((word >> 16) & 255u) != 0;
            }
            out.add(pass, 1);
            coords.step();
          }
        }
        if (i + 1 < savedCount) {
          const int32_t m = w->savedRuns[i + 1];
          out.add(false, m);
          coords.skip(m);
        }
      }
    });
  };
  if constexpr (Persp) {
    PerspCoords coords;
    coords.init(edge, 0, xOffset, level);
    walk(coords);
  } else {
    AffineCoords coords;
    coords.init(edge, 0, xOffset);
    walk(coords);
  }
  return out.count();
}

}  // namespace

int32_t sgl_alphaKeyRuns(const SglEdge* edge, const int32_t* xOffset,
                         const SglTextureLevel* level, int32_t savedCount) {
  return textureFilter<false, true>(edge, xOffset, level, savedCount);
}

int32_t sgl_alphaKeyRunsPersp(const SglEdge* edge, const int32_t* xOffset,
                              const SglTextureLevel* level, int32_t savedCount) {
  return textureFilter<true, true>(edge, xOffset, level, savedCount);
}

int32_t sgl_alphaFuncRuns(const SglEdge* edge, const int32_t* xOffset,
                          const SglTextureLevel* level, int32_t savedCount) {
  return textureFilter<false, false>(edge, xOffset, level, savedCount);
}

int32_t sgl_alphaFuncRunsPersp(const SglEdge* edge, const int32_t* xOffset,
                               const SglTextureLevel* level, int32_t savedCount) {
  return textureFilter<true, false>(edge, xOffset, level, savedCount);
}

// The interpolated alpha in full 16.16 (bits 16-23 are the 8-bit alpha), starting at the first
// drawn pixel: the edge value advanced by the whole pixels that left clipping skipped, as the
// Gouraud fillers start their colour, so the alpha tested is the alpha drawn.
int32_t sgl_alphaFuncRunsColor(const SglEdge* edge, const int32_t* xOffset, int32_t savedCount) {
  const int32_t da = sgl_spanScratch()->grad.dadx;
  const int32_t whole = *xOffset >> 16;
  int32_t a = whole > 0 ? sgl_span::stepBy(edge->a, whole, da) : edge->a;
  return sgl_span::filterRuns(
      savedCount,
      [&](int32_t) {
        const bool pass = sgl_alphaTest8((static_cast<uint32_t>(a) >> 16) & 255u) != 0;
        a = sgl_wrapAdd(a, da);
        return pass;
      },
      [&](int32_t m) { a = sgl_span::stepBy(a, m, da); });
}
