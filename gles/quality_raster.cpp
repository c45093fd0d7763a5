// The quality-level rasterizers: per triangle a fixed set of attributes (Gouraud colour, dithered
// colour, affine or perspective-correct texture, texture × colour) set up with the triangle path's
// gradients and edges, then one straight loop per scan line that tests depth, writes depth and
// stores RGB565 into the colour buffer.
//
// Spans are limited to the raster clip rectangle (scan lines by the edge set-up, columns here), so
// every write stays inside the colour and depth buffers.
#include <algorithm>
#include <type_traits>

#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_quality.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_texture.h"
#include "gles/span_internal.h"

namespace {

using sgl_span::TexelKind;

SglQualityState state;

// rasterFlags attribute sets of the rasterizers.
constexpr uint32_t kGouraudFlags = kSglRasterRgb | kSglRasterDepth;                       // 5
constexpr uint32_t kTextureFlags = kSglRasterDepth | kSglRasterAffine;                    // 20
constexpr uint32_t kTextureColourFlags = kTextureFlags | kSglRasterRgb;                   // 21
constexpr uint32_t kPerspFlags = kSglRasterDepth | kSglRasterPerspective;                 // 36
constexpr uint32_t kPerspColourFlags = kPerspFlags | kSglRasterRgb;                       // 37
// A textured triangle narrower and lower than this (16.16) is drawn affine.
constexpr int32_t kSmallTriangle = 0x180000;

int32_t clampUnit(int32_t c) { return c < 0 ? 0 : c > kSglOne ? kSglOne : c; }

const int32_t* colourOf(const SglContext* ctx, const SglVertex* v) {
  return ctx->useBackColor ? v->backColor : v->color;
}

// A colour at RGB565 precision, 1.0 one step above the largest value below it.
uint32_t colourKey(const int32_t* c) {
  const auto r = static_cast<uint32_t>(clampUnit(c[0]));
  const auto g = static_cast<uint32_t>(clampUnit(c[1]));
  const auto b = static_cast<uint32_t>(clampUnit(c[2]));
  return ((g >> 1) & 0xFC00u) | ((b & 0x1F000u) << 7) | ((r >> 9) & 0xF8u);
}
constexpr uint32_t kKeyOne = 0x808080;      // every channel 1.0
constexpr uint32_t kKeyNearOne = 0x787C78;  // every channel in the top RGB565 step below 1.0

// ---- Depth compares ----------------------------------------------------------------------------

struct Less {
  static bool pass(int32_t z, int32_t stored) { return z < stored; }
};
struct LessEqual {
  static bool pass(int32_t z, int32_t stored) { return z <= stored; }
};

// ---- Pixel sources -----------------------------------------------------------------------------
// Each gives the RGB565 colour of the current pixel and steps to the next; skip(m) steps over m
// pixels that failed the depth test.

// The Gouraud colour: the edge's r, g, b (16.16 on the 0..255 scale) with no x prestep; the
// pixel takes the top 5, 6 and 5 bits of each integer part.
struct GouraudColour {
  int32_t r, g, b, dr, dg, db;
  GouraudColour(const SglEdge* e, int32_t skipped, const SglSpanGradients& grad)
      : dr(grad.drdx), dg(grad.dgdx), db(grad.dbdx) {
    r = sgl_span::stepBy(e->r, skipped, dr);
    g = sgl_span::stepBy(e->g, skipped, dg);
    b = sgl_span::stepBy(e->b, skipped, db);
  }
  uint32_t colour() const {
    return (static_cast<uint32_t>(r >> 19) & 31u) << 11 | (static_cast<uint32_t>(g >> 18) & 63u) << 5 |
           (static_cast<uint32_t>(b >> 19) & 31u);
  }
  void step() {
    r = sgl_wrapAdd(r, dr);
    g = sgl_wrapAdd(g, dg);
    b = sgl_wrapAdd(b, db);
  }
  void skip(int32_t m) {
    r = sgl_span::stepBy(r, m, dr);
    g = sgl_span::stepBy(g, m, dg);
    b = sgl_span::stepBy(b, m, db);
  }
};

// Error diffusion: each channel carries the part its last written pixel dropped. A value beyond
// the channel's range writes the largest (or smallest) field and keeps at most one step of error,
// so bright white never wraps to black. The errors live in the triangle's state between spans.
struct DitheredColour : GouraudColour {
  int32_t er, eg, eb;
  DitheredColour(const SglEdge* e, int32_t skipped, const SglSpanGradients& grad,
                 const int32_t* error)
      : GouraudColour(e, skipped, grad), er(error[0]), eg(error[1]), eb(error[2]) {}
  void save(int32_t* error) const {
    error[0] = er;
    error[1] = eg;
    error[2] = eb;
  }
  template <int FieldShift, int32_t MaxField>
  static uint32_t quantise(int32_t channel, int32_t& e) {
    constexpr int32_t kRest = (1 << FieldShift) - 1;
    const int32_t v = sgl_wrapAdd(channel, e);
    const int32_t field = v >> FieldShift;
    if (static_cast<uint32_t>(field) <= static_cast<uint32_t>(MaxField)) {
      e = v & kRest;
      return static_cast<uint32_t>(field);
    }
    e = v < 0 ? 0 : kRest;
    return v < 0 ? 0u : static_cast<uint32_t>(MaxField);
  }
  uint32_t colour() {
    return quantise<19, 31>(r, er) << 11 | quantise<18, 63>(g, eg) << 5 | quantise<19, 31>(b, eb);
  }
};

// Nearest texels of the level as RGB565, coordinates 16.16 texels wrapping by masking.
template <TexelKind K>
struct Texels {
  const uint8_t* texels;
  const uint8_t* palette;
  uint32_t widthMask, heightMask, log2Width;
  uint32_t at(int32_t s, int32_t t) const {
    const uint32_t index = ((static_cast<uint32_t>(t) >> 16) & heightMask) << log2Width |
                           ((static_cast<uint32_t>(s) >> 16) & widthMask);
    constexpr int kByteShift = 16 - sgl_span::texelShift<K>();  // log2 of the texel's bytes
    return sgl_span::texelWord<K>(texels, palette, index << kByteShift) & 0xFFFFu;
  }
};

struct AffineCoords {
  int32_t s, t, ds, dt;
  void step() {
    s = sgl_wrapAdd(s, ds);
    t = sgl_wrapAdd(t, dt);
  }
  void skip(int32_t m) {
    s = sgl_span::stepBy(s, m, ds);
    t = sgl_span::stepBy(t, m, dt);
  }
};

// Perspective-correct coordinates along a whole span: one interval of 16 pixels after another
// from the span's first pixel, whatever the depth test does (failing pixels are stepped over one
// by one). s × q and t × q carry s and t × 8, so the texel coordinate is (1/q × sq) >> (19 - log2
// size), in 16.16 texels.
struct EightfoldProjection {
  static int32_t project(int32_t w, int32_t c, uint32_t log2Size) {
    return static_cast<int32_t>(
        static_cast<uint64_t>((static_cast<int64_t>(w) * c) >> (19 - static_cast<int>(log2Size))));
  }
};
struct PerspCoords : sgl_span::PerspCoordsOf<EightfoldProjection> {
  void skip(int32_t m) {
    for (int32_t i = 0; i < m; ++i) step();
  }
};

// The texel written unchanged.
template <class Coords, class Tx>
struct TexelOnly {
  Coords c;
  const Tx& tx;
  uint32_t colour() const { return tx.at(c.s, c.t); }
  void step() { c.step(); }
  void skip(int32_t m) { c.skip(m); }
};

// The texel modulated by the colour: the top five bits of red and blue, the integer part of green;
// with one uniform colour, the RGB565 product with that colour.
template <class Coords, class Tx>
struct TexelTimesColour {
  Coords c;
  const Tx& tx;
  GouraudColour k;
  bool uniform;
  uint32_t colour() const {
    const uint32_t t = tx.at(c.s, c.t);
    if (uniform) return sgl_span::modulate565(t, k.colour());
    const uint32_t red5 = static_cast<uint32_t>(k.r >> 19) & 31u;
    const uint32_t blue5 = static_cast<uint32_t>(k.b >> 19) & 31u;
    const uint32_t green8 = static_cast<uint32_t>(k.g >> 16) & 255u;
    return ((red5 * (t >> 11)) >> 5) << 11 | ((((t >> 5) & 63u) * green8) >> 8) << 5 |
           ((blue5 * (t & 31u)) >> 5);
  }
  void step() {
    c.step();
    k.step();
  }
  void skip(int32_t m) {
    c.skip(m);
    k.skip(m);
  }
};

// ---- The span loop -----------------------------------------------------------------------------

struct Span {
  int32_t first;    // first pixel drawn
  int32_t count;    // pixels drawn
  int32_t skipped;  // pixels between the span's own first pixel and `first` (clipping)
  int32_t xOffset;  // 16.16 from the edge's x to the centre of `first`
};

// Pixels from ceil(x - 0.5) to floor(xRight - 0.5), within the clip rectangle's columns.
bool spanOf(const SglContext* ctx, const SglEdge* e, Span& span) {
  const int64_t own = (static_cast<int64_t>(e->x) + 0x8000) >> 16;
  int64_t last = (static_cast<int64_t>(e->xRight) - 0x8000) >> 16;
  const int64_t first = std::max<int64_t>(own, ctx->clipLeft >> 16);
  last = std::min<int64_t>(last, (ctx->clipRight >> 16) - 1);
  if (last < first) return false;
  span.first = static_cast<int32_t>(first);
  span.count = static_cast<int32_t>(last - first + 1);
  span.skipped = static_cast<int32_t>(first - own);
  span.xOffset = static_cast<int32_t>((first << 16) + 0x8000 - e->x);
  return true;
}

// A passing pixel writes its depth and colour; after a failing pixel the loop runs ahead over the
// following failing pixels with depth alone and steps the colour source over all of them at once.
// The source comes by value and goes back at the end: as a local the loop keeps it in registers
// (no depth store can alias it).
template <class Cmp, class Source>
Source drawSpan(const SglContext* ctx, const SglEdge* e, const Span& span, Source src) {
  const int32_t pixel = sgl_spanScratch()->rowBase + span.first;
  int32_t* depth = ctx->surface.depthBuffer + pixel;
  uint16_t* colour = static_cast<uint16_t*>(ctx->surface.colorBuffer) + pixel;
  const int32_t dz = sgl_spanScratch()->grad.dzdx;
  const int32_t count = span.count;
  int32_t z = sgl_span::atOffset(e->zLeft, span.xOffset, dz);
  for (int32_t i = 0; i < count;) {
    if (Cmp::pass(z, depth[i])) {
      depth[i] = z;
      colour[i] = static_cast<uint16_t>(src.colour());
      src.step();
      z = sgl_wrapAdd(z, dz);
      ++i;
    } else {
      int32_t j = i;
      do {
        z = sgl_wrapAdd(z, dz);
        ++j;
      } while (j < count && !Cmp::pass(z, depth[j]));
      src.skip(j - i);
      i = j;
    }
  }
  return src;
}

// ---- Triangle set-up ---------------------------------------------------------------------------

enum class Coords { kNone, kAffine, kPersp };

struct Setup {
  bool colour;
  Coords coords;
  bool quarterW;  // perspective w ratios divided by 4 (cancels in the division by q)
};

bool begin(SglContext*& ctx) {
  ctx = sgl_currentContext();
  return ctx != nullptr && sgl_spanScratch() != nullptr && ctx->surface.colorBuffer != nullptr &&
         ctx->surface.depthBuffer != nullptr;
}

// Level 0 of unit 0's bound texture into the state; false when there is none to sample.
bool bindLevel(const SglContext* ctx) {
  const SglTexture* tex = ctx->boundTexture[0];
  const SglTextureLevel* level = tex != nullptr ? tex->levels[0] : nullptr;
  if (level == nullptr || level->texels == nullptr) return false;
  state.level = level;
  state.widthMask = level->width - 1;
  state.heightMask = level->height - 1;
  state.log2Width = level->log2Width;
  state.log2Height = level->log2Height;
  return true;
}

// The working vertices S0, S1, S2 from c, b, a, and the perspective records.
void setupVertices(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c,
                   const Setup& how, SglPerspectiveRecord* q) {
  SglVertex* const src[3] = {c, b, a};
  int32_t maxW = a->clip[3];
  for (SglVertex* v : src) maxW = std::max(maxW, v->clip[3]);
  const int64_t rMax = sgl_fixedRecip(maxW);
  for (int i = 0; i < 3; ++i) {
    const SglVertex& v = *src[i];
    SglVertex& o = state.vertex[i];
    state.input[i] = src[i];
    o = SglVertex{};
    o.winX = v.winX;
    o.winY = v.winY;
    o.winZ = v.winZ;
    o.invW = v.invW;
    if (how.colour) {
      const int32_t* col = colourOf(ctx, state.uniformColour ? c : &v);
      for (int k = 0; k < 4; ++k) o.color[k] = clampUnit(col[k]) * 255;
    }
    if (how.coords == Coords::kAffine) {
      o.tex[0][0] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[0][0]) << state.log2Width);
      o.tex[0][1] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[0][1]) << state.log2Height);
    } else if (how.coords == Coords::kPersp) {
      o.tex[0][0] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[0][0]) << 3);
      o.tex[0][1] = static_cast<int32_t>(static_cast<uint32_t>(v.tex[0][1]) << 3);
      o.wRatio = static_cast<int32_t>(static_cast<uint64_t>((v.clip[3] * rMax) >> 16));
      if (how.quarterW) o.wRatio >>= 2;
      SglPerspectiveRecord& r = q[i];
      r = SglPerspectiveRecord{};
      r.q = sgl_fixedRecip(o.wRatio);
      r.sq[0] = static_cast<int32_t>(static_cast<uint64_t>((static_cast<int64_t>(o.tex[0][0]) * r.q) >> 16));
      r.tq[0] = static_cast<int32_t>(static_cast<uint64_t>((static_cast<int64_t>(o.tex[0][1]) * r.q) >> 16));
    }
  }
}

// Gradients and edges of the working vertices for the attributes of `flags` (unit 0's
// coordinates only): false when the triangle has no height.
bool sgl_qrSetupEdges(uint32_t flags, const SglPerspectiveRecord* q) {
  SglSpanScratch* w = sgl_spanScratch();
  const SglVertex* s = state.vertex;
  int top, mid, bottom;
  sgl_tri::sortByY(s, &top, &mid, &bottom);
  if (s[top].winY == s[bottom].winY) return false;
  w->rasterFlags = flags;
  sgl_tri::setupGradients(s, q, &w->grad, flags, 1u);
  state.edges = sgl_tri::Edges{};
  sgl_tri::setupEdges(s, q, top, mid, bottom, flags, 1u, state.edges);
  return true;
}

// Walks the scan lines of the edges just set up: span(edge) draws one line, then the edge stepper
// of `kind` advances the walking record.
template <class SpanRoutine>
void walkLines(const SglContext* ctx, uint32_t flags, int kind, SpanRoutine&& span) {
  const SglEdgeStepper step =
      sgl_selectEdgeStepper(kind, (flags & kSglRasterPerspective) != 0 ? 1 : 0);
  sgl_tri::walkTriangle(state.edges, ctx->surface.width, [&](SglEdge* e) {
    span(e);
    step(e);
  });
}

// Calls body(texels) with the texel fetch specialised for the bound level's layout.
template <class Body>
void withTexels(Body&& body) {
  const auto* texels = static_cast<const uint8_t*>(state.level->texels);
  const auto* palette = static_cast<const uint8_t*>(state.level->palette);
  sgl_span::withTexelKind(state.level, [&]<TexelKind K>() {
    const Texels<K> tx{texels, palette, state.widthMask, state.heightMask, state.log2Width};
    body(tx);
  });
}

bool isSmall(const SglVertex* a, const SglVertex* b, const SglVertex* c) {
  const int64_t w = static_cast<int64_t>(std::max({a->winX, b->winX, c->winX})) -
                    std::min({a->winX, b->winX, c->winX});
  const int64_t h = static_cast<int64_t>(std::max({a->winY, b->winY, c->winY})) -
                    std::min({a->winY, b->winY, c->winY});
  return w < kSmallTriangle && h < kSmallTriangle;
}

// ---- The span routines -------------------------------------------------------------------------
// Each draws the pixels of one scan line of the walking record within the clip rectangle.

AffineCoords affineAt(const SglEdge* e, const Span& span) {
  const SglSpanGradients& g = sgl_spanScratch()->grad;
  return AffineCoords{sgl_span::atOffset(e->s[0], span.xOffset, g.dsdx[0]),
                      sgl_span::atOffset(e->t[0], span.xOffset, g.dtdx[0]), g.dsdx[0], g.dtdx[0]};
}

// The coarser prestep of the modulating rasterizer: (dsdx >> 14) × (offset >> 2), formed in 64 bits.
AffineCoords affineCoarseAt(const SglEdge* e, const Span& span) {
  const SglSpanGradients& g = sgl_spanScratch()->grad;
  auto prestep = [&](int32_t start, int32_t d) {
    const int64_t p = static_cast<int64_t>(d >> 14) * (span.xOffset >> 2);
    return sgl_wrapAdd(start, static_cast<int32_t>(static_cast<uint64_t>(p)));
  };
  return AffineCoords{prestep(e->s[0], g.dsdx[0]), prestep(e->t[0], g.dtdx[0]), g.dsdx[0],
                      g.dtdx[0]};
}

PerspCoords perspAt(const SglEdge* e, const Span& span) {
  PerspCoords c;
  c.init(e, 0, &span.xOffset, state.level);
  c.beginRun(span.count);
  return c;
}

void sgl_qrSpanGouraud(const SglContext* ctx, const SglEdge* e) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Less>(ctx, e, span, GouraudColour(e, span.skipped, sgl_spanScratch()->grad));
}

void sgl_qrSpanDither(const SglContext* ctx, const SglEdge* e) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Less>(ctx, e, span,
                 DitheredColour(e, span.skipped, sgl_spanScratch()->grad, state.ditherError))
      .save(state.ditherError);
}

// The texel written; z <= stored (the affine texel rasterizer) or z < stored (Cmp).
template <class Cmp, class Tx>
void sgl_qrSpanTexture(const SglContext* ctx, const SglEdge* e, const Tx& tx) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Cmp>(ctx, e, span, TexelOnly<AffineCoords, Tx>{affineAt(e, span), tx});
}

template <class Tx>
void sgl_qrSpanTextureColour(const SglContext* ctx, const SglEdge* e, const Tx& tx) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Less>(ctx, e, span,
                 TexelTimesColour<AffineCoords, Tx>{
                     affineCoarseAt(e, span), tx,
                     GouraudColour(e, span.skipped, sgl_spanScratch()->grad),
                     state.uniformColour != 0});
}

template <class Tx>
void sgl_qrSpanTexturePersp(const SglContext* ctx, const SglEdge* e, const Tx& tx) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Less>(ctx, e, span, TexelOnly<PerspCoords, Tx>{perspAt(e, span), tx});
}

template <class Tx>
void sgl_qrSpanTextureColourPersp(const SglContext* ctx, const SglEdge* e, const Tx& tx) {
  Span span;
  if (!spanOf(ctx, e, span)) return;
  drawSpan<Less>(ctx, e, span,
                 TexelTimesColour<PerspCoords, Tx>{
                     perspAt(e, span), tx,
                     GouraudColour(e, span.skipped, sgl_spanScratch()->grad),
                     state.uniformColour != 0});
}

// ---- The rasterizers by attribute set ----------------------------------------------------------

void drawGouraud(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c, bool dither) {
  setupVertices(ctx, a, b, c, Setup{true, Coords::kNone, false}, nullptr);
  if (!sgl_qrSetupEdges(kGouraudFlags, nullptr)) return;
  if (dither) {
    state.ditherError[0] = state.ditherError[1] = state.ditherError[2] = 0;
    walkLines(ctx, kGouraudFlags, 2, [&](SglEdge* e) { sgl_qrSpanDither(ctx, e); });
  } else {
    walkLines(ctx, kGouraudFlags, 2, [&](SglEdge* e) { sgl_qrSpanGouraud(ctx, e); });
  }
}

void drawTexture(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c) {
  setupVertices(ctx, a, b, c, Setup{false, Coords::kAffine, false}, nullptr);
  if (!sgl_qrSetupEdges(kTextureFlags, nullptr)) return;
  withTexels([&](const auto& tx) {
    walkLines(ctx, kTextureFlags, 3,
              [&](SglEdge* e) { sgl_qrSpanTexture<LessEqual>(ctx, e, tx); });
  });
}

void drawTextureColour(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c) {
  setupVertices(ctx, a, b, c, Setup{true, Coords::kAffine, false}, nullptr);
  if (!sgl_qrSetupEdges(kTextureColourFlags, nullptr)) return;
  withTexels([&](const auto& tx) {
    walkLines(ctx, kTextureColourFlags, 4,
              [&](SglEdge* e) { sgl_qrSpanTextureColour(ctx, e, tx); });
  });
}

void drawTexturePersp(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c) {
  SglPerspectiveRecord q[3];
  setupVertices(ctx, a, b, c, Setup{false, Coords::kPersp, true}, q);
  if (!sgl_qrSetupEdges(kPerspFlags, q)) return;
  withTexels([&](const auto& tx) {
    walkLines(ctx, kPerspFlags, 3, [&](SglEdge* e) { sgl_qrSpanTexturePersp(ctx, e, tx); });
  });
}

void drawTextureColourPersp(const SglContext* ctx, SglVertex* a, SglVertex* b, SglVertex* c) {
  SglPerspectiveRecord q[3];
  setupVertices(ctx, a, b, c, Setup{true, Coords::kPersp, false}, q);
  if (!sgl_qrSetupEdges(kPerspColourFlags, q)) return;
  withTexels([&](const auto& tx) {
    walkLines(ctx, kPerspColourFlags, 4,
              [&](SglEdge* e) { sgl_qrSpanTextureColourPersp(ctx, e, tx); });
  });
}

// The textured rasterizers draw a triangle without a texture to sample as a Gouraud triangle: the
// vertex colours, as an untextured triangle of the general path shows them. false: nothing more
// to draw.
bool beginTextured(SglContext*& ctx, SglVertex* a, SglVertex* b, SglVertex* c) {
  if (!begin(ctx)) return false;
  if (bindLevel(ctx)) return true;
  sgl_qualityGouraud(a, b, c);
  return false;
}

}  // namespace

const SglQualityState& sgl_qualityState() { return state; }

void sgl_qrClassifyColour(SglVertex* const* tri) {
  const SglContext* ctx = sgl_currentContext();
  state.uniformColour = 0;
  state.white = 0;
  // Flat shading draws the third vertex's colour: it alone decides.
  const uint32_t key = colourKey(colourOf(ctx, tri[2]));
  if (ctx->shadeModel != GL_FLAT && (colourKey(colourOf(ctx, tri[0])) != key ||
                                     colourKey(colourOf(ctx, tri[1])) != key)) {
    return;
  }
  state.uniformColour = 1;
  state.white = key == kKeyOne || key == kKeyNearOne ? 1 : 0;
}

void sgl_qualityGouraud(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (!begin(ctx)) return;
  SglVertex* const tri[3] = {a, b, c};
  sgl_qrClassifyColour(tri);
  if (state.uniformColour) {
    sgl_qrFillFlat(tri);
    return;
  }
  drawGouraud(ctx, a, b, c, false);
}

void sgl_qualityDither(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (!begin(ctx)) return;
  SglVertex* const tri[3] = {a, b, c};
  sgl_qrClassifyColour(tri);
  drawGouraud(ctx, a, b, c, true);
}

void sgl_qualityTexture(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (beginTextured(ctx, a, b, c)) drawTexture(ctx, a, b, c);
}

void sgl_qualityTextureColour(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (!beginTextured(ctx, a, b, c)) return;
  SglVertex* const tri[3] = {a, b, c};
  sgl_qrClassifyColour(tri);
  if (state.white) {
    drawTexture(ctx, a, b, c);
  } else {
    drawTextureColour(ctx, a, b, c);
  }
}

void sgl_qualityTexturePersp(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (!beginTextured(ctx, a, b, c)) return;
  if (isSmall(a, b, c)) {
    drawTexture(ctx, a, b, c);
  } else {
    drawTexturePersp(ctx, a, b, c);
  }
}

void sgl_qualityTextureColourPersp(SglVertex* a, SglVertex* b, SglVertex* c) {
  SglContext* ctx;
  if (!beginTextured(ctx, a, b, c)) return;
  SglVertex* const tri[3] = {a, b, c};
  sgl_qrClassifyColour(tri);
  if (state.white) {
    sgl_qualityTexturePersp(a, b, c);
  } else if (isSmall(a, b, c)) {
    drawTextureColour(ctx, a, b, c);
  } else {
    drawTextureColourPersp(ctx, a, b, c);
  }
}

SglTriangleRasterizer sgl_selectQualityRasterizer(uint32_t hint) {
  switch (hint) {
    case 0x11103:
    case 0x11104: return sgl_qualityGouraud;
    case 0x11105: return sgl_qualityDither;
    case 0x11106: return sgl_qualityTexture;
    case 0x11107: return sgl_qualityTextureColour;
    case 0x11108: return sgl_qualityTexturePersp;
    case 0x11109: return sgl_qualityTextureColourPersp;
    default: return nullptr;
  }
}
