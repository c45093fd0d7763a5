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
// products). Above 255 the all-ones mask turns the low byte to 255.
inline Lanes saturatedSum(Lanes x, Lanes y) {
  const Lanes sum = x + y;
  return (sum | sgl_span::above(sum, 255)) & 255u;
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

// Four texels of an RGB565 level that repeats on both axes, at the lanes' coordinates: the words
// as the level stores them, addressed as the sampler addresses one texel. A value of its own (not
// a reference into the caller) so that the pixel stores, which may alias anything, leave it in
// registers.
struct Gather565 {
  const uint8_t* texels;
  Lanes maskS, maskT;
  int shiftT;
  template <class Smp>
  explicit Gather565(const Smp& smp)
      : texels(smp.texels), maskS(Lanes{} + smp.maskS), maskT(Lanes{} + smp.maskT), shiftT(smp.shiftT) {}
  Lanes operator()(Lanes s, Lanes t) const {
    const Lanes at = ((s & maskS) >> 15) + ((t & maskT) >> shiftT);
    using sgl_span::load16;
    return Lanes{load16(texels + at[0]), load16(texels + at[1]), load16(texels + at[2]), load16(texels + at[3])};
  }
};

// fixedPair with the texels fetched in the same walk, four pixels a group: each unit's
// coordinates and the Gouraud colour are lanes of four consecutive pixels, so no texel is stored
// between the fetch and the combine. put(i, count, result) takes groups of 1 to 4 pixels from
// span position i (a shorter group's other lanes hold the next pixels' values, never written).
template <SglFixedStage K0, SglFixedStage K1, class Pair, class Smp, class Put>
void fetchedPair(Pair& coords, const Smp& smp0, const Smp& smp1, const SglEdge* edge, const int32_t* xOffset,
                 Put&& put) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::Colour colour;
  if constexpr (K0 != kSglStageReplace) colour.init(edge, xOffset);
  const Gather565 gather0(smp0), gather1(smp1);
  const Lanes lane{0, 1, 2, 3};
  const auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        coords.beginRun(n);
        for (int32_t done = 0; done < n;) {
          const int32_t k = coords.piece(n - done);
          auto& c0 = coords.unit[0];
          auto& c1 = coords.unit[1];
          // Coordinates (and colour) of four pixels, stepped by four steps per group, wrapping as
          // the one-pixel steps wrap.
          Lanes s0 = u32(c0.s) + lane * u32(c0.ds), t0 = u32(c0.t) + lane * u32(c0.dt);
          Lanes s1 = u32(c1.s) + lane * u32(c1.ds), t1 = u32(c1.t) + lane * u32(c1.dt);
          const uint32_t s04 = 4 * u32(c0.ds), t04 = 4 * u32(c0.dt), s14 = 4 * u32(c1.ds), t14 = 4 * u32(c1.dt);
          Lanes r{}, g{}, b{}, a{};
          uint32_t r4 = 0, g4 = 0, b4 = 0, a4 = 0;
          if constexpr (K0 != kSglStageReplace) {
            r = u32(colour.r) + lane * u32(colour.dr);
            g = u32(colour.g) + lane * u32(colour.dg);
            b = u32(colour.b) + lane * u32(colour.db);
            a = u32(colour.a) + lane * u32(colour.da);
            r4 = 4 * u32(colour.dr), g4 = 4 * u32(colour.dg), b4 = 4 * u32(colour.db), a4 = 4 * u32(colour.da);
          }
          const int32_t first = pos + done;
          for (int32_t j = 0; j < k; j += 4) {
            ChannelLanes primary{};
            if constexpr (K0 != kSglStageReplace) {
              primary = {(a >> 12) & 255u, (r >> 12) & 255u, (g >> 12) & 255u, (b >> 12) & 255u};
            }
            const ChannelLanes texel0 = ChannelLanes::of565(gather0(s0, t0));
            const ChannelLanes texel1 = ChannelLanes::of565(gather1(s1, t1));
            put(first + j, k - j < 4 ? k - j : 4, fixedStageLanes<K1>(fixedStageLanes<K0>(primary, texel0), texel1));
            s0 += s04, t0 += t04, s1 += s14, t1 += t14;
            if constexpr (K0 != kSglStageReplace) r += r4, g += g4, b += b4, a += a4;
          }
          c0.s = sgl_span::stepBy(c0.s, k, c0.ds), c0.t = sgl_span::stepBy(c0.t, k, c0.dt);
          c1.s = sgl_span::stepBy(c1.s, k, c1.ds), c1.t = sgl_span::stepBy(c1.t, k, c1.dt);
          if constexpr (K0 != kSglStageReplace) colour.skip(k);
          done += k;
          coords.endPiece(k);
        }
      },
      [&](int32_t, int32_t m) {
        coords.skip(m);
        if constexpr (K0 != kSglStageReplace) colour.skip(m);
      });
}

// The RGB565 pixel of a result, as the span writer converts an ARGB8888 entry: the top 5, 6 and 5
// bits of red, green and blue.
inline Lanes rgb565Of(const ChannelLanes& c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; }

template <SglFixedStage K0, SglFixedStage K1, class Pair, class Smp>
void fetchedPairTo(Pair& coords, const Smp& smp0, const Smp& smp1, const SglEdge* edge, const int32_t* xOffset,
                   uint32_t* out, uint16_t* surface) {
  if (surface != nullptr) {
    using Pixels = uint16_t __attribute__((vector_size(8)));
    fetchedPair<K0, K1>(coords, smp0, smp1, edge, xOffset, [&](int32_t i, int32_t count, const ChannelLanes& c) {
      const Lanes v = rgb565Of(c);
      if (count == 4) {
        const Pixels p = __builtin_convertvector(v, Pixels);
        std::memcpy(surface + i, &p, sizeof p);
      } else {
        for (int32_t l = 0; l < count; ++l) surface[i + l] = static_cast<uint16_t>(v[l]);
      }
    });
  } else {
    fetchedPair<K0, K1>(coords, smp0, smp1, edge, xOffset, [&](int32_t i, int32_t count, const ChannelLanes& c) {
      const Lanes v = c.packed();
      if (count == 4) {
        store4(out + i, v);
      } else {
        for (int32_t l = 0; l < count; ++l) out[i + l] = v[l];
      }
    });
  }
}

template <SglFixedStage K0, class Pair, class Smp>
void fetchedPairFirst(SglFixedStage stage1, Pair& coords, const Smp& smp0, const Smp& smp1, const SglEdge* edge,
                      const int32_t* xOffset, uint32_t* out, uint16_t* surface) {
  switch (stage1) {
    case kSglStageModulate:
      return fetchedPairTo<K0, kSglStageModulate>(coords, smp0, smp1, edge, xOffset, out, surface);
    case kSglStageReplace:
      return fetchedPairTo<K0, kSglStageReplace>(coords, smp0, smp1, edge, xOffset, out, surface);
    default: return fetchedPairTo<K0, kSglStageAdd>(coords, smp0, smp1, edge, xOffset, out, surface);
  }
}

template <class Pair>
void fetchedPairOf(const SglEdge* edge, const int32_t* xOffset, SglFixedStage stage0, SglFixedStage stage1,
                   const SglTextureLevel* const* levels, uint32_t* out, uint16_t* surface) {
  Pair coords;
  coords.init(edge, xOffset, levels);
  using Smp = sgl_span::Sampler<sgl_span::TexelKind::k565, true>;
  const Smp smp0(levels[0], 1, 1), smp1(levels[1], 1, 1);
  switch (stage0) {
    case kSglStageModulate:
      return fetchedPairFirst<kSglStageModulate>(stage1, coords, smp0, smp1, edge, xOffset, out, surface);
    case kSglStageReplace:
      return fetchedPairFirst<kSglStageReplace>(stage1, coords, smp0, smp1, edge, xOffset, out, surface);
    default: return fetchedPairFirst<kSglStageAdd>(stage1, coords, smp0, smp1, edge, xOffset, out, surface);
  }
}

}  // namespace

bool sgl_combineFetchedPair565(const SglEdge* edge, const int32_t* xOffset, bool perspective, SglFixedStage stage0,
                               SglFixedStage stage1, const SglTextureLevel* const* levels, uint32_t* out,
                               uint16_t* surface) {
  const SglContext* ctx = sgl_currentContext();
  for (int u = 0; u < 2; ++u) {
    if (sgl_span::texelKindOf(levels[u]) != sgl_span::TexelKind::k565) return false;
    if (ctx->wrapMode[u][0] != 1 || ctx->wrapMode[u][1] != 1) return false;
  }
  if (sgl_spanScratch()->runCount == 0) return true;
  if (perspective) {
    fetchedPairOf<sgl_span::PerspPair>(edge, xOffset, stage0, stage1, levels, out, surface);
  } else {
    fetchedPairOf<sgl_span::AffinePair>(edge, xOffset, stage0, stage1, levels, out, surface);
  }
  return true;
}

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
