// Spans, lines, rectangles and triangles; the raster state, the dirty rectangle, colour to pixel
// and anchors.
#include "lcdui/raster.h"

#include <algorithm>
#include <utility>

#include "lcdui/lcdui_services.h"
#include "lcdui/raster_internal.h"

namespace vorn {

using raster::Bresenham;
using raster::clampTo;
using raster::rowAt;

LcduiScreen lcdui_screen = {};

void Vorn_setScreenImageBuffer(ImageBuffer* buffer) {
  lcdui_screen.drawSlot = buffer;
  lcdui_screen.slot3d = buffer;
}

ImageBuffer* Vorn_screenImageBuffer() { return lcdui_screen.slot3d; }

void Vorn_addDirtyRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  LcduiScreen& s = lcdui_screen;
  s.dirtyMinX = std::min(s.dirtyMinX, x1);
  s.dirtyMinY = std::min(s.dirtyMinY, y1);
  s.dirtyMaxX = std::max(s.dirtyMaxX, x2);
  s.dirtyMaxY = std::max(s.dirtyMaxY, y2);
}

bool gfx_setupRaster(RasterState& s, const GraphicsRecord& g) {
  s.target = g.target;
  s.screen = false;
  if (s.target == nullptr) {
    // A Graphics without target buffer draws into the screen's buffer, when there is one.
    s.target = lcdui_screen.drawSlot;
    s.screen = true;
  }
  if (s.target == nullptr || s.target->pixels == 0) return false;
  const ImageBuffer& t = *s.target;
  s.clipX1 = std::max(g.clipX1, 0);
  s.clipY1 = std::max(g.clipY1, 0);
  s.clipX2 = static_cast<int32_t>(std::min<int64_t>(g.clipX2, t.width));
  s.clipY2 = static_cast<int32_t>(std::min<int64_t>(g.clipY2, t.height));
  s.pixel = g.pixel;
  s.stroke = g.stroke;
  s.dotA = 3;
  s.dotB = 0;
  s.pixels = reinterpret_cast<uint8_t*>(imagePixels(t));
  s.stride = t.stride;
  return true;
}

void gfx_markDirty(const RasterState& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (!s.screen) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, s.clipX1);
  y1 = std::max<int64_t>(y1, s.clipY1);
  x2 = std::min<int64_t>(x2, s.clipX2 - 1);
  y2 = std::min<int64_t>(y2, s.clipY2 - 1);
  if (x1 > x2 || y1 > y2) return;
  Vorn_addDirtyRect(static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                    static_cast<int32_t>(y2));
}

int32_t gfx_fillSpan(int64_t x1, int64_t x2, int64_t y, RasterState& s) {
  if (y < s.clipY1 || y >= s.clipY2) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (x2 < s.clipX1 || x1 >= s.clipX2) return 0;
  x1 = std::max<int64_t>(x1, s.clipX1);
  x2 = std::min<int64_t>(x2, s.clipX2 - 1);
  if (x1 > x2) return 1;
  uint16_t* p = rowAt(s, y) + x1;
  const int64_t n = x2 - x1 + 1;
  if (s.stroke == kStrokeSolid) {
    raster::fillPixels(p, n, s.pixel);
  } else {
    for (int64_t i = 0; i < n; ++i) {
      if (gfx_dotStep(s.dotA)) p[i] = s.pixel;
    }
  }
  return 1;
}

namespace {

// A vertical run at column x from y1 to y2 (either order), cut to the clip, written downwards.
void verticalRun(RasterState& s, int64_t x, int64_t y1, int64_t y2) {
  if (y1 > y2) std::swap(y1, y2);
  if (x < s.clipX1 || x >= s.clipX2) return;
  y1 = std::max<int64_t>(y1, s.clipY1);
  y2 = std::min<int64_t>(y2, s.clipY2 - 1);
  if (y1 > y2) return;
  uint16_t* p = rowAt(s, y1) + x;
  const int64_t stride = s.stride / 2;
  const bool solid = s.stroke == kStrokeSolid;
  for (int64_t y = y1; y <= y2; ++y, p += stride) {
    if (solid || gfx_dotStep(s.dotA)) *p = s.pixel;
  }
}

// The first and last k of [0, dM] at which a coordinate c0 + step x offset(k) lies in [lo, hi],
// offset(k) = k for the major axis; false when none does.
bool majorRange(int64_t c0, int64_t lo, int64_t hi, int64_t dM, int64_t& k1, int64_t& k2) {
  k1 = std::max<int64_t>(0, lo - c0);
  k2 = std::min<int64_t>(dM, hi - c0);
  return k1 <= k2;
}

// The same for the minor axis, whose offset after k steps is line.minorAt(k), stepping by sign.
bool minorRange(const Bresenham& line, int64_t c0, int32_t sign, int64_t lo, int64_t hi, int64_t& k1,
                int64_t& k2) {
  int64_t m1 = sign > 0 ? lo - c0 : c0 - hi;
  int64_t m2 = sign > 0 ? hi - c0 : c0 - lo;
  m1 = std::max<int64_t>(m1, 0);
  m2 = std::min<int64_t>(m2, line.dm);
  if (m1 > m2) return false;
  k1 = line.firstReaching(m1);
  k2 = line.firstReaching(m2 + 1) - 1;
  return k1 <= k2;
}

// The general Bresenham line. Only the steps whose pixel lies inside the clip are walked: the clip
// is turned into a range of steps on each axis, and the walk starts at the first step of both.
void bresenhamLine(RasterState& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t adx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int64_t ady = y2 > y1 ? y2 - y1 : y1 - y2;
  const bool yMajor = adx <= ady;
  // Drawn from the end with the smaller major coordinate.
  if (yMajor ? y1 > y2 : x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const Bresenham line{yMajor ? ady : adx, yMajor ? adx : ady};
  const int64_t major0 = yMajor ? y1 : x1;
  const int64_t minor0 = yMajor ? x1 : y1;
  const int32_t minorSign = (yMajor ? x2 >= x1 : y2 >= y1) ? 1 : -1;
  const int64_t majorLo = yMajor ? s.clipY1 : s.clipX1;
  const int64_t majorHi = (yMajor ? s.clipY2 : s.clipX2) - 1;
  const int64_t minorLo = yMajor ? s.clipX1 : s.clipY1;
  const int64_t minorHi = (yMajor ? s.clipX2 : s.clipY2) - 1;
  int64_t a1, a2, b1, b2;
  if (!majorRange(major0, majorLo, majorHi, line.dM, a1, a2)) return;
  if (!minorRange(line, minor0, minorSign, minorLo, minorHi, b1, b2)) return;
  const int64_t kFirst = std::max(a1, b1);
  const int64_t kLast = std::min(a2, b2);
  if (kFirst > kLast) return;

  int64_t minor = line.minorAt(kFirst);
  int64_t error = line.errorAt(kFirst, minor);
  const int64_t stepUp = 2 * line.dm;
  const int64_t stepMinor = 2 * (line.dm - line.dM);
  const int64_t stride = s.stride / 2;
  // Pointer steps of the major and the minor axis.
  const int64_t majorStep = yMajor ? stride : 1;
  const int64_t minorStep = yMajor ? minorSign : minorSign * stride;
  const int64_t px = yMajor ? minor0 + minorSign * minor : major0 + kFirst;
  const int64_t py = yMajor ? major0 + kFirst : minor0 + minorSign * minor;
  uint16_t* p = rowAt(s, py) + px;
  const bool solid = s.stroke == kStrokeSolid;
  for (int64_t k = kFirst;; ++k) {
    if (solid || gfx_dotStep(s.dotA)) *p = s.pixel;
    if (k == kLast) break;
    if (error >= 0) {
      p += minorStep;
      error += stepMinor;
    } else {
      error += stepUp;
    }
    p += majorStep;
  }
}

void drawLine(RasterState& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (x1 == x2) {
    verticalRun(s, x1, y1, y2);
  } else if (y1 == y2) {
    gfx_fillSpan(std::min(x1, x2), std::max(x1, x2), y1, s);
  } else {
    bresenhamLine(s, x1, y1, x2, y2);
  }
}

void fillBox(RasterState& s, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (width < 1 || height < 1) return;
  const int64_t x1 = std::max<int64_t>(x, s.clipX1);
  const int64_t y1 = std::max<int64_t>(y, s.clipY1);
  const int64_t x2 = std::min<int64_t>(x + width, s.clipX2);
  const int64_t y2 = std::min<int64_t>(y + height, s.clipY2);
  if (x1 >= x2 || y1 >= y2) return;
  uint16_t* row = rowAt(s, y1) + x1;
  const int64_t stride = s.stride / 2;
  for (int64_t r = y1; r < y2; ++r, row += stride) raster::fillPixels(row, x2 - x1, s.pixel);
}

}  // namespace

void gfx_drawLine(const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s)) return;
  drawLine(s, x1, y1, x2, y2);
  gfx_markDirty(s, x1, y1, x2, y2);
}

void gfx_fillRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height) {
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s) || width < 1 || height < 1) return;
  fillBox(s, x, y, width, height);
  gfx_markDirty(s, x, y, x + width - 1, y + height - 1);
}

void gfx_drawRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (width < 0 || height < 0) return;
  if (width == 0 || height == 0) {
    gfx_drawLine(g, x, y, x + width, y + height);
    return;
  }
  // The outline covers width + 1 by height + 1 pixels.
  if ((width == 1 || height == 1) && (g.stroke == kStrokeSolid || (width == 1 && height == 1))) {
    RasterState s;
    if (!gfx_setupRaster(s, g) || clipEmpty(s)) return;
    fillBox(s, x, y, width + 1, height + 1);
    gfx_markDirty(s, x, y, x + width, y + height);
    return;
  }
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s)) return;
  const int64_t r = x + width;
  const int64_t b = y + height;
  // Each side starts the dotted pattern afresh.
  const int64_t sides[4][4] = {{x, y, r, y}, {r, y, r, b}, {r, b, x, b}, {x, b, x, y}};
  for (const auto& side : sides) {
    s.dotA = 3;
    s.dotB = 0;
    drawLine(s, side[0], side[1], side[2], side[3]);
  }
  gfx_markDirty(s, x, y, r, b);
}

// ---- Triangles ----------------------------------------------------------------------------------

namespace {

// A triangle edge from its upper to its lower end, walked as a Bresenham line.
struct TriangleEdge {
  int64_t xu, yu, xl, yl;
  int32_t sx;  // +1 when the lower x >= the upper x (the edge runs right)
  bool xMajor;
  Bresenham line;
  int64_t minX, maxX;  // the x extent, clamped into the clip

  // The y-major walk position, valid from start(); x-major rows are found by division.
  int64_t row = 0;
  int64_t minor = 0;
  int64_t error = 0;
  int64_t nextFirst = 0;  // x-major: the first step of the current row

  void make(int64_t ax, int64_t ay, int64_t bx, int64_t by, const RasterState& s) {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    xu = ax;
    yu = ay;
    xl = bx;
    yl = by;
    sx = xl >= xu ? 1 : -1;
    const int64_t adx = sx > 0 ? xl - xu : xu - xl;
    const int64_t ady = yl - yu;
    xMajor = adx > ady;
    line = xMajor ? Bresenham{adx, ady} : Bresenham{ady, adx};
    minX = clampTo(std::min(xu, xl), s.clipX1, s.clipX2 - 1);
    maxX = clampTo(std::max(xu, xl), s.clipX1, s.clipX2 - 1);
  }
  bool horizontal() const { return yu == yl; }

  // Positions the walk at row y (yu <= y <= yl).
  void start(int64_t y) {
    row = y;
    const int64_t r = y - yu;
    if (xMajor) {
      nextFirst = line.firstReaching(r);
    } else {
      minor = line.minorAt(r);
      error = line.errorAt(r, minor);
    }
  }
  // The leftmost and rightmost x of the edge's pixels on the current row, then moves to the next.
  void runAndAdvance(int64_t& left, int64_t& right) {
    if (xMajor) {
      const int64_t first = nextFirst;
      nextFirst = line.firstReaching(row - yu + 1);
      const int64_t last = std::min(nextFirst - 1, line.dM);
      left = sx > 0 ? xu + first : xu - last;
      right = sx > 0 ? xu + last : xu - first;
    } else {
      left = right = xu + sx * minor;
      if (error >= 0) {
        ++minor;
        error += 2 * (line.dm - line.dM);
      } else {
        error += 2 * line.dm;
      }
    }
    ++row;
  }
};

// Rows y1..y2 (inclusive) between the left and the right edge; the span's x range is limited to
// the left edge's min x and the right edge's max x for the pass.
void trianglePass(RasterState& s, TriangleEdge& left, TriangleEdge& right, int64_t y1, int64_t y2) {
  y1 = std::max<int64_t>(y1, s.clipY1);
  y2 = std::min<int64_t>(y2, s.clipY2 - 1);
  if (y1 > y2) return;
  const int32_t clipX1 = s.clipX1;
  const int32_t clipX2 = s.clipX2;
  s.clipX1 = static_cast<int32_t>(left.minX);
  s.clipX2 = static_cast<int32_t>(right.maxX + 1);
  left.start(y1);
  right.start(y1);
  for (int64_t y = y1; y <= y2; ++y) {
    int64_t l1, l2, r1, r2;
    left.runAndAdvance(l1, l2);
    right.runAndAdvance(r1, r2);
    gfx_fillSpan(l1, r2, y, s);
  }
  s.clipX1 = clipX1;
  s.clipX2 = clipX2;
}

}  // namespace

void gfx_fillTriangle(const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                      int64_t x3, int64_t y3) {
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s)) return;
  const bool same12 = x1 == x2 && y1 == y2;
  const bool same23 = x2 == x3 && y2 == y3;
  const bool same13 = x1 == x3 && y1 == y3;
  if ((x1 == x2 && x2 == x3) || (y1 == y2 && y2 == y3) || same12 || same23 || same13) {
    drawLine(s, x1, y1, x2, y2);
    s.dotA = 3;
    s.dotB = 0;
    drawLine(s, x2, y2, x3, y3);
  } else {
    TriangleEdge edges[3];
    edges[0].make(x1, y1, x2, y2, s);
    edges[1].make(x2, y2, x3, y3, s);
    edges[2].make(x1, y1, x3, y3, s);
    // By upper y, horizontal edges last.
    std::stable_sort(edges, edges + 3, [](const TriangleEdge& a, const TriangleEdge& b) {
      if (a.horizontal() != b.horizontal()) return b.horizontal();
      return a.yu < b.yu;
    });
    TriangleEdge* left = &edges[0];
    TriangleEdge* right = &edges[1];
    bool swapSides = left->xu > right->xu;
    if (left->xu == right->xu) {
      const raster::Wide lhs = raster::Wide{right->yl - right->yu} * (left->xl - left->xu);
      const raster::Wide rhs = raster::Wide{right->xl - right->xu} * (left->yl - left->yu);
      swapSides = lhs > rhs;
    }
    if (swapSides) std::swap(left, right);
    TriangleEdge& third = edges[2];
    if (third.horizontal()) {
      trianglePass(s, *left, *right, left->yu, std::max(left->yl, right->yl));
    } else {
      TriangleEdge*& shorter = left->yl <= right->yl ? left : right;
      trianglePass(s, *left, *right, left->yu, shorter->yl - 1);
      // The shorter edge's last row belongs to the second pass, whose span ends at the third
      // edge: a flat shorter edge can reach further along that row, so its own run is filled too.
      TriangleEdge sameEdge = *shorter;
      trianglePass(s, *shorter, sameEdge, shorter->yl, shorter->yl);
      shorter = &third;
      trianglePass(s, *left, *right, third.yu, std::max(left->yl, right->yl));
    }
  }
  const int64_t minX = std::min({x1, x2, x3});
  const int64_t maxX = std::max({x1, x2, x3});
  const int64_t minY = std::min({y1, y2, y3});
  const int64_t maxY = std::max({y1, y2, y3});
  gfx_markDirty(s, minX, minY, maxX, maxY);
}

// ---- Colour, anchors ----------------------------------------------------------------------------

namespace {

// Grey palettes of 1, 2 and 4-bit displays (0x00RRGGBB).
constexpr uint32_t kGrey2[4] = {0x000000, 0x6F7B6F, 0x94A394, 0xAEC0AE};
constexpr uint32_t kGrey4[16] = {0x000000, 0x3A403A, 0x4D544D, 0x5B645B, 0x667166, 0x707B70,
                                 0x788578, 0x808D80, 0x879587, 0x8D9C8D, 0x93A393, 0x99A999,
                                 0x9FAF9F, 0xA4B5A4, 0xA9BAA9, 0xAEC0AE};

}  // namespace

uint16_t gfx_colorToPixelAtDepth(uint32_t colour, int32_t grey, bool isGrey, int32_t depth) {
  if (depth >= 8) return Vorn_rgb888To565(colour & 0xFFFFFF);
  if (!isGrey) {
    const uint32_t r = (colour >> 16) & 0xFF;
    const uint32_t gr = (colour >> 8) & 0xFF;
    const uint32_t b = colour & 0xFF;
    grey = static_cast<int32_t>((gr * 150 + r * 76 + b * 29) >> 8);
  }
  const uint32_t level = static_cast<uint32_t>(grey) & 0xFF;
  switch (depth) {
    case 1: return Vorn_rgb888To565(level > 127 ? 0xAEC0AE : 0x000000);
    case 2: return Vorn_rgb888To565(kGrey2[level >> 6]);
    case 4: return Vorn_rgb888To565(kGrey4[level >> 4]);
    default: return 0;
  }
}

int32_t jpl_lcdui_checkAnchor(int32_t anchor, int32_t forbidden) {
  if (anchor == 0) return 1;
  if (anchor < 1 || anchor > 127 || (anchor & forbidden) != 0) return 0;
  const int32_t h = anchor & (kAnchorHCenter | kAnchorLeft | kAnchorRight);
  const int32_t v = anchor & (kAnchorVCenter | kAnchorTop | kAnchorBottom | kAnchorBaseline);
  const auto single = [](int32_t bits) { return bits != 0 && (bits & (bits - 1)) == 0; };
  return single(h) && single(v) ? 1 : 0;
}

void gfx_applyAnchor(int32_t anchor, int64_t width, int64_t height, int64_t& x, int64_t& y) {
  switch (anchor & (kAnchorHCenter | kAnchorLeft | kAnchorRight)) {
    case kAnchorHCenter: x -= width >> 1; break;
    case kAnchorRight: x -= width; break;
    default: break;
  }
  switch (anchor & (kAnchorVCenter | kAnchorTop | kAnchorBottom)) {
    case kAnchorVCenter: y -= height >> 1; break;
    case kAnchorBottom: y -= height; break;
    default: break;
  }
}

}  // namespace vorn
