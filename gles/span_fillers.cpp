// The thirteen fillers of the single-texture path and its RGB565 fog: untextured, replacing and
// modulating spans, affine or perspective-correct, written straight into the colour buffer or
// into colorSpan for fog and the writer.
#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

using sgl_span::AffineCoords;
using sgl_span::Colour;
using sgl_span::PerspCoords;
using sgl_span::walkRuns;

sgl_span::TexelKind sgl_span::texelKindOf(const SglTextureLevel* level) {
  switch (level->texelType) {
    case kSglTexel565: return TexelKind::k565;
    case kSglTexel565A8: return TexelKind::k32;
    case kSglTexel18: return TexelKind::k18;
    case kSglTexel18A8: return TexelKind::k18A;
    case GL_PALETTE8_RGBA8_OES:
    case kSglPalette8Rgba8InPlace: return TexelKind::kPal32;
    case GL_PALETTE8_R5_G6_B5_OES:
    case kSglPalette8Rgb565InPlace: return TexelKind::kPal16;
    default: return TexelKind::kLow16;
  }
}

namespace {

// Untextured spans: store(pos, colour) for each pass pixel.
template <class Store>
void fillColour(const SglEdge* edge, const int32_t* xOffset, Store&& store) {
  SglSpanScratch* w = sgl_spanScratch();
  Colour colour;
  colour.init(edge, xOffset);
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          store(i, colour);
          colour.step();
        }
      },
      [&](int32_t, int32_t m) { colour.skip(m); });
}

// Textured spans of unit `unit`: store(pos, texel word, colour) for each pass pixel. The colour
// is interpolated only for the modulating fillers.
template <bool Persp, bool WithColour, class Store>
void fillTextured(const SglEdge* edge, int unit, const int32_t* xOffset,
                  const SglTextureLevel* level, Store&& store) {
  if (sgl_spanScratch()->runCount == 0) return;
  Colour colour{};
  if constexpr (WithColour) colour.init(edge, xOffset);
  auto walk = [&](auto& coords) {
    sgl_span::withSampler(level, unit, [&](const auto& sampler) {
      sgl_span::walkTextured(
          coords, sampler,
          [&](int32_t pos, uint32_t word) {
            store(pos, word, colour);
            if constexpr (WithColour) colour.step();
          },
          [&](int32_t m) {
            if constexpr (WithColour) colour.skip(m);
          });
    });
  };
  if constexpr (Persp) {
    PerspCoords coords;
    coords.init(edge, unit, xOffset, level);
    walk(coords);
  } else {
    AffineCoords coords;
    coords.init(edge, unit, xOffset);
    walk(coords);
  }
}

// Modulation without alpha: white leaves the texel as it is unless `always` (the direct
// perspective filler multiplies for every colour).
inline uint32_t modulateRgb(uint32_t texel16, uint32_t colour565, bool always) {
  if (colour565 == 0xFFFFu && !always) return texel16;
  return sgl_span::modulate565(texel16, colour565);
}

// Modulation with alpha: red and blue in one product of the 0xF81F fields; green and alpha in a
// second, 64-bit one with green at bit 16 and the whole alpha byte at bit 0, so that neither the
// cross terms nor the alpha product reach the green product at bit 32. Alpha is the product of
// the two bytes divided by 255 to the nearest: an opaque texel under an opaque colour stays
// opaque, and a fade keeps its exact share of the texel's alpha.
inline uint32_t modulateRgba(uint32_t x, uint32_t k) {
  if (k == 0x00FFFFFFu) return x;
  const uint32_t p = (k & 0xF81Fu) * (x & 0xF81Fu);
  auto ga = [](uint32_t v) { return uint64_t{v & 0x07E0u} << 11 | ((v >> 16) & 0xFFu); };
  const uint64_t q = ga(x) * ga(k);
  const uint32_t alpha = static_cast<uint32_t>(q & 0xFFFFu) + 128u;
  return (p >> 27) << 11 | static_cast<uint32_t>((q >> 38) & 0x3Fu) << 5 | ((p >> 5) & 0x1Fu) |
         ((alpha + (alpha >> 8)) >> 8) << 16;
}

template <bool Persp, bool Always>
void directModulate(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                    const SglTextureLevel* level) {
  fillTextured<Persp, true>(edge, 0, xOffset, level,
                            [&](int32_t pos, uint32_t word, const Colour& c) {
                              row[pos] = static_cast<uint16_t>(
                                  modulateRgb(word & 0xFFFFu, c.rgb565(), Always));
                            });
}

template <bool Persp>
void bufferedModulateRgb(const SglEdge* edge, const int32_t* xOffset, uint32_t* span,
                         const SglTextureLevel* level) {
  fillTextured<Persp, true>(edge, 0, xOffset, level,
                            [&](int32_t pos, uint32_t word, const Colour& c) {
                              span[pos] = modulateRgb(word & 0xFFFFu, c.rgb565(), false) |
                                          0xFF0000u;
                            });
}

template <bool Persp>
void bufferedModulateRgba(const SglEdge* edge, const int32_t* xOffset, uint32_t* span,
                          const SglTextureLevel* level) {
  fillTextured<Persp, true>(edge, 0, xOffset, level,
                            [&](int32_t pos, uint32_t word, const Colour& c) {
                              span[pos] = modulateRgba(word, c.rgb565() | c.a8() << 16);
                            });
}

}  // namespace

void sgl_fillDirectGouraud(const SglEdge* edge, uint16_t* row, const int32_t* xOffset) {
  fillColour(edge, xOffset,
             [&](int32_t pos, const Colour& c) { row[pos] = static_cast<uint16_t>(c.rgb565()); });
}

void sgl_fillGouraudRgba(const SglEdge* edge, uint32_t* colorSpan, const int32_t* xOffset) {
  fillColour(edge, xOffset,
             [&](int32_t pos, const Colour& c) { colorSpan[pos] = c.rgb565() | c.a8() << 16; });
}

void sgl_fillGouraudRgb(const SglEdge* edge, uint32_t* colorSpan, const int32_t* xOffset) {
  fillColour(edge, xOffset,
             [&](int32_t pos, const Colour& c) { colorSpan[pos] = c.rgb565() | 0xFF0000u; });
}

void sgl_fillDirectReplace(const SglEdge* edge, uint16_t* row, const SglTextureLevel* level,
                           const int32_t* xOffset) {
  fillTextured<false, false>(edge, 0, xOffset, level, [&](int32_t pos, uint32_t word, const Colour&) {
    row[pos] = static_cast<uint16_t>(word);
  });
}

void sgl_fillDirectReplacePersp(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                                const SglTextureLevel* level) {
  fillTextured<true, false>(edge, 0, xOffset, level, [&](int32_t pos, uint32_t word, const Colour&) {
    row[pos] = static_cast<uint16_t>(word);
  });
}

void sgl_fillReplace(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* colorSpan,
                     const SglTextureLevel* level) {
  fillTextured<false, false>(edge, unit, xOffset, level,
                             [&](int32_t pos, uint32_t word, const Colour&) { colorSpan[pos] = word; });
}

void sgl_fillReplacePersp(const SglEdge* edge, int unit, const int32_t* xOffset,
                          uint32_t* colorSpan, const SglTextureLevel* level) {
  fillTextured<true, false>(edge, unit, xOffset, level,
                            [&](int32_t pos, uint32_t word, const Colour&) { colorSpan[pos] = word; });
}

void sgl_fillDirectModulate(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                            const SglTextureLevel* level) {
  directModulate<false, false>(edge, xOffset, row, level);
}

void sgl_fillDirectModulatePersp(const SglEdge* edge, const int32_t* xOffset, uint16_t* row,
                                 const SglTextureLevel* level) {
  directModulate<true, true>(edge, xOffset, row, level);
}

void sgl_fillModulateRgb(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                         const SglTextureLevel* level) {
  bufferedModulateRgb<false>(edge, xOffset, colorSpan, level);
}

void sgl_fillModulatePerspRgb(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                              const SglTextureLevel* level) {
  bufferedModulateRgb<true>(edge, xOffset, colorSpan, level);
}

void sgl_fillModulateRgba(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                          const SglTextureLevel* level) {
  bufferedModulateRgba<false>(edge, xOffset, colorSpan, level);
}

void sgl_fillModulatePerspRgba(const SglEdge* edge, const int32_t* xOffset, uint32_t* colorSpan,
                               const SglTextureLevel* level) {
  bufferedModulateRgba<true>(edge, xOffset, colorSpan, level);
}

// Per pass pixel and RGB565 field f (unit u, mask m): f + (fog field - f + u/2) × w / 256, floored,
// with w the integer fog amount (0..255); the alpha byte stays, bits 24-31 become 0.
void sgl_fogSpan565(const SglEdge* edge, uint32_t* colorSpan, int32_t xOffset) {
  SglSpanScratch* w = sgl_spanScratch();
  const SglContext* ctx = sgl_currentContext();
  const int32_t dF = w->grad.dfdx >> 4;
  int32_t f = edge->fog >> 4;
  const int32_t whole = xOffset >> 16;
  if (whole > 0) f = sgl_span::stepBy(f, whole, dF);
  const uint32_t fog = ctx->fogColorPacked;
  const int64_t fogField[3] = {static_cast<int64_t>(((fog >> 19) & 31u) << 11),
                               static_cast<int64_t>(((fog >> 10) & 63u) << 5),
                               static_cast<int64_t>((fog >> 3) & 31u)};
  constexpr int64_t kUnit[3] = {0x800, 0x20, 1};
  constexpr uint32_t kMask[3] = {0xF800u, 0x07E0u, 0x001Fu};
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          const int64_t weight = f >> 12;
          const uint32_t entry = colorSpan[i];
          uint32_t out = entry & 0xFF0000u;
          for (int k = 0; k < 3; ++k) {
            const int64_t field = entry & kMask[k];
            const int64_t mixed = field + ((((fogField[k] - field) * 2 + kUnit[k]) * weight) >> 9);
            out |= static_cast<uint32_t>(mixed) & kMask[k];
          }
          colorSpan[i] = out;
          f = sgl_wrapAdd(f, dF);
        }
      },
      [&](int32_t, int32_t m) { f = sgl_span::stepBy(f, m, dF); });
}
