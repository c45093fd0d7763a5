// The texture combiners of the combiner path: the combine functions and operand mappings that the
// span driver runs over span buffers, and sgl_buildCombinerStages, which turns each unit's texture
// environment into a stage record once per triangle.
//
// Every fixed-function environment mode is expressed as a combiner stage, so one set of routines
// serves all of them. Buffers hold ARGB8888 entries; RGB combine routines change only bytes 0-2 of
// their output and alpha routines only byte 3 (DOT3_RGBA writes all four), so the two halves of a
// stage share one output and one set of operand buffers. The driver maps the RGB operands and
// combines RGB before it maps the alpha operands, so an operand mapping may write whole entries.
// All routines touch only the entries of pass runs.
#include <cstring>

#include "gles/sgl_combiner.h"
#include "gles/sgl_context.h"
#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kAlphaMask = 0xFF000000u;

// Runs body(i) for every pass entry of the current span.
template <class Body>
inline void forPassPixels(Body&& body) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) body(i);
      },
      [](int32_t, int32_t) {});
}

inline int32_t channel(uint32_t v, int shift) { return static_cast<int32_t>((v >> shift) & 255u); }
inline int32_t clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// ---- Combine functions -------------------------------------------------------------------------
// Per 8-bit channel; x, y, z are operands 0, 1 and 2 after mapping. A function of n operands
// reads only the first n buffers (the others may be null).

struct Modulate {
  static constexpr int kOperands = 2;
  // Red and blue with a centred product, green and alpha truncated: 255 × 255 gives 255 for red
  // and blue but 254 for green and alpha.
  static int32_t rgb(int32_t x, int32_t y, int32_t, int shift) {
    return shift == 8 ? (x * y) >> 8 : ((2 * x + 1) * (2 * y + 1)) >> 10;
  }
  static int32_t alpha(int32_t x, int32_t y, int32_t) { return (x * y) >> 8; }
};

struct Add {
  static constexpr int kOperands = 2;
  static int32_t rgb(int32_t x, int32_t y, int32_t, int) { return alpha(x, y, 0); }
  static int32_t alpha(int32_t x, int32_t y, int32_t) { return x + y > 255 ? 255 : x + y; }
};

struct AddSigned {
  static constexpr int kOperands = 2;
  static int32_t rgb(int32_t x, int32_t y, int32_t, int) { return alpha(x, y, 0); }
  static int32_t alpha(int32_t x, int32_t y, int32_t) { return clamp255(x + y - 128); }
};

struct Interpolate {
  static constexpr int kOperands = 3;
  static int32_t rgb(int32_t x, int32_t y, int32_t z, int) {
    const int32_t v = ((x * z) >> 8) + ((y * (255 - z)) >> 8);
    return v > 255 ? 255 : v;
  }
  // y + (x - y) × z / 256, floored: always between the two.
  static int32_t alpha(int32_t x, int32_t y, int32_t z) { return (256 * y + (x - y) * z) >> 8; }
};

struct Replace {
  static constexpr int kOperands = 1;
  static int32_t rgb(int32_t x, int32_t, int32_t, int) { return x; }
  static int32_t alpha(int32_t x, int32_t, int32_t) { return x; }
};

struct Subtract {
  static constexpr int kOperands = 2;
  static int32_t rgb(int32_t x, int32_t y, int32_t, int) { return alpha(x, y, 0); }
  static int32_t alpha(int32_t x, int32_t y, int32_t) { return x > y ? x - y : 0; }
};

template <class F>
void combineRgb(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* c) {
  forPassPixels([&](int32_t i) {
    const uint32_t x = a[i];
    uint32_t y = 0, z = 0;
    if constexpr (F::kOperands > 1) y = b[i];
    if constexpr (F::kOperands > 2) z = c[i];
    uint32_t v = out[i] & kAlphaMask;
    for (int s = 0; s < 24; s += 8) {
      v |= static_cast<uint32_t>(F::rgb(channel(x, s), channel(y, s), channel(z, s), s)) << s;
    }
    out[i] = v;
  });
}

template <class F>
void combineAlpha(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* c) {
  forPassPixels([&](int32_t i) {
    int32_t y = 0, z = 0;
    if constexpr (F::kOperands > 1) y = channel(b[i], 24);
    if constexpr (F::kOperands > 2) z = channel(c[i], 24);
    const auto v = static_cast<uint32_t>(F::alpha(channel(a[i], 24), y, z));
    out[i] = (out[i] & kRgbMask) | v << 24;
  });
}

// The dot product of two colours with channels taken as signed values around 128, scaled by 4
// (>> 6 of the products of 8-bit values), clamped to 0..255: two mid-greys give 0.
int32_t dot3(uint32_t x, uint32_t y) {
  int32_t d = 0;
  for (int s = 0; s < 24; s += 8) d += (channel(x, s) - 128) * (channel(y, s) - 128);
  return clamp255(d >> 6);
}

void dot3Rgb(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t*) {
  forPassPixels([&](int32_t i) {
    out[i] = (out[i] & kAlphaMask) | static_cast<uint32_t>(dot3(a[i], b[i])) * 0x010101u;
  });
}

void dot3Rgba(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t*) {
  forPassPixels([&](int32_t i) { out[i] = static_cast<uint32_t>(dot3(a[i], b[i])) * 0x01010101u; });
}

// The alpha half of a DOT3_RGBA stage: the RGB half has written the alpha already.
void alphaUnchanged(uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*) {}

// ---- Operand mappings ---------------------------------------------------------------------------

void colourComplement(uint32_t* dst, const uint32_t* src) {
  forPassPixels([&](int32_t i) { dst[i] = src[i] ^ kRgbMask; });
}

void alphaSpread(uint32_t* dst, const uint32_t* src) {
  forPassPixels([&](int32_t i) { dst[i] = (src[i] >> 24) * 0x01010101u; });
}

void alphaComplementSpread(uint32_t* dst, const uint32_t* src) {
  forPassPixels([&](int32_t i) { dst[i] = (255u - (src[i] >> 24)) * 0x01010101u; });
}

void alphaComplement(uint32_t* dst, const uint32_t* src) {
  forPassPixels([&](int32_t i) { dst[i] = src[i] ^ kAlphaMask; });
}

// ---- Codes to routines --------------------------------------------------------------------------

struct Function {
  SglCombineFn rgb;
  SglCombineFn alpha;  // null for the RGB-only DOT3 functions
  int operands;
};

// By combine code (1 MODULATE ... 8 DOT3_RGBA), as glTexEnvx stores them.
constexpr Function kFunctions[] = {
    {nullptr, nullptr, 0},
    {combineRgb<Modulate>, combineAlpha<Modulate>, 2},
    {combineRgb<Add>, combineAlpha<Add>, 2},
    {combineRgb<AddSigned>, combineAlpha<AddSigned>, 2},
    {combineRgb<Interpolate>, combineAlpha<Interpolate>, 3},
    {combineRgb<Replace>, combineAlpha<Replace>, 1},
    {combineRgb<Subtract>, combineAlpha<Subtract>, 2},
    {dot3Rgb, nullptr, 2},
    {dot3Rgba, nullptr, 2},
};
constexpr uint32_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
constexpr uint32_t kCodeModulate = 1;
constexpr uint32_t kCodeDot3Rgba = 8;

// Codes come only from glTexEnvx, which validates them; anything else reads as MODULATE.
const Function& rgbFunction(uint32_t code) {
  return kFunctions[code > 0 && code < kFunctionCount ? code : kCodeModulate];
}
const Function& alphaFunction(uint32_t code) {
  return kFunctions[code > 0 && code < kFunctionCount && kFunctions[code].alpha != nullptr
                        ? code : kCodeModulate];
}

// RGB operand codes: 0 SRC_ALPHA, 1 ONE_MINUS_SRC_ALPHA, 2 SRC_COLOR, 3 ONE_MINUS_SRC_COLOR.
SglOperandFn rgbMapping(uint32_t code) {
  switch (code) {
    case 0: return alphaSpread;
    case 1: return alphaComplementSpread;
    case 3: return colourComplement;
    default: return nullptr;
  }
}
SglOperandFn alphaMapping(uint32_t code) { return code == 1 ? alphaComplement : nullptr; }

// Environment mode codes.
enum EnvMode : uint32_t { kEnvModulate, kEnvDecal, kEnvReplace, kEnvBlend, kEnvAdd, kEnvCombine };

// The span buffers a stage can read.
struct Buffers {
  const uint32_t* texture;
  const uint32_t* constant;
  const uint32_t* primary;
  const uint32_t* previous;

  // Source codes: 1 TEXTURE (any GL_TEXTUREn: this unit's texels), 2 CONSTANT, 3 PRIMARY_COLOR,
  // 4 PREVIOUS.
  const uint32_t* source(uint32_t code) const {
    switch (code) {
      case 1: return texture;
      case 2: return constant;
      case 3: return primary;
      default: return previous;
    }
  }
};

void setRgb(SglCombinerStage& st, const Function& f, const uint32_t* a, const uint32_t* b = nullptr,
            const uint32_t* c = nullptr) {
  st.rgbCombine = f.rgb;
  st.rgbSource[0] = a;
  st.rgbSource[1] = b;
  st.rgbSource[2] = c;
  st.rgbOperand[0] = st.rgbOperand[1] = st.rgbOperand[2] = nullptr;
}

void setAlpha(SglCombinerStage& st, const Function& f, const uint32_t* a,
              const uint32_t* b = nullptr) {
  st.alphaCombine = f.alpha;
  st.alphaSource[0] = a;
  st.alphaSource[1] = b;
}

// Texel types whose texels carry alpha: GL_DECAL blends by it.
bool texelsHaveAlpha(const SglTextureLevel* level) {
  switch (level->texelType) {
    case kSglTexel565A8:
    case kSglTexel18A8:
    case GL_PALETTE8_RGBA8_OES:
    case kSglPalette8Rgba8InPlace:
      return true;
    default:
      return false;
  }
}

// A fixed-function mode as a stage (T the unit's texels, K its environment colour).
void buildFixedFunction(SglCombinerStage& st, uint32_t mode, const SglTextureLevel* level,
                        const Buffers& in) {
  const Function& modulate = kFunctions[1];
  const Function& add = kFunctions[2];
  const Function& interpolate = kFunctions[4];
  const Function& replace = kFunctions[5];
  const uint32_t* previous = in.previous;
  const uint32_t* texture = in.texture;
  switch (mode) {
    case kEnvDecal:
      if (texelsHaveAlpha(level)) {
        // previous × (1 - At) + T × At
        setRgb(st, interpolate, previous, texture, texture);
        st.rgbOperand[2] = alphaComplementSpread;
      } else {
        setRgb(st, replace, texture);
      }
      setAlpha(st, replace, previous);
      break;
    case kEnvReplace:
      setRgb(st, replace, texture);
      setAlpha(st, replace, texture);
      break;
    case kEnvBlend:
      // K × T + previous × (1 - T)
      setRgb(st, interpolate, in.constant, previous, texture);
      setAlpha(st, modulate, previous, texture);
      break;
    case kEnvAdd:
      setRgb(st, add, previous, texture);
      setAlpha(st, modulate, previous, texture);
      break;
    default:  // GL_MODULATE
      setRgb(st, modulate, previous, texture);
      setAlpha(st, modulate, previous, texture);
      break;
  }
  // An alpha texture has no colour: RGB passes the previous colour through.
  if (level->internalFormat == GL_ALPHA) {
    setRgb(st, replace, previous);
    return;
  }
  switch (mode) {
    case kEnvModulate: st.fixed = kSglStageModulate; break;
    case kEnvReplace: st.fixed = kSglStageReplace; break;
    case kEnvAdd: st.fixed = kSglStageAdd; break;
    default: break;
  }
}

void buildCombine(SglCombinerStage& st, const uint32_t* words, const Buffers& in) {
  const uint32_t rgbCode = words[kSglCombineRgb];
  const Function& rgb = rgbFunction(rgbCode);
  st.rgbCombine = rgb.rgb;
  for (int k = 0; k < rgb.operands; ++k) {
    st.rgbSource[k] = in.source(words[kSglSrc0Rgb + 2 * k]);
    st.rgbOperand[k] = rgbMapping(words[kSglOperand0Rgb + 2 * k]);
  }
  if (rgbCode == kCodeDot3Rgba) {
    st.alphaCombine = alphaUnchanged;
  } else {
    const Function& alpha = alphaFunction(words[kSglCombineAlpha]);
    st.alphaCombine = alpha.alpha;
    for (int k = 0; k < alpha.operands; ++k) {
      st.alphaSource[k] = in.source(words[kSglSrc0Alpha + 2 * k]);
      st.alphaOperand[k] = alphaMapping(words[kSglOperand0Alpha + 2 * k]);
    }
  }
  st.rgbScale = static_cast<int32_t>(words[kSglRgbScale]);
  st.alphaScale = static_cast<int32_t>(words[kSglAlphaScale]);
}

bool reads(const SglCombinerStage& st, const uint32_t* buffer) {
  for (int k = 0; k < 3; ++k) {
    if (st.rgbSource[k] == buffer || st.alphaSource[k] == buffer) return true;
  }
  return false;
}

using sgl_span::ChannelLanes;
using sgl_span::centredProduct;
using sgl_span::Lanes;
using sgl_span::load4;
using sgl_span::store4;
using sgl_span::truncatedProduct;

// Add::rgb on lanes: the sum, at most 255 (Modulate's are sgl_span's centred and truncated
// products).
inline Lanes saturatedSum(Lanes x, Lanes y) {
  const Lanes sum = x + y;
  return sum > 255u ? Lanes{255u, 255u, 255u, 255u} : sum;
}

template <SglFixedStage K>
inline ChannelLanes fixedStageLanes(const ChannelLanes& p, const ChannelLanes& t) {
  if constexpr (K == kSglStageReplace) {
    return t;
  } else if constexpr (K == kSglStageModulate) {
    return {truncatedProduct(p.a, t.a), centredProduct(p.r, t.r), truncatedProduct(p.g, t.g),
            centredProduct(p.b, t.b)};
  } else {
    return {truncatedProduct(p.a, t.a), saturatedSum(p.r, t.r), saturatedSum(p.g, t.g), saturatedSum(p.b, t.b)};
  }
}

// Texel entries as channels: ARGB8888, or opaque RGB565 words kept as the texture stores them.
template <bool Raw565>
inline ChannelLanes texelLanes(Lanes v) {
  if constexpr (Raw565) {
    return ChannelLanes::of565(v);
  } else {
    return ChannelLanes::of(v);
  }
}

template <SglFixedStage K0, SglFixedStage K1, bool Raw565>
void fixedPair(const SglEdge* edge, const int32_t* xOffset, const uint32_t* t0, const uint32_t* t1,
               uint32_t* out) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::Colour colour;
  if constexpr (K0 != kSglStageReplace) colour.init(edge, xOffset);
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        int32_t i = pos;
        if constexpr (K0 != kSglStageReplace) {
          // The Gouraud colour of four pixels: the current value plus 0 to 3 steps (wrapping as the
          // scalar steps wrap), moved on by four steps per group.
          const Lanes lane{0, 1, 2, 3};
          const auto step = [](int32_t d) { return static_cast<uint32_t>(d); };
          Lanes r = static_cast<uint32_t>(colour.r) + lane * step(colour.dr);
          Lanes g = static_cast<uint32_t>(colour.g) + lane * step(colour.dg);
          Lanes b = static_cast<uint32_t>(colour.b) + lane * step(colour.db);
          Lanes a = static_cast<uint32_t>(colour.a) + lane * step(colour.da);
          const uint32_t r4 = 4 * step(colour.dr), g4 = 4 * step(colour.dg);
          const uint32_t b4 = 4 * step(colour.db), a4 = 4 * step(colour.da);
          for (; i + 4 <= pos + n; i += 4) {
            const ChannelLanes primary{(a >> 12) & 255u, (r >> 12) & 255u, (g >> 12) & 255u, (b >> 12) & 255u};
            store4(out + i,
                   fixedStageLanes<K1>(fixedStageLanes<K0>(primary, texelLanes<Raw565>(load4(t0 + i))),
                                       texelLanes<Raw565>(load4(t1 + i)))
                       .packed());
            r += r4;
            g += g4;
            b += b4;
            a += a4;
          }
          colour.r = static_cast<int32_t>(r[0]);
          colour.g = static_cast<int32_t>(g[0]);
          colour.b = static_cast<int32_t>(b[0]);
          colour.a = static_cast<int32_t>(a[0]);
        } else {
          const ChannelLanes none{};
          for (; i + 4 <= pos + n; i += 4) {
            store4(out + i,
                   fixedStageLanes<K1>(fixedStageLanes<K0>(none, texelLanes<Raw565>(load4(t0 + i))),
                                       texelLanes<Raw565>(load4(t1 + i)))
                       .packed());
          }
        }
        // The last entries one at a time, in lane 0.
        for (; i < pos + n; ++i) {
          ChannelLanes primary{};
          if constexpr (K0 != kSglStageReplace) {
            primary = {Lanes{colour.a8()}, Lanes{colour.r8()}, Lanes{colour.g8()}, Lanes{colour.b8()}};
            colour.step();
          }
          out[i] = fixedStageLanes<K1>(fixedStageLanes<K0>(primary, texelLanes<Raw565>(Lanes{t0[i]})),
                                        texelLanes<Raw565>(Lanes{t1[i]}))
                       .packed()[0];
        }
      },
      [&](int32_t, int32_t m) {
        if constexpr (K0 != kSglStageReplace) colour.skip(m);
      });
}

template <SglFixedStage K0, bool Raw565>
void fixedPairFirst(SglFixedStage stage1, const SglEdge* edge, const int32_t* xOffset, const uint32_t* t0,
                    const uint32_t* t1, uint32_t* out) {
  switch (stage1) {
    case kSglStageModulate: return fixedPair<K0, kSglStageModulate, Raw565>(edge, xOffset, t0, t1, out);
    case kSglStageReplace: return fixedPair<K0, kSglStageReplace, Raw565>(edge, xOffset, t0, t1, out);
    default: return fixedPair<K0, kSglStageAdd, Raw565>(edge, xOffset, t0, t1, out);
  }
}

template <bool Raw565>
void combineFixedPair(const SglEdge* edge, const int32_t* xOffset, SglFixedStage stage0,
                      SglFixedStage stage1, const uint32_t* t0, const uint32_t* t1, uint32_t* out) {
  switch (stage0) {
    case kSglStageModulate:
      return fixedPairFirst<kSglStageModulate, Raw565>(stage1, edge, xOffset, t0, t1, out);
    case kSglStageReplace:
      return fixedPairFirst<kSglStageReplace, Raw565>(stage1, edge, xOffset, t0, t1, out);
    default:
      return fixedPairFirst<kSglStageAdd, Raw565>(stage1, edge, xOffset, t0, t1, out);
  }
}

}  // namespace

void sgl_combineFixedPair(const SglEdge* edge, const int32_t* xOffset, SglFixedStage stage0,
                          SglFixedStage stage1, const uint32_t* t0, const uint32_t* t1, uint32_t* out,
                          bool raw565) {
  if (raw565) {
    combineFixedPair<true>(edge, xOffset, stage0, stage1, t0, t1, out);
  } else {
    combineFixedPair<false>(edge, xOffset, stage0, stage1, t0, t1, out);
  }
}

void sgl_buildCombinerStages(SglCombinerStage* stages, const SglTextureLevel* const* levels) {
  const SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_spanScratch();
  const uint32_t units = ctx->textureUnitCount < 2 ? 1 : 2;
  bool primaryGiven = false;
  for (uint32_t u = 0; u < units; ++u) {
    SglCombinerStage& st = stages[u];
    st = SglCombinerStage{};
    st.output = (u & 1) == 0 ? w->colorSpan : w->stageSpan1;
    st.rgbScale = st.alphaScale = 0x10000;
    const Buffers in{w->texelSpan, w->constSpan, w->primarySpan,
                     u == 0 ? w->primarySpan : stages[u - 1].output};
    const SglTextureLevel* level = levels[u];
    if (level == nullptr) {
      // A unit without a texture passes the previous colour through, whatever its mode.
      setRgb(st, kFunctions[5], in.previous);
      setAlpha(st, kFunctions[5], in.previous);
    } else if (ctx->texEnvMode[u] == kEnvCombine) {
      buildCombine(st, ctx->combiner[u], in);
    } else {
      buildFixedFunction(st, ctx->texEnvMode[u], level, in);
    }
    // The buffers the driver fills before the stage runs; the primary colour at most once per
    // span (unit 0's PREVIOUS is the primary colour too).
    if (reads(st, w->texelSpan)) st.texelBuffer = w->texelSpan;
    if (reads(st, w->constSpan)) st.constBuffer = w->constSpan;
    if (!primaryGiven && reads(st, w->primarySpan)) {
      st.primaryBuffer = w->primarySpan;
      primaryGiven = true;
    }
  }
}
