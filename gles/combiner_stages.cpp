// The per-triangle stage records of the combiner path, for the texture environments a context
// can hold: MODULATE (the default) and REPLACE, units without a texture passing the previous
// colour through, and GL_ALPHA textures keeping the previous RGB. The other environment modes
// and GL_COMBINE join this builder with the glTexEnv entry points.
#include <initializer_list>

#include "gles/sgl_combiner.h"
#include "gles/sgl_context.h"
#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kAlphaMask = 0xFF000000u;

// Runs body(i) for every pass pixel of the current span.
template <class Body>
void forPassPixels(Body&& body) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) body(i);
      },
      [](int32_t, int32_t) {});
}

inline uint32_t channel(uint32_t v, int shift) { return (v >> shift) & 255u; }

// MODULATE: red and blue ((2a + 1)(2b + 1)) >> 10, green (a × b) >> 8.
void modulateRgb(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t*) {
  forPassPixels([&](int32_t i) {
    const uint32_t x = a[i], y = b[i];
    const uint32_t r = ((2 * channel(x, 16) + 1) * (2 * channel(y, 16) + 1)) >> 10;
    const uint32_t g = (channel(x, 8) * channel(y, 8)) >> 8;
    const uint32_t bl = ((2 * channel(x, 0) + 1) * (2 * channel(y, 0) + 1)) >> 10;
    out[i] = (out[i] & kAlphaMask) | r << 16 | g << 8 | bl;
  });
}

void modulateAlpha(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t*) {
  forPassPixels([&](int32_t i) {
    const uint32_t alpha = (channel(a[i], 24) * channel(b[i], 24)) >> 8;
    out[i] = (out[i] & kRgbMask) | alpha << 24;
  });
}

void replaceRgb(uint32_t* out, const uint32_t* a, const uint32_t*, const uint32_t*) {
  forPassPixels([&](int32_t i) { out[i] = (out[i] & kAlphaMask) | (a[i] & kRgbMask); });
}

void replaceAlpha(uint32_t* out, const uint32_t* a, const uint32_t*, const uint32_t*) {
  forPassPixels([&](int32_t i) { out[i] = (out[i] & kRgbMask) | (a[i] & kAlphaMask); });
}

constexpr uint32_t kEnvReplace = 2;

}  // namespace

void sgl_buildCombinerStages(SglCombinerStage* stages, const SglTextureLevel* const* levels) {
  const SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_spanScratch();
  const uint32_t units = ctx->textureUnitCount < 2 ? 1 : 2;
  bool primaryFilled = false;
  for (uint32_t u = 0; u < units; ++u) {
    SglCombinerStage& st = stages[u];
    st = SglCombinerStage{};
    st.output = (u & 1) == 0 ? w->colorSpan : w->stageSpan1;
    const uint32_t* previous = u == 0 ? w->primarySpan : stages[u - 1].output;
    const uint32_t* texel = w->texelSpan;
    st.rgbScale = st.alphaScale = 0x10000;
    if (levels[u] == nullptr) {
      st.rgbCombine = replaceRgb;
      st.rgbSource[0] = previous;
      st.alphaCombine = replaceAlpha;
      st.alphaSource[0] = previous;
    } else if (ctx->texEnvMode[u] == kEnvReplace) {
      st.rgbCombine = replaceRgb;
      st.rgbSource[0] = texel;
      st.alphaCombine = replaceAlpha;
      st.alphaSource[0] = texel;
    } else {
      st.rgbCombine = modulateRgb;
      st.rgbSource[0] = previous;
      st.rgbSource[1] = texel;
      st.alphaCombine = modulateAlpha;
      st.alphaSource[0] = previous;
      st.alphaSource[1] = texel;
    }
    if (levels[u] != nullptr && levels[u]->internalFormat == GL_ALPHA) {
      // An alpha texture has no colour: RGB passes the previous colour through.
      st.rgbCombine = replaceRgb;
      st.rgbSource[0] = previous;
      st.rgbSource[1] = nullptr;
    }
    bool readsTexel = false, readsPrevious = false;
    for (int k = 0; k < 3; ++k) {
      for (const uint32_t* src : {st.rgbSource[k], st.alphaSource[k]}) {
        readsTexel = readsTexel || (src == texel && src != nullptr);
        readsPrevious = readsPrevious || (src == previous && src != nullptr);
      }
    }
    if (readsTexel) st.texelBuffer = w->texelSpan;
    if (u == 0 && readsPrevious && !primaryFilled) {
      st.primaryBuffer = w->primarySpan;
      primaryFilled = true;
    }
  }
}
