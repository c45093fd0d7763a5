// Fragment operations and surface writers: alpha test, fog on 32-bit spans, blending in RGB565
// (per-factor terms and four fast kernels) and in 9-bit precision, logic op, colour mask, and the
// writers of the four surface formats.
#include <cstring>

#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

namespace {

using sgl_span::walkRuns;

// ---- RGB565 fields -----------------------------------------------------------------------------

inline int32_t red5(uint32_t c) { return static_cast<int32_t>((c >> 11) & 31u); }
inline int32_t green6(uint32_t c) { return static_cast<int32_t>((c >> 5) & 63u); }
inline int32_t blue5(uint32_t c) { return static_cast<int32_t>(c & 31u); }
inline uint32_t pack565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(r) << 11 | static_cast<uint32_t>(g) << 5 | static_cast<uint32_t>(b);
}
inline int32_t clampTo(int32_t v, int32_t hi) { return v > hi ? hi : v; }

// Colour × colour, centred: (2a + 1)(2b + 1) >> 7 for red and blue, >> 8 for green.
uint32_t centredProduct(uint32_t a, uint32_t b) {
  return pack565(((2 * red5(a) + 1) * (2 * red5(b) + 1)) >> 7,
                 ((2 * green6(a) + 1) * (2 * green6(b) + 1)) >> 8,
                 ((2 * blue5(a) + 1) * (2 * blue5(b) + 1)) >> 7);
}

// Colour × (1 - other colour), truncated.
uint32_t complementProduct(uint32_t a, uint32_t b) {
  return pack565((red5(a) * (31 - red5(b))) >> 5, (green6(a) * (63 - green6(b))) >> 6,
                 (blue5(a) * (31 - blue5(b))) >> 5);
}

// Colour × 8-bit alpha: red and blue by the top five alpha bits in one product of the 0xF81F
// fields, green by the top six.
uint32_t alphaProduct(uint32_t c, uint32_t alpha) {
  const uint32_t rb = (((c & 0xF81Fu) * (alpha >> 3)) >> 5) & 0xF81Fu;
  const uint32_t g = (((c & 0x07E0u) * (alpha >> 2)) >> 6) & 0x07E0u;
  return rb | g;
}

uint32_t saturatingSum565(uint32_t a, uint32_t b) {
  return pack565(clampTo(red5(a) + red5(b), 31), clampTo(green6(a) + green6(b), 63),
                 clampTo(blue5(a) + blue5(b), 31));
}

// The source term by the source factor (dst alpha counts as 1.0: the surface has none).
uint32_t sourceTerm(uint32_t factor, uint32_t src, uint32_t alpha, uint32_t dst) {
  switch (factor) {
    case GL_ZERO:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_SRC_ALPHA_SATURATE: return 0;
    case GL_SRC_ALPHA: return alphaProduct(src, alpha);
    case GL_ONE_MINUS_SRC_ALPHA: return alphaProduct(src, 255 - alpha);
    case GL_DST_COLOR: return centredProduct(src, dst);
    case GL_ONE_MINUS_DST_COLOR: return complementProduct(src, dst);
    default: return src;  // GL_ONE, GL_DST_ALPHA
  }
}

uint32_t destinationTerm(uint32_t factor, uint32_t dst, uint32_t alpha, uint32_t src) {
  switch (factor) {
    case GL_ZERO:
    case GL_ONE_MINUS_DST_ALPHA: return 0;
    case GL_SRC_COLOR: return centredProduct(dst, src);
    case GL_ONE_MINUS_SRC_COLOR: return complementProduct(dst, src);
    case GL_SRC_ALPHA: return alphaProduct(dst, alpha);
    case GL_ONE_MINUS_SRC_ALPHA: return alphaProduct(dst, 255 - alpha);
    default: return dst;  // GL_ONE, GL_DST_ALPHA
  }
}

// One pass over the pass pixels of a row with a per-channel kernel of the source entry and the
// destination pixel.
template <class Kernel>
inline void blendRow(const uint32_t* entries, void* rowPtr, Kernel&& kernel) {
  SglSpanScratch* w = sgl_spanScratch();
  auto* row = static_cast<uint16_t*>(rowPtr);
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          row[i] = static_cast<uint16_t>(kernel(entries[i], row[i]));
        }
      },
      [](int32_t, int32_t) {});
}

// ---- Surface formats ---------------------------------------------------------------------------

template <uint32_t Format>
inline uint32_t readPixel(const uint8_t* p) {
  if constexpr (Format == kSglSurface565) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return 0xFF000000u | (v & 0xF800u) << 8 | (v & 0x07E0u) << 5 | (v & 0x1Fu) << 3;
  } else if constexpr (Format == kSglSurface565A8) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v & 0xFF0000u) << 8 | (v & 0xF800u) << 8 | (v & 0x07E0u) << 5 | (v & 0x1Fu) << 3;
  } else if constexpr (Format == kSglSurfaceRGB888) {
    return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

// Red, green and blue keep their top 5, 6 and 5 bits; alpha its 8 bits where the format has it.
template <uint32_t Format>
inline void writePixel(uint8_t* p, uint32_t c) {
  const uint32_t c565 = ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x1Fu);
  if constexpr (Format == kSglSurface565) {
    const auto v = static_cast<uint16_t>(c565);
    std::memcpy(p, &v, 2);
  } else if constexpr (Format == kSglSurface565A8) {
    const uint32_t v = c565 | ((c >> 8) & 0xFF0000u);
    std::memcpy(p, &v, 4);
  } else if constexpr (Format == kSglSurfaceRGB888) {
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c >> 16);
  } else {
    std::memcpy(p, &c, 4);
  }
}

template <uint32_t Format>
void writeSpan(const SglContext* ctx, const uint32_t* colors, int32_t pixel) {
  constexpr int32_t kBytes = Format == kSglSurface565 ? 2 : Format == kSglSurfaceRGB888 ? 3 : 4;
  const uint32_t mask = ctx->colorMask;
  const uint32_t m = ((mask & 8u) ? 0xFF000000u : 0u) | ((mask & 1u) ? 0x00FF0000u : 0u) |
                     ((mask & 2u) ? 0x0000FF00u : 0u) | ((mask & 4u) ? 0x000000FFu : 0u);
  const uint32_t keep = ~m;
  const bool blend = ctx->rasterBlend != 0;
  const bool logic = ctx->colorLogicOpEnabled != 0;
  const bool readDst = keep != 0 || blend || logic;
  uint8_t* base = static_cast<uint8_t*>(ctx->surface.colorBuffer) +
                  static_cast<int64_t>(pixel) * kBytes;
  SglSpanScratch* w = sgl_spanScratch();
  if (!readDst) {
    // Every channel written and nothing read back: a plain conversion loop.
    walkRuns(
        w->runs, w->runCount,
        [&](int32_t pos, int32_t n) {
          for (int32_t i = pos; i < pos + n; ++i) writePixel<Format>(base + i * kBytes, colors[i]);
        },
        [](int32_t, int32_t) {});
    return;
  }
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          uint8_t* p = base + i * kBytes;
          const uint32_t dst = readDst ? readPixel<Format>(p) : 0u;
          uint32_t value = colors[i];
          if (blend) value = sgl_blendPixel9(value, dst);
          if (logic) value = sgl_logicOp32(value, dst);
          writePixel<Format>(p, (dst & keep) | (value & m));
        }
      },
      [](int32_t, int32_t) {});
}

// The sixteen logic-op codes 0x1500 (CLEAR) to 0x150F (SET), bitwise on source and destination.
uint32_t applyLogicOp(uint32_t op, uint32_t s, uint32_t d) {
  switch (op - 0x1500u) {
    case 0x0: return 0;            // CLEAR
    case 0x1: return s & d;        // AND
    case 0x2: return s & ~d;       // AND_REVERSE
    case 0x4: return ~s & d;       // AND_INVERTED
    case 0x5: return d;            // NOOP
    case 0x6: return s ^ d;        // XOR
    case 0x7: return s | d;        // OR
    case 0x8: return ~(s | d);     // NOR
    case 0x9: return ~(s ^ d);     // EQUIV
    case 0xA: return ~d;           // INVERT
    case 0xB: return s | ~d;       // OR_REVERSE
    case 0xC: return ~s;           // COPY_INVERTED
    case 0xD: return ~s | d;       // OR_INVERTED
    case 0xE: return ~(s & d);     // NAND
    case 0xF: return 0xFFFFFFFFu;  // SET
    default: return s;             // COPY
  }
}

}  // namespace

// ---- Alpha test --------------------------------------------------------------------------------

namespace {

// The alpha function applied to a fragment's alpha and the reference, both on one scale.
template <typename T>
int alphaPasses(uint32_t func, T alpha, T ref) {
  switch (func) {
    case GL_NEVER: return 0;
    case GL_LESS: return alpha < ref;
    case GL_EQUAL: return alpha == ref;
    case GL_LEQUAL: return alpha <= ref;
    case GL_GREATER: return alpha > ref;
    case GL_NOTEQUAL: return alpha != ref;
    case GL_GEQUAL: return alpha >= ref;
    default: return 1;
  }
}

}  // namespace

int sgl_alphaTest8(uint32_t alpha) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || !ctx->alphaTestEnabled) return 1;
  const uint32_t ref = ctx->alphaRef > 0xFF00 ? 255u : static_cast<uint32_t>(ctx->alphaRef) >> 8;
  return alphaPasses<uint32_t>(ctx->alphaFunc, alpha, ref);
}

int sgl_alphaTestFixed(int32_t alpha) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || !ctx->alphaTestEnabled) return 1;
  return alphaPasses<int32_t>(ctx->alphaFunc, alpha, ctx->alphaRef);
}

int32_t sgl_alphaTestRuns(const uint32_t* colors, int32_t savedCount) {
  return sgl_span::filterRuns(
      savedCount, [&](int32_t pos) { return sgl_alphaTest8(colors[pos] >> 24) != 0; },
      [](int32_t) {});
}

// ---- Fog ---------------------------------------------------------------------------------------

void sgl_fogSpan32(const SglEdge* edge, uint32_t* colors, const int32_t* xOffset) {
  SglSpanScratch* w = sgl_spanScratch();
  const SglContext* ctx = sgl_currentContext();
  const int32_t dF = w->grad.dfdx >> 4;
  int32_t f = edge->fog >> 4;
  const int32_t whole = *xOffset >> 16;
  if (whole > 0) f = sgl_span::stepBy(f, whole, dF);
  const uint32_t fogColor = ctx->fogColorPacked;
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          const int32_t weight = f >> 12;
          uint32_t c = colors[i];
          uint32_t out = c & 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8) {
            const int32_t ch = static_cast<int32_t>((c >> shift) & 255u);
            const int32_t fc = static_cast<int32_t>((fogColor >> shift) & 255u);
            out |= (static_cast<uint32_t>(ch + (((fc - ch) * weight) >> 8)) & 255u) << shift;
          }
          colors[i] = out;
          f = sgl_wrapAdd(f, dF);
        }
      },
      [&](int32_t, int32_t m) { f = sgl_span::stepBy(f, m, dF); });
}

// ---- Blending ----------------------------------------------------------------------------------

void sgl_blendFactor9(const int32_t* s, const int32_t* d, uint32_t factor, int32_t* out) {
  for (int c = 0; c < 4; ++c) {
    const bool alpha = c == 3;
    int32_t f;
    switch (factor) {
      case GL_ZERO: f = 0; break;
      case GL_ONE: f = 511; break;
      case GL_SRC_COLOR: f = s[c]; break;
      case GL_ONE_MINUS_SRC_COLOR: f = 511 - s[c]; break;
      case GL_SRC_ALPHA: f = s[3]; break;
      case GL_ONE_MINUS_SRC_ALPHA: f = 511 - s[3]; break;
      case GL_DST_ALPHA: f = d[3]; break;
      case GL_ONE_MINUS_DST_ALPHA: f = 511 - d[3]; break;
      case GL_DST_COLOR: f = d[c]; break;
      case GL_ONE_MINUS_DST_COLOR: f = 511 - d[c]; break;
      case GL_SRC_ALPHA_SATURATE: {
        const int32_t room = 511 - d[3];
        f = alpha ? 511 : (s[3] < room ? s[3] : room);
        break;
      }
      default: f = 0; break;
    }
    out[c] = f;
  }
}

uint32_t sgl_blendPixel9(uint32_t src, uint32_t dst) {
  const SglContext* ctx = sgl_currentContext();
  int32_t s[4], d[4];
  // Channel order r, g, b, a; each 8-bit c becomes 2c + 1.
  constexpr int kShift[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; ++c) {
    s[c] = 2 * static_cast<int32_t>((src >> kShift[c]) & 255u) + 1;
    d[c] = 2 * static_cast<int32_t>((dst >> kShift[c]) & 255u) + 1;
  }
  int32_t sf[4], df[4];
  sgl_blendFactor9(s, d, ctx->blendSrc, sf);
  sgl_blendFactor9(s, d, ctx->blendDst, df);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int32_t v = clampTo((sf[c] * s[c] + df[c] * d[c]) >> 10, 255);
    out |= static_cast<uint32_t>(v) << kShift[c];
  }
  return out;
}

uint32_t sgl_logicOp32(uint32_t src, uint32_t dst) {
  const SglContext* ctx = sgl_currentContext();
  return applyLogicOp(ctx->logicOp, src, dst);
}

uint16_t sgl_logicOp565(uint16_t src, uint16_t dst) {
  const SglContext* ctx = sgl_currentContext();
  return static_cast<uint16_t>(applyLogicOp(ctx->logicOp, src, dst));
}

void sgl_fastBlendCopy(const uint32_t* entries, void* row) {
  blendRow(entries, row, [](uint32_t s, uint32_t) { return s & 0xFFFFu; });
}

void sgl_fastBlendAdd(const uint32_t* entries, void* row) {
  blendRow(entries, row, [](uint32_t s, uint32_t d) { return saturatingSum565(s, d); });
}

void sgl_fastBlendModulate2x(const uint32_t* entries, void* row) {
  // The centred products of the general blender, doubled: a plain product over 32 (or 64) would
  // darken every result, so that white over mid-grey never reached full intensity.
  blendRow(entries, row, [](uint32_t s, uint32_t d) {
    return pack565(clampTo(2 * (((2 * red5(s) + 1) * (2 * red5(d) + 1)) >> 7), 31),
                   clampTo(2 * (((2 * green6(s) + 1) * (2 * green6(d) + 1)) >> 8), 63),
                   clampTo(2 * (((2 * blue5(s) + 1) * (2 * blue5(d) + 1)) >> 7), 31));
  });
}

// d + ((2(s - d) + 1) × A) >> 9 per channel: A / 256 of the way from d to s, floored.
void sgl_fastBlendAlpha(const uint32_t* entries, void* row) {
  blendRow(entries, row, [](uint32_t s, uint32_t d) {
    const auto a = static_cast<int32_t>((s >> 16) & 255u);
    auto mix = [a](int32_t sc, int32_t dc) { return dc + (((2 * (sc - dc) + 1) * a) >> 9); };
    return pack565(mix(red5(s), red5(d)), mix(green6(s), green6(d)), mix(blue5(s), blue5(d)));
  });
}

SglFastBlendKernel sgl_selectFastBlend(const SglContext* ctx) {
  if ((ctx->colorMask & 7u) != 7u || ctx->colorLogicOpEnabled || !ctx->rasterBlend) return nullptr;
  const uint32_t src = ctx->rasterBlendSrc;
  const uint32_t dst = ctx->rasterBlendDst;
  if (src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA) return sgl_fastBlendAlpha;
  if (src == GL_ONE && dst == GL_ZERO) return sgl_fastBlendCopy;
  if (src == GL_ONE && dst == GL_ONE) return sgl_fastBlendAdd;
  if (src == GL_DST_COLOR && dst == GL_SRC_COLOR) return sgl_fastBlendModulate2x;
  return nullptr;
}

void sgl_blendSpan565(uint32_t srcFactor, uint32_t dstFactor, const uint32_t* entries,
                      uint16_t* row) {
  const SglContext* ctx = sgl_currentContext();
  if (ctx->fragmentWriter != nullptr) {
    ctx->fragmentWriter(entries, row);
    return;
  }
  const bool blend = ctx->rasterBlend != 0;
  const bool logic = ctx->colorLogicOpEnabled != 0;
  const uint32_t mask = ctx->colorMask;
  const uint32_t m = ((mask & 1u) ? 0xF800u : 0u) | ((mask & 2u) ? 0x07E0u : 0u) |
                     ((mask & 4u) ? 0x001Fu : 0u);
  blendRow(entries, row, [&](uint32_t entry, uint32_t old) {
    const uint32_t src = entry & 0xFFFFu;
    uint32_t value = src;
    if (blend) {
      const uint32_t alpha = (entry >> 16) & 255u;
      value = saturatingSum565(sourceTerm(srcFactor, src, alpha, old),
                               destinationTerm(dstFactor, old, alpha, src));
    }
    if (logic) value = sgl_logicOp565(static_cast<uint16_t>(value), static_cast<uint16_t>(old));
    return m == 0xFFFFu ? value : (value & m) | (old & ~m & 0xFFFFu);
  });
}

void sgl_writeSpan32(const uint32_t* colors, int32_t pixel) {
  const SglContext* ctx = sgl_currentContext();
  switch (ctx->surfaceFormat) {
    case kSglSurface565: writeSpan<kSglSurface565>(ctx, colors, pixel); break;
    case kSglSurface565A8: writeSpan<kSglSurface565A8>(ctx, colors, pixel); break;
    case kSglSurfaceRGB888: writeSpan<kSglSurfaceRGB888>(ctx, colors, pixel); break;
    case kSglSurfaceARGB8888: writeSpan<kSglSurfaceARGB8888>(ctx, colors, pixel); break;
    default: break;
  }
}
