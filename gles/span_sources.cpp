// Span sources of the combiner path: the Gouraud primary colour, a unit's texels decoded to
// ARGB8888, a constant colour; and the stage scale routines.
#include <type_traits>

#include "gles/sgl_raster.h"
#include "gles/span_internal.h"

using sgl_span::TexelKind;

namespace {

// 5- and 6-bit channels widened to 8 bits by lookup.
// E5[i] = floor(i × 255 / 31); E6[i] = 4i plus 0, 1, 2 or 3 by thirds of the range (E6[21] is 84,
// E6[22] 89), so both reach 255 at the top.
struct ExpandTable {
  uint8_t v[64];
};
constexpr ExpandTable kExpand5 = [] {
  ExpandTable t{};
  for (int i = 0; i < 32; ++i) t.v[i] = static_cast<uint8_t>(i * 255 / 31);
  return t;
}();
constexpr ExpandTable kExpand6 = [] {
  ExpandTable t{};
  for (int i = 0; i < 64; ++i) {
    const int d = i <= 21 ? 0 : i <= 41 ? 1 : i <= 62 ? 2 : 3;
    t.v[i] = static_cast<uint8_t>(4 * i + d);
  }
  return t;
}();
static_assert(kExpand5.v[5] == 41 && kExpand6.v[21] == 84 && kExpand6.v[22] == 89 && kExpand6.v[63] == 255);

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t argbOf565(uint32_t x, uint32_t alpha) {
  return argb(alpha, kExpand5.v[(x >> 11) & 31u], kExpand6.v[(x >> 5) & 63u], kExpand5.v[x & 31u]);
}

template <TexelKind K>
uint32_t texelArgb(const uint8_t* texels, const uint8_t* palette, uint32_t offset) {
  using sgl_span::load16;
  using sgl_span::load32;
  if constexpr (K == TexelKind::k565) {
    return argbOf565(load16(texels + offset), 255);
  } else if constexpr (K == TexelKind::k32) {
    const uint32_t x = load32(texels + offset);
    return argbOf565(x, (x >> 16) & 255u);
  } else if constexpr (K == TexelKind::k18) {
    const uint32_t x = load32(texels + offset) & 0xFFFFu;
    return argb(255, kExpand6.v[x >> 10], kExpand6.v[(x >> 4) & 63u], kExpand6.v[(x & 15u) * 4]);
  } else if constexpr (K == TexelKind::k18A) {
    const uint32_t x = load32(texels + offset);
    return argb((x >> 16) & 255u, kExpand6.v[(x >> 10) & 63u], kExpand6.v[(x >> 4) & 63u],
                kExpand6.v[(x & 15u) * 4 + (x >> 30)]);
  } else if constexpr (K == TexelKind::kLow16) {
    return argbOf565(load32(texels + offset) & 0xFFFFu, 255);
  } else if constexpr (K == TexelKind::kPal32) {
    const uint32_t x = load32(palette + 4u * texels[offset]);
    return argbOf565(x, (x >> 16) & 255u);
  } else {
    return argbOf565(load16(palette + 2u * texels[offset]), 255);
  }
}

template <class Coords>
void fetch(Coords& coords, int unit, uint32_t* dst, const SglTextureLevel* level) {
  sgl_span::withSampler(level, unit, [&](const auto& sampler) {
    constexpr TexelKind kKind = std::decay_t<decltype(sampler)>::kKind;
    auto decode = [&](int32_t s, int32_t t) {
      return texelArgb<kKind>(sampler.texels, sampler.palette, sampler.address(s, t));
    };
    sgl_span::walkTextured(
        coords, decode, [&](int32_t pos, uint32_t c) { dst[pos] = c; }, [](int32_t) {});
  });
}

}  // namespace

void sgl_fillPrimaryArgb(const SglEdge* edge, uint32_t* dst, const int32_t* xOffset) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::Colour colour;
  colour.init(edge, xOffset);
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          dst[i] = argb(colour.a8(), colour.r8(), colour.g8(), colour.b8());
          colour.step();
        }
      },
      [&](int32_t, int32_t m) { colour.skip(m); });
}

void sgl_fetchTexels(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* dst,
                     const SglTextureLevel* level) {
  if (sgl_spanScratch()->runCount == 0) return;
  sgl_span::AffineCoords coords;
  coords.init(edge, unit, xOffset);
  fetch(coords, unit, dst, level);
}

void sgl_fetchTexelsPersp(const SglEdge* edge, int unit, const int32_t* xOffset, uint32_t* dst,
                          const SglTextureLevel* level) {
  if (sgl_spanScratch()->runCount == 0) return;
  sgl_span::PerspCoords coords;
  coords.init(edge, unit, xOffset, level);
  fetch(coords, unit, dst, level);
}

namespace {

// Both units' samplers when their levels share a texel layout and both wrap by repeat or neither
// does (one specialisation serves both); false otherwise.
template <class Body>
bool withSamplerPair(const SglTextureLevel* const* levels, Body&& body) {
  const SglContext* ctx = sgl_currentContext();
  const bool repeat0 = ctx->wrapMode[0][0] == 1 && ctx->wrapMode[0][1] == 1;
  const bool repeat1 = ctx->wrapMode[1][0] == 1 && ctx->wrapMode[1][1] == 1;
  if (repeat0 != repeat1 || sgl_span::texelKindOf(levels[0]) != sgl_span::texelKindOf(levels[1])) {
    return false;
  }
  sgl_span::withTexelKind(levels[0], [&]<TexelKind K>() {
    auto make = [&]<bool R>(int u) { return sgl_span::Sampler<K, R>(levels[u], ctx->wrapMode[u][0], ctx->wrapMode[u][1]); };
    if (repeat0) {
      body(make.template operator()<true>(0), make.template operator()<true>(1));
    } else {
      body(make.template operator()<false>(0), make.template operator()<false>(1));
    }
  });
  return true;
}

// Raw565: the texels stay as stored (the levels hold RGB565); otherwise decoded to ARGB8888.
template <class Pair, bool Raw565>
bool fetchPair(const SglEdge* edge, const int32_t* xOffset, const SglTextureLevel* const* levels,
               uint32_t* dst0, uint32_t* dst1) {
  return withSamplerPair(levels, [&](const auto& sampler0, const auto& sampler1) {
    constexpr TexelKind kKind = std::decay_t<decltype(sampler0)>::kKind;
    // Raw texels are asked for only when the levels hold RGB565: no other walk is wanted.
    if constexpr (Raw565 && kKind != TexelKind::k565) return;
    auto decoder = [](const auto& sampler) {
      return [&sampler](int32_t s, int32_t t) -> uint32_t {
        if constexpr (Raw565) {
          return sgl_span::load16(sampler.texels + sampler.address(s, t));
        } else {
          return texelArgb<kKind>(sampler.texels, sampler.palette, sampler.address(s, t));
        }
      };
    };
    Pair coords;
    coords.init(edge, xOffset, levels);
    sgl_span::walkTexturedPair(coords, decoder(sampler0), decoder(sampler1),
                               [&](int32_t pos, uint32_t c0, uint32_t c1) {
                                 dst0[pos] = c0;
                                 dst1[pos] = c1;
                               });
  });
}

template <bool Raw565>
bool fetchPairOf(const SglEdge* edge, const int32_t* xOffset, bool perspective,
                 const SglTextureLevel* const* levels, uint32_t* dst0, uint32_t* dst1) {
  if (sgl_spanScratch()->runCount == 0) return true;
  return perspective ? fetchPair<sgl_span::PerspPair, Raw565>(edge, xOffset, levels, dst0, dst1)
                     : fetchPair<sgl_span::AffinePair, Raw565>(edge, xOffset, levels, dst0, dst1);
}

}  // namespace

bool sgl_fetchTexelPair(const SglEdge* edge, const int32_t* xOffset, bool perspective,
                        const SglTextureLevel* const* levels, uint32_t* dst0, uint32_t* dst1) {
  return fetchPairOf<false>(edge, xOffset, perspective, levels, dst0, dst1);
}

bool sgl_fetchTexelPair565(const SglEdge* edge, const int32_t* xOffset, bool perspective,
                           const SglTextureLevel* const* levels, uint32_t* dst0, uint32_t* dst1) {
  if (sgl_span::texelKindOf(levels[0]) != TexelKind::k565) return false;
  return fetchPairOf<true>(edge, xOffset, perspective, levels, dst0, dst1);
}

uint32_t sgl_texelArgb(const SglTextureLevel* level, uint32_t s, uint32_t t) {
  const auto* texels = static_cast<const uint8_t*>(level->texels);
  const auto* palette = static_cast<const uint8_t*>(level->palette);
  const uint32_t index = t * level->width + s;
  uint32_t argbTexel = 0;
  sgl_span::withTexelKind(level, [&]<TexelKind K>() {
    // Texel bytes from the s shift of the layout: 2-byte texels 15, 4-byte 14, indices 16.
    constexpr int kByteShift = 16 - sgl_span::texelShift<K>();
    argbTexel = texelArgb<K>(texels, palette, index << kByteShift);
  });
  return argbTexel;
}

void sgl_fillConstant(uint32_t* dst, uint32_t value) {
  SglSpanScratch* w = sgl_spanScratch();
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) dst[i] = value;
      },
      [](int32_t, int32_t) {});
}

namespace {

template <int FirstByte, int Bytes>
void scaleBytes(uint32_t* out, const uint32_t* in, int32_t scale) {
  SglSpanScratch* w = sgl_spanScratch();
  const int64_t s = scale >> 16;
  sgl_span::walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        for (int32_t i = pos; i < pos + n; ++i) {
          uint32_t v = in[i];
          for (int b = FirstByte; b < FirstByte + Bytes; ++b) {
            int64_t c = static_cast<int64_t>((v >> (8 * b)) & 255u) * s;
            if (c > 255) c = 255;
            if (c < 0) c = 0;
            v = (v & ~(255u << (8 * b))) | static_cast<uint32_t>(c) << (8 * b);
          }
          out[i] = v;
        }
      },
      [](int32_t, int32_t) {});
}

}  // namespace

void sgl_combineScaleRgb(uint32_t* out, const uint32_t* in, int32_t scale) {
  scaleBytes<0, 3>(out, in, scale);
}

void sgl_combineScaleAlpha(uint32_t* out, const uint32_t* in, int32_t scale) {
  scaleBytes<3, 1>(out, in, scale);
}
