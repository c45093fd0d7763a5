// Building blocks shared by the span stages: the run walker and run rebuilder, the interpolators
// of colour and texture coordinates, and texel addressing with wrap and palette lookup.
//
// Each stage is one loop over the run list parameterised by small callables; the variants
// (texel layout, wrap, coordinate projection) are template arguments chosen once per span.
#pragma once

#include <cstdint>
#include <cstring>

#include "gles/sgl_fixed.h"
#include "gles/sgl_raster.h"

namespace sgl_span {

// a + m × d with 32-bit wrap-around (interpolants may wrap on extreme gradients).
inline int32_t stepBy(int32_t a, int32_t m, int32_t d) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(m) * static_cast<uint32_t>(d));
}

// start + (xOffset × step) >> 16: a 16.16 offset applied to a per-pixel step (64-bit product,
// truncated to 32 bits).
inline int32_t atOffset(int32_t start, int32_t xOffset, int32_t step) {
  return sgl_wrapAdd(start, static_cast<int32_t>((static_cast<int64_t>(xOffset) * step) >> 16));
}

// Walks the run list: pass(pos, n) for each non-empty pass run, skip(pos, m) for each skip run;
// pos is the span position of the run's first pixel.
template <class Pass, class Skip>
inline void walkRuns(const uint16_t* runs, int32_t count, Pass&& pass, Skip&& skip) {
  int32_t pos = 0;
  for (int32_t i = 0; i < count; i += 2) {
    const int32_t n = runs[i];
    if (n != 0) pass(pos, n);
    pos += n;
    if (i + 1 < count) {
      const int32_t m = runs[i + 1];
      skip(pos, m);
      pos += m;
    }
  }
}

// Rebuilds a run list pixel by pixel (or run by run): even entries pass, odd ones fail.
struct RunBuilder {
  uint16_t* runs;
  int32_t k = 0;
  explicit RunBuilder(uint16_t* r) : runs(r) { runs[0] = 0; }
  void add(bool pass, int32_t length) {
    if (((k & 1) == 0) == pass) {
      runs[k] = static_cast<uint16_t>(runs[k] + length);
    } else {
      ++k;
      runs[k] = static_cast<uint16_t>(length);
    }
  }
  int32_t count() const { return k + 1; }
};

// Re-tests the pass runs of savedRuns pixel by pixel and rebuilds runs: test(pos) decides a pass
// pixel (and steps the caller's interpolants by one pixel); skip(m) steps them over a skip run.
template <class Test, class Skip>
inline int32_t filterRuns(int32_t savedCount, Test&& test, Skip&& skip) {
  SglSpanScratch* w = sgl_spanScratch();
  if (savedCount <= 0) return 0;
  RunBuilder out(w->runs);
  int32_t pos = 0;
  for (int32_t i = 0; i < savedCount; i += 2) {
    const int32_t n = w->savedRuns[i];
    for (int32_t j = 0; j < n; ++j) out.add(test(pos + j), 1);
    pos += n;
    if (i + 1 < savedCount) {
      const int32_t m = w->savedRuns[i + 1];
      out.add(false, m);
      skip(m);
      pos += m;
    }
  }
  return out.count();
}

// ---- Colour ------------------------------------------------------------------------------------

// The Gouraud colour in 20.12 (bits 12-19 are the 8-bit channel; no clamping). Channels are
// separate members (not an array) so that the fillers keep them in registers.
struct Colour {
  int32_t r, g, b, a;      // values
  int32_t dr, dg, db, da;  // x-steps
  // Starts at the edge value advanced by the whole pixels of xOffset (those skipped by left
  // clipping); the sub-pixel part is not applied.
  void init(const SglEdge* edge, const int32_t* xOffset) {
    int32_t words[8];
    sgl_loadSpanRgba(edge, words);
    const int32_t whole = *xOffset >> 16;
    dr = words[4];
    dg = words[5];
    db = words[6];
    da = words[7];
    r = whole > 0 ? stepBy(words[0], whole, dr) : words[0];
    g = whole > 0 ? stepBy(words[1], whole, dg) : words[1];
    b = whole > 0 ? stepBy(words[2], whole, db) : words[2];
    a = whole > 0 ? stepBy(words[3], whole, da) : words[3];
  }
  uint32_t r8() const { return static_cast<uint32_t>(r >> 12) & 255u; }
  uint32_t g8() const { return static_cast<uint32_t>(g >> 12) & 255u; }
  uint32_t b8() const { return static_cast<uint32_t>(b >> 12) & 255u; }
  uint32_t a8() const { return static_cast<uint32_t>(a >> 12) & 255u; }
  uint32_t rgb565() const { return (r8() >> 3) << 11 | (g8() >> 2) << 5 | (b8() >> 3); }
  void step() {
    r = sgl_wrapAdd(r, dr);
    g = sgl_wrapAdd(g, dg);
    b = sgl_wrapAdd(b, db);
    a = sgl_wrapAdd(a, da);
  }
  void skip(int32_t m) {
    r = stepBy(r, m, dr);
    g = stepBy(g, m, dg);
    b = stepBy(b, m, db);
    a = stepBy(a, m, da);
  }
};

// ---- Texture coordinates -----------------------------------------------------------------------

// Affine coordinates of one unit: 16.16 texels, stepped per pixel.
struct AffineCoords {
  int32_t s, t, ds, dt;
  void init(const SglEdge* edge, int unit, const int32_t* xOffset) {
    const SglSpanGradients& g = sgl_spanScratch()->grad;
    ds = g.dsdx[unit];
    dt = g.dtdx[unit];
    s = atOffset(edge->s[unit], *xOffset, ds);
    t = atOffset(edge->t[unit], *xOffset, dt);
  }
  void beginRun(int32_t) {}
  // The pixels from here that step linearly (with ds, dt): the rest of the run.
  int32_t piece(int32_t left) const { return left; }
  void endPiece(int32_t) {}
  void step() {
    s = sgl_wrapAdd(s, ds);
    t = sgl_wrapAdd(t, dt);
  }
  void skip(int32_t m) {
    s = stepBy(s, m, ds);
    t = stepBy(t, m, dt);
  }
};

// Texel coordinate of a normalised perspective coordinate: ((1/q) × c) >> 16, scaled by the level
// size (16.16 texels, the low bits below the size's shift clear).
struct TexelShiftProjection {
  static int32_t project(int32_t w, int32_t c, uint32_t log2Size) {
    const auto v = static_cast<uint32_t>(static_cast<int32_t>((static_cast<int64_t>(w) * c) >> 16));
    return static_cast<int32_t>(v << log2Size);
  }
};

// Perspective-correct coordinates: exact (one division) at the start of every pass run and at
// the end of every interval of 16 pixels, linear in between; the last piece of a run (1 to 16
// pixels) steps by the difference times the reciprocal table's 1/length. The projection turns
// 1/q and s × q (or t × q) into 16.16 texels.
//
// PerspIntervals keeps the intervals; Units (the coordinates of one unit, or of two sharing q)
// provides startExact() (exact s and t at a run's start) and aim(k) (moves on k pixels and sets the
// linear steps toward the exact values there).
template <class Units>
struct PerspIntervals {
  int32_t segmentLeft, runLeft;

  void startSegment() {
    const int32_t k = runLeft > 16 ? 16 : runLeft;
    static_cast<Units*>(this)->aim(k);
    segmentLeft = k;
  }
  void beginRun(int32_t n) {
    static_cast<Units*>(this)->startExact();
    runLeft = n;
    startSegment();
  }
  // The pixels from here that step linearly: the rest of the current interval. After the caller
  // stepped s and t over them, endPiece(k) starts the next interval.
  int32_t piece(int32_t) const { return segmentLeft; }
  void endPiece(int32_t k) {
    runLeft -= k;
    segmentLeft = 0;
    if (runLeft > 0) startSegment();
  }
};

template <class Projection>
struct PerspCoordsOf : PerspIntervals<PerspCoordsOf<Projection>> {
  int32_t q, sq, tq, dq, dsq, dtq;
  uint32_t log2W, log2H;
  int32_t s, t, ds, dt;

  void init(const SglEdge* edge, int unit, const int32_t* xOffset, const SglTextureLevel* level) {
    const SglSpanGradients& g = sgl_spanScratch()->grad;
    dq = g.dqdx;
    dsq = g.dsqdx[unit];
    dtq = g.dtqdx[unit];
    q = atOffset(edge->q, *xOffset, dq);
    sq = atOffset(edge->sq[unit], *xOffset, dsq);
    tq = atOffset(edge->tq[unit], *xOffset, dtq);
    log2W = level->log2Width;
    log2H = level->log2Height;
  }
  // With w = 1/q (one reciprocal may serve every unit of a span: they share q).
  void exactWith(int32_t w) {
    s = Projection::project(w, sq, log2W);
    t = Projection::project(w, tq, log2H);
  }
  // Moves q, sq, tq on by k pixels, the end of the next interval.
  void advance(int32_t k) {
    q = stepBy(q, k, dq);
    sq = stepBy(sq, k, dsq);
    tq = stepBy(tq, k, dtq);
  }
  // The linear steps over an interval of k pixels ending where w = 1/q (after advance(k)).
  void aimWith(int32_t w, int32_t k) {
    const int32_t sEnd = Projection::project(w, sq, log2W);
    const int32_t tEnd = Projection::project(w, tq, log2H);
    // 1/16 is 4096 in the table: a full interval's step is the difference >> 4.
    const int32_t r = sgl_globals.spanReciprocal[k];
    ds = static_cast<int32_t>((static_cast<int64_t>(sgl_wrapSub(sEnd, s)) * r) >> 16);
    dt = static_cast<int32_t>((static_cast<int64_t>(sgl_wrapSub(tEnd, t)) * r) >> 16);
  }
  void startExact() { exactWith(sgl_fixedRecip(q)); }
  void aim(int32_t k) {
    advance(k);
    aimWith(sgl_fixedRecip(q), k);
  }
  void step() {
    s = sgl_wrapAdd(s, ds);
    t = sgl_wrapAdd(t, dt);
    --this->runLeft;
    if (--this->segmentLeft == 0 && this->runLeft > 0) this->startSegment();
  }
  // Skipping m pixels between runs moves q, sq, tq on; the next run starts exactly.
  void skip(int32_t m) {
    q = stepBy(q, m, dq);
    sq = stepBy(sq, m, dsq);
    tq = stepBy(tq, m, dtq);
  }
};
using PerspCoords = PerspCoordsOf<TexelShiftProjection>;

// Two units' coordinates walked together. Affine: each unit steps on its own. Perspective: the
// units share q, so one reciprocal per interval serves both; the intervals are the single unit's.
struct AffinePair {
  AffineCoords unit[2];
  void init(const SglEdge* edge, const int32_t* xOffset, const SglTextureLevel* const*) {
    unit[0].init(edge, 0, xOffset);
    unit[1].init(edge, 1, xOffset);
  }
  void beginRun(int32_t) {}
  int32_t piece(int32_t left) const { return left; }
  void endPiece(int32_t) {}
  void skip(int32_t m) {
    unit[0].skip(m);
    unit[1].skip(m);
  }
};

struct PerspPair : PerspIntervals<PerspPair> {
  PerspCoords unit[2];

  void init(const SglEdge* edge, const int32_t* xOffset, const SglTextureLevel* const* levels) {
    unit[0].init(edge, 0, xOffset, levels[0]);
    unit[1].init(edge, 1, xOffset, levels[1]);
  }
  void startExact() {
    const int32_t w = sgl_fixedRecip(unit[0].q);
    unit[0].exactWith(w);
    unit[1].exactWith(w);
  }
  void aim(int32_t k) {
    unit[0].advance(k);
    unit[1].advance(k);
    const int32_t w = sgl_fixedRecip(unit[0].q);
    unit[0].aimWith(w, k);
    unit[1].aimWith(w, k);
  }
  void skip(int32_t m) {
    unit[0].skip(m);
    unit[1].skip(m);
  }
};

// ---- Texels ------------------------------------------------------------------------------------

// Texel layouts as the samplers see them. k18/k18A are the 18-bit colour layouts 0x8365/0x8366
// (red bits 10-15, green 4-9, upper blue 0-3; 0x8366 adds the lower blue bits in 31 and 30 and
// alpha in 16-23); kLow16 is any other 4-byte layout, whose low 16 bits are taken as RGB565.
enum class TexelKind { k565, k32, k18, k18A, kLow16, kPal32, kPal16 };

TexelKind texelKindOf(const SglTextureLevel* level);

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// RGB565 of an 18-bit texel: red keeps its upper five bits (already at 11-15), green its six,
// blue its upper five (the lower blue bits of 0x8366 sit in bits 31 and 30).
inline uint32_t rgb565Of18(uint32_t x, bool withLowBlue) {
  const uint32_t blue6 = (x & 15u) << 2 | (withLowBlue ? x >> 30 : 0u);
  return (x & 0xF800u) | ((x >> 4) & 63u) << 5 | blue6 >> 1;
}

// The texel word of the single-texture path: RGB565 in bits 0-15, alpha in 16-23 (0xFF for
// layouts without alpha). Palette entries and 32-bit texels pass unchanged.
template <TexelKind K>
inline uint32_t texelWord(const uint8_t* texels, const uint8_t* palette, uint32_t offset) {
  if constexpr (K == TexelKind::k565) {
    return load16(texels + offset) | 0xFF0000u;
  } else if constexpr (K == TexelKind::k32) {
    return load32(texels + offset);
  } else if constexpr (K == TexelKind::k18) {
    return rgb565Of18(load32(texels + offset) & 0xFFFFu, false) | 0xFF0000u;
  } else if constexpr (K == TexelKind::k18A) {
    const uint32_t x = load32(texels + offset);
    return rgb565Of18(x, true) | (x & 0xFF0000u);
  } else if constexpr (K == TexelKind::kLow16) {
    return (load32(texels + offset) & 0xFFFFu) | 0xFF0000u;
  } else if constexpr (K == TexelKind::kPal32) {
    return load32(palette + 4u * texels[offset]);
  } else {
    return load16(palette + 2u * texels[offset]) | 0xFF0000u;
  }
}

// Byte shift of the s coordinate for a layout: 2-byte texels 15, 4-byte 14, 8-bit indices 16.
template <TexelKind K>
constexpr int texelShift() {
  if constexpr (K == TexelKind::k565) return 15;
  if constexpr (K == TexelKind::kPal32 || K == TexelKind::kPal16) return 16;
  return 14;
}

// Nearest-texel addressing of one level: masks (integer part modulo the size, fraction dropped),
// wrap per axis (1 repeat, anything else clamp to edge), shifts by texel size.
template <TexelKind K, bool RepeatBoth>
struct Sampler {
  static constexpr TexelKind kKind = K;
  const uint8_t* texels;
  const uint8_t* palette;
  uint32_t maskS, maskT;
  uint32_t wrapS, wrapT;
  int shiftT;

  Sampler(const SglTextureLevel* level, uint32_t ws, uint32_t wt)
      : texels(static_cast<const uint8_t*>(level->texels)),
        palette(static_cast<const uint8_t*>(level->palette)),
        maskS((level->width << 16) - 0x10000u),
        maskT((level->height << 16) - 0x10000u),
        wrapS(ws),
        wrapT(wt),
        shiftT(texelShift<K>() - static_cast<int>(level->log2Width)) {}

  static uint32_t wrap(int32_t v, uint32_t mask, uint32_t code) {
    if (code == 1) return static_cast<uint32_t>(v) & mask;
    if (v <= 0) return 0;
    if (static_cast<uint32_t>(v) > mask) return mask;
    return static_cast<uint32_t>(v) & mask;
  }
  // Byte offset of the texel (or palette index) nearest to (s, t): row floor(t), column floor(s).
  uint32_t address(int32_t s, int32_t t) const {
    uint32_t sw, tw;
    if constexpr (RepeatBoth) {
      sw = static_cast<uint32_t>(s) & maskS;
      tw = static_cast<uint32_t>(t) & maskT;
    } else {
      sw = wrap(s, maskS, wrapS);
      tw = wrap(t, maskT, wrapT);
    }
    return (sw >> texelShift<K>()) + (tw >> shiftT);
  }
  uint32_t operator()(int32_t s, int32_t t) const {
    return texelWord<K>(texels, palette, address(s, t));
  }
};

// Calls pick.template operator()<K>() with K the layout of the level's texels.
template <class Pick>
inline void withTexelKind(const SglTextureLevel* level, Pick&& pick) {
  switch (texelKindOf(level)) {
    case TexelKind::k565: pick.template operator()<TexelKind::k565>(); break;
    case TexelKind::k32: pick.template operator()<TexelKind::k32>(); break;
    case TexelKind::k18: pick.template operator()<TexelKind::k18>(); break;
    case TexelKind::k18A: pick.template operator()<TexelKind::k18A>(); break;
    case TexelKind::kLow16: pick.template operator()<TexelKind::kLow16>(); break;
    case TexelKind::kPal32: pick.template operator()<TexelKind::kPal32>(); break;
    case TexelKind::kPal16: pick.template operator()<TexelKind::kPal16>(); break;
  }
}

// Calls body(sampler) with the sampler specialised for the level's layout and unit u's wrap
// codes: the decision is taken once per span.
template <class Body>
inline void withSampler(const SglTextureLevel* level, int unit, Body&& body) {
  const SglContext* ctx = sgl_currentContext();
  const uint32_t ws = ctx->wrapMode[unit][0];
  const uint32_t wt = ctx->wrapMode[unit][1];
  const bool repeat = ws == 1 && wt == 1;
  withTexelKind(level, [&]<TexelKind K>() {
    if (repeat) {
      body(Sampler<K, true>(level, ws, wt));
    } else {
      body(Sampler<K, false>(level, ws, wt));
    }
  });
}

// Walks the pass runs of the current span with texture coordinates: pixel(pos, texelWord) for
// every pass pixel, skip(m) after each skip run (the coordinates are stepped here). Each piece
// that steps linearly is one tight loop.
template <class Coords, class Smp, class Pixel, class Skip>
inline void walkTextured(Coords& c, const Smp& sampler, Pixel&& pixel, Skip&& skip) {
  SglSpanScratch* w = sgl_spanScratch();
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        c.beginRun(n);
        for (int32_t done = 0; done < n;) {
          const int32_t k = c.piece(n - done);
          uint32_t s = static_cast<uint32_t>(c.s), t = static_cast<uint32_t>(c.t);
          const auto ds = static_cast<uint32_t>(c.ds), dt = static_cast<uint32_t>(c.dt);
          for (int32_t i = 0; i < k; ++i) {
            pixel(pos + done + i, sampler(static_cast<int32_t>(s), static_cast<int32_t>(t)));
            s += ds;
            t += dt;
          }
          c.s = static_cast<int32_t>(s);
          c.t = static_cast<int32_t>(t);
          done += k;
          c.endPiece(k);
        }
      },
      [&](int32_t, int32_t m) {
        c.skip(m);
        skip(m);
      });
}

// walkTextured for two units at once: pixel(pos, texel of unit 0, texel of unit 1) for every pass
// pixel; the coordinates of both step in one loop.
template <class Pair, class Smp0, class Smp1, class Pixel>
inline void walkTexturedPair(Pair& c, const Smp0& sampler0, const Smp1& sampler1, Pixel&& pixel) {
  SglSpanScratch* w = sgl_spanScratch();
  walkRuns(
      w->runs, w->runCount,
      [&](int32_t pos, int32_t n) {
        c.beginRun(n);
        for (int32_t done = 0; done < n;) {
          const int32_t k = c.piece(n - done);
          auto s0 = static_cast<uint32_t>(c.unit[0].s), t0 = static_cast<uint32_t>(c.unit[0].t);
          auto s1 = static_cast<uint32_t>(c.unit[1].s), t1 = static_cast<uint32_t>(c.unit[1].t);
          const auto ds0 = static_cast<uint32_t>(c.unit[0].ds), dt0 = static_cast<uint32_t>(c.unit[0].dt);
          const auto ds1 = static_cast<uint32_t>(c.unit[1].ds), dt1 = static_cast<uint32_t>(c.unit[1].dt);
          for (int32_t i = pos + done; i < pos + done + k; ++i) {
            pixel(i, sampler0(static_cast<int32_t>(s0), static_cast<int32_t>(t0)),
                  sampler1(static_cast<int32_t>(s1), static_cast<int32_t>(t1)));
            s0 += ds0;
            t0 += dt0;
            s1 += ds1;
            t1 += dt1;
          }
          c.unit[0].s = static_cast<int32_t>(s0);
          c.unit[0].t = static_cast<int32_t>(t0);
          c.unit[1].s = static_cast<int32_t>(s1);
          c.unit[1].t = static_cast<int32_t>(t1);
          done += k;
          c.endPiece(k);
        }
      },
      [&](int32_t, int32_t m) { c.skip(m); });
}

// ---- Lanes --------------------------------------------------------------------------------------

// Four entries at once: the same channel arithmetic on lanes of four 32-bit words (the compiler
// turns these into the host's vector instructions, or into plain ones where it has none).
using Lanes = uint32_t __attribute__((vector_size(16)));

// All ones in the lanes where x > k, zero elsewhere, for x below 2^31: compared as signed values,
// which hosts without an unsigned lane compare (baseline x86-64) do in one instruction.
inline Lanes above(Lanes x, int32_t k) {
  using SignedLanes = int32_t __attribute__((vector_size(16)));
  return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(x) > k);
}

// x × y lane by lane where the values and their products stay below 2^16: as 16-bit halves (the
// upper ones zero, multiplying to zero), one 16-bit multiply per lane pair, which hosts without a
// 32-bit lane multiply (baseline x86-64) do in one instruction instead of several.
inline Lanes smallProduct(Lanes x, Lanes y) {
  using Halves = uint16_t __attribute__((vector_size(16)));
  return reinterpret_cast<Lanes>(reinterpret_cast<Halves>(x) * reinterpret_cast<Halves>(y));
}

// Products of 8-bit channels: ((2x + 1)(2y + 1)) >> 10, the centred product of red and blue,
// equals (xy + (x + y) / 2) >> 8, whose sum stays within 16 bits; the truncated one (green and
// alpha) is (xy) >> 8.
inline Lanes centredProduct(Lanes x, Lanes y) { return (smallProduct(x, y) + ((x + y) >> 1)) >> 8; }
inline Lanes truncatedProduct(Lanes x, Lanes y) { return smallProduct(x, y) >> 8; }

struct ChannelLanes {
  Lanes a, r, g, b;
  static ChannelLanes of(Lanes v) { return {v >> 24, (v >> 16) & 255u, (v >> 8) & 255u, v & 255u}; }
  // Opaque RGB565 words (bits 0-15) widened exactly as the texel fetch's tables widen them, with
  // arithmetic instead of three lookups a texel: a 5-bit channel c becomes floor(255c / 31), which
  // is (1053c) >> 7 over 0..31; a 6-bit one becomes 4c plus one for each of 22, 42 and 63 that it
  // reaches (a true lane compare is all ones, so subtracting it adds one).
  static ChannelLanes of565(Lanes v) {
    const Lanes g = (v >> 5) & 63u;
    const Lanes green = 4u * g - above(g, 21) - above(g, 41) - above(g, 62);
    const Lanes k = Lanes{} + 1053u;
    return {Lanes{} + 255u, smallProduct((v >> 11) & 31u, k) >> 7, green, smallProduct(v & 31u, k) >> 7};
  }
  Lanes packed() const { return a << 24 | r << 16 | g << 8 | b; }
};

inline Lanes load4(const uint32_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(uint32_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// RGB565 modulation: red and blue multiplied in one product of the 0xF81F fields, green in a
// second; each field keeps the top bits of its product (Rt × Rc >> 5, Gt × Gc >> 6, Bt × Bc >> 5).
inline uint32_t modulate565(uint32_t x, uint32_t k) {
  const uint32_t p = (x & 0xF81Fu) * (k & 0xF81Fu);
  const uint32_t q = (x & 0x07E0u) * (k & 0x07E0u);
  return ((p >> 16) & 0xF800u) | ((q >> 11) & 0x07E0u) | ((p >> 5) & 0x1Fu);
}

}  // namespace sgl_span
