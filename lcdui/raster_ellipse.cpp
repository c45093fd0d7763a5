// Arcs and rounded rectangles: the midpoint ellipse with its four quadrants, each drawn wholly,
// not at all, or cut by the boundary rays of the arc's start and end angles.
//
// The ellipse core produces the points of one quadrant in quadrant-local offsets (x, y >= 0, x
// outwards, y away from the centre row); each quadrant maps them to the target with its signs,
// the straight extensions (rounded rectangles) and the odd-size offsets.
#include <algorithm>
#include <utility>

#include "lcdui/raster.h"
#include "lcdui/raster_internal.h"

namespace vorn {

using raster::Wide;

namespace {

// 65536 x sin((k + 1) degrees), rounded: sin 1 to sin 89.
constexpr uint16_t kSine[89] = {
    1144,  2287,  3430,  4572,  5712,  6850,  7987,  9121,  10252, 11380,
    12505, 13626, 14742, 15855, 16962, 18064, 19161, 20252, 21336, 22415,
    23486, 24550, 25607, 26656, 27697, 28729, 29753, 30767, 31772, 32768,
    33754, 34729, 35693, 36647, 37590, 38521, 39441, 40348, 41243, 42126,
    42995, 43852, 44695, 45525, 46341, 47143, 47930, 48703, 49461, 50203,
    50931, 51643, 52339, 53020, 53684, 54332, 54963, 55578, 56175, 56756,
    57319, 57865, 58393, 58903, 59396, 59870, 60326, 60764, 61183, 61584,
    61966, 62328, 62672, 62997, 63303, 63589, 63856, 64104, 64332, 64540,
    64729, 64898, 65048, 65177, 65287, 65376, 65446, 65496, 65526,
};
static_assert(sizeof(kSine) / sizeof(kSine[0]) == 89);

// Quadrant states.
enum : int32_t {
  kOutside = 0,  // no point of the quadrant is in the arc
  kInside = 1,   // the whole quadrant is
  kAxisSide = 2, // the part on the axis side of ray 0
  kEdgeSide = 3, // the part on the edge side of ray 0
  kOutsideRays = 4, // all but the part between the rays
  kBetweenRays = 5, // the part between the rays
};

// The boundary ray of an angle: its point on the ellipse in quadrant-local offsets, which side
// test applies (x-major: compare x, else y), and for fills the state of a Bresenham walk from the
// point towards the centre.
struct Ray {
  int64_t bx = 0;
  int64_t by = 0;
  bool xMajor = false;
  // Walk state.
  int64_t x = 0;
  int64_t y = 0;
  int64_t lastX = 0;
  int64_t error = 0;
  int64_t incMinor = 0;  // error increment without a minor step
  int64_t incBoth = 0;   // error increment with a minor step
  bool yIsMajor = false;

  void make(int32_t angle, int32_t q0, bool oddQuadrant, int64_t w, int64_t h) {
    const int32_t d = angle - q0;
    const int32_t dd = oddQuadrant ? 90 - d : d;
    if (dd == 0) {
      bx = w >> 1;
      by = 0;
      xMajor = false;
    } else if (dd == 90) {
      bx = 0;
      by = h >> 1;
      xMajor = true;
    } else {
      bx = static_cast<int64_t>((uint64_t{kSine[89 - dd]} * static_cast<uint64_t>(w)) >> 17);
      by = static_cast<int64_t>((uint64_t{kSine[dd - 1]} * static_cast<uint64_t>(h)) >> 17);
      const Wide lhs = Wide{(h * h) >> 2} * (bx + 1);
      const Wide rhs = (Wide{(w * w) >> 2} * (2 * by - 1)) >> 1;
      xMajor = lhs < rhs;
    }
    x = bx;
    y = by;
    lastX = bx;
    yIsMajor = by >= bx;
    const int64_t major = yIsMajor ? by : bx;
    const int64_t minor = yIsMajor ? bx : by;
    if (bx == 0 || by == 0) {
      error = -1;
      incMinor = 0;
      incBoth = 0;
    } else {
      error = 2 * minor - major;
      incMinor = 2 * minor;
      incBoth = 2 * (minor - major);
    }
  }

  bool axisSide(int64_t px, int64_t py) const { return xMajor ? px <= bx : py >= by; }
  bool edgeSide(int64_t px, int64_t py) const { return xMajor ? px >= bx : py <= by; }
  bool strictlyBeyond(int64_t px, int64_t py) const { return xMajor ? px > bx : py < by; }
  bool reaches(int64_t row) const { return y >= row; }

  // One step towards the centre; false at the centre.
  bool step() {
    if (yIsMajor ? y == 0 : x == 0) return false;
    const bool minorStep = error >= 0;
    error += minorStep ? incBoth : incMinor;
    if (yIsMajor) {
      --y;
      if (minorStep) --x;
    } else {
      --x;
      if (minorStep) --y;
    }
    return true;
  }
  // The y of the next step (the current y at the centre).
  int64_t nextY() const {
    if (yIsMajor) return y == 0 ? y : y - 1;
    return (x == 0 || error < 0) ? y : y - 1;
  }
  // The x of the first step whose y is at most row.
  int64_t outerX(int64_t row) {
    while (y > row && step()) {
    }
    lastX = x;
    return x;
  }
  // The x of the last step whose y is at least row.
  int64_t innerX(int64_t row) {
    while (nextY() >= row && step()) {
    }
    lastX = x;
    return x;
  }
};

// The arc's start and end angles in 0..359; equal angles mean a full turn.
void arcAngles(int32_t start, int64_t arc, int32_t& from, int32_t& to) {
  int64_t end = start + arc;
  int64_t begin = start;
  if (arc > 360) begin = end = 0;
  from = static_cast<int32_t>(begin % 360);
  to = static_cast<int32_t>(end % 360);
}

struct Quadrant {
  int32_t state = kOutside;
  Ray ray[2];
  int32_t ySign = 0;
  int32_t xSign = 0;
};

// One ellipse drawing: the raster state, the centre, the straight extensions, the odd-size
// offsets and the four quadrants (0 upper right, 1 upper left, 2 lower left, 3 lower right).
struct Ellipse {
  RasterState* s;
  int64_t cx, cy;
  int64_t extX, extY;
  int64_t oddW, oddH;
  Quadrant q[4];

  void init(RasterState& state) {
    s = &state;
    static constexpr int32_t ySigns[4] = {-1, -1, 1, 1};
    static constexpr int32_t xSigns[4] = {1, -1, -1, 1};
    for (int i = 0; i < 4; ++i) {
      q[i].ySign = ySigns[i];
      q[i].xSign = xSigns[i];
      q[i].state = kInside;
    }
  }

  int64_t pointX(const Quadrant& quad, int64_t x) const {
    return cx + (extX + x) * quad.xSign + (quad.xSign > 0 ? oddW : 0);
  }
  int64_t pointY(const Quadrant& quad, int64_t y) const {
    return cy + (extY + y) * quad.ySign + (quad.ySign > 0 ? oddH : 0);
  }

  // The ellipse of an arc over the box x, y, w, h (the outline covers x to x + w): radii w >> 1
  // and h >> 1, centre, odd offsets and quadrants. Returns the radii.
  std::pair<int64_t, int64_t> setupArc(RasterState& state, int64_t x, int64_t y, int64_t w, int64_t h,
                                       int32_t start, int64_t arc) {
    init(state);
    const int64_t a = w >> 1;
    const int64_t b = h >> 1;
    cx = x + a;
    cy = y + b;
    extX = extY = 0;
    oddW = w & 1;
    oddH = h & 1;
    int32_t from, to;
    arcAngles(start, arc, from, to);
    classify(from, to, w, h);
    return {a, b};
  }

  // Classifies the quadrants for an arc from start to end (degrees 0..359; equal: a full turn),
  // with the sizes w and h that the rays are measured on.
  void classify(int32_t start, int32_t end, int64_t w, int64_t h) {
    if (start == end) return;  // all quadrants inside
    for (int32_t i = 0; i < 4; ++i) {
      Quadrant& quad = q[i];
      const int32_t q0 = 90 * i;
      const bool odd = (i & 1) != 0;
      const bool inside = start <= end ? (start <= q0 && q0 <= end) : (q0 >= start || q0 <= end);
      int32_t state = inside ? kInside : kOutside;
      int n = 0;
      if (start >= q0 && start <= q0 + 90) quad.ray[n++].make(start, q0, odd, w, h);
      if (end >= q0 && end <= q0 + 90) quad.ray[n++].make(end, q0, odd, w, h);
      if (n == 1) {
        if (inside) {
          if (end == q0 + 90 || start == q0) {
            state = kInside;
          } else if (end != q0 && start != q0 + 90) {
            state = odd ? kAxisSide : kEdgeSide;
          } else {
            state = kOutside;
          }
        } else {
          state = start != q0 + 90 ? (odd ? kEdgeSide : kAxisSide) : kOutside;
        }
      } else if (n == 2) {
        if (inside && start == q0 + 90 && end == q0) {
          state = kOutside;
        } else if (inside && start != q0) {
          state = kOutsideRays;
          if (odd) std::swap(quad.ray[0], quad.ray[1]);
        } else if (inside && end == q0 + 90) {
          state = kInside;
        } else {
          state = kBetweenRays;
          if (!odd) std::swap(quad.ray[0], quad.ray[1]);
        }
      }
      quad.state = state;
    }
  }

  // Whether an outline point of the quadrant is in the arc.
  static bool admits(const Quadrant& quad, int64_t x, int64_t y) {
    const Ray& r0 = quad.ray[0];
    const Ray& r1 = quad.ray[1];
    switch (quad.state) {
      case kInside: return true;
      case kAxisSide: return r0.axisSide(x, y);
      case kEdgeSide: return r0.edgeSide(x, y);
      case kOutsideRays: return r0.axisSide(x, y) || r1.edgeSide(x, y);
      case kBetweenRays: return r0.edgeSide(x, y) && !r1.strictlyBeyond(x, y);
      default: return false;
    }
  }

  void plotPoint(const Quadrant& quad, int64_t x, int64_t y) {
    if (!admits(quad, x, y)) return;
    const int64_t px = pointX(quad, x);
    const int64_t py = pointY(quad, y);
    if (px < s->clipX1 || px >= s->clipX2 || py < s->clipY1 || py >= s->clipY2) return;
    raster::rowAt(*s, py)[px] = s->pixel;
  }

  // The outline: every quadrant with a solid stroke; dotted, counter A decides quadrants 3 and 1
  // and counter B quadrants 0 and 2, both advancing on every point.
  void outlinePlot(int64_t x, int64_t y) {
    if (s->stroke == kStrokeSolid) {
      for (const Quadrant& quad : q) plotPoint(quad, x, y);
      return;
    }
    const bool a = gfx_dotStep(s->dotA);
    const bool b = gfx_dotStep(s->dotB);
    if (b) plotPoint(q[0], x, y);
    if (a) plotPoint(q[1], x, y);
    if (b) plotPoint(q[2], x, y);
    if (a) plotPoint(q[3], x, y);
  }

  // The quadrant-local span [from, to] of row y.
  void quadrantSpan(const Quadrant& quad, int64_t from, int64_t to, int64_t y) {
    const int64_t odd = quad.xSign > 0 ? oddW : 0;
    const int64_t x1 = cx + quad.xSign * from + (from != 0 ? odd : 0);
    const int64_t x2 = cx + quad.xSign * to + (to != 0 ? odd : 0);
    gfx_fillSpan(x1, x2, pointY(quad, y), *s);
  }

  // The start of an edge-side span: the inner x of the ray when it is near the row, else where
  // its walk last stopped.
  static int64_t edgeStart(Ray& r, int64_t y) { return r.y >= y - 1 ? r.innerX(y) : r.lastX; }

  void fillQuadrant(Quadrant& quad, int64_t x, int64_t y) {
    Ray& r0 = quad.ray[0];
    Ray& r1 = quad.ray[1];
    switch (quad.state) {
      case kInside:
        quadrantSpan(quad, 0, x, y);
        break;
      case kAxisSide:
        if (r0.axisSide(x, y) || !r0.reaches(y)) {
          quadrantSpan(quad, 0, x, y);
        } else {
          quadrantSpan(quad, 0, r0.outerX(y), y);
        }
        break;
      case kEdgeSide:
        if (r0.edgeSide(x, y)) quadrantSpan(quad, edgeStart(r0, y), x, y);
        break;
      case kOutsideRays:
        if (r0.axisSide(x, y)) {
          quadrantSpan(quad, 0, x, y);
        } else if (r1.edgeSide(x, y)) {
          if (r0.reaches(y)) quadrantSpan(quad, 0, r0.outerX(y), y);
          quadrantSpan(quad, edgeStart(r1, y), x, y);
        } else if (r0.reaches(y)) {
          quadrantSpan(quad, 0, r0.outerX(y), y);
        }
        break;
      case kBetweenRays:
        if (!r0.edgeSide(x, y)) break;
        if (!r1.strictlyBeyond(x, y)) {
          quadrantSpan(quad, edgeStart(r0, y), x, y);
        } else if (r0.y < y - 1) {
          if (r1.reaches(y)) quadrantSpan(quad, r0.lastX, r1.outerX(y), y);
        } else {
          const int64_t from = r0.innerX(y);
          const int64_t to = r1.reaches(y) ? r1.outerX(y) : r1.x;
          quadrantSpan(quad, from, to, y);
        }
        break;
      default:
        break;
    }
  }

  // The fill: per half (lower, then upper) one whole row when both of its quadrants are inside,
  // else each quadrant's own part.
  void fillPlot(int64_t x, int64_t y) {
    static constexpr int halves[2][2] = {{2, 3}, {0, 1}};
    for (const auto& half : halves) {
      Quadrant& qa = q[half[0]];
      Quadrant& qb = q[half[1]];
      if (qa.state == kInside && qb.state == kInside) {
        gfx_fillSpan(cx - extX - x, cx + extX + oddW + x, pointY(qa, y), *s);
      } else {
        fillQuadrant(qa, x, y);
        fillQuadrant(qb, x, y);
      }
    }
  }
};

// The midpoint ellipse of radii a and b, in integers of type T (64-bit while a^2 b^2 fits, else
// 128-bit), calling plot(x, y) for every point of one quadrant from (0, b) to (a, 0).
template <class T, class Plot>
void ellipseCore(int64_t a, int64_t b, Plot&& plot) {
  plot(int64_t{0}, b);
  const T a2 = T{a} * a;
  const T b2 = T{b} * b;
  T t = (2 * T{b} - 1) * a2;
  T d = (a2 >> 2) - a2 * b + b2;
  int64_t x = 0;
  int64_t y = b;
  T sx = b2;
  T u = 3 * b2;
  while (sx < (t >> 1)) {
    if (d >= 0) {
      d += u + (2 - 2 * T{y}) * a2;
      --y;
      t -= 2 * a2;
    } else {
      d += u;
    }
    ++x;
    plot(x, y);
    sx += b2;
    u += 2 * b2;
  }
  const T xx = 2 * T{x} + 1;
  d = (T{y} - 1) * (T{y} - 1) * a2 - a2 * b2 + ((xx * xx * b2) >> 2);
  T v = (2 * T{x} + 2) * b2;
  while (y > 0) {
    const T r = 3 - 2 * T{y};
    if (d < 0) {
      ++x;
      d += r * a2 + v;
      v += 2 * b2;
    } else {
      d += r * a2;
    }
    --y;
    plot(x, y);
  }
  while (x < a) {
    ++x;
    plot(x, int64_t{0});
  }
}

template <class Plot>
void runEllipse(int64_t a, int64_t b, Plot&& plot) {
  if (a < 32768 && b < 32768) {
    ellipseCore<int64_t>(a, b, plot);
  } else {
    ellipseCore<Wide>(a, b, plot);
  }
}

// Whether the box [x1, x2] x [y1, y2] (inclusive) misses the clip.
bool missesClip(const RasterState& s, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return x2 < s.clipX1 || x1 >= s.clipX2 || y2 < s.clipY1 || y1 >= s.clipY2;
}

}  // namespace

void gfx_normaliseArc(int64_t start, int64_t arc, int32_t& startOut, int64_t& arcOut) {
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  int64_t m = start % 360;
  if (m < 0) m += 360;
  startOut = static_cast<int32_t>(m);
  arcOut = arc;
}

void gfx_drawArc(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                 int32_t start, int64_t arc) {
  if (width < 0 || height < 0 || arc == 0) return;
  if (width < 2 || height < 2) {
    gfx_drawLine(g, x, y, x + width, y + height);
    return;
  }
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s) || missesClip(s, x, y, x + width, y + height)) return;
  Ellipse e;
  const auto [a, b] = e.setupArc(s, x, y, width, height, start, arc);
  runEllipse(a, b, [&e](int64_t px, int64_t py) { e.outlinePlot(px, py); });
  gfx_markDirty(s, x, y, x + width, y + height);
}

void gfx_fillArc(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                 int32_t start, int64_t arc) {
  if (width < 0 || height < 0 || arc == 0) return;
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s)) return;
  if (width < 2 || height < 2) {
    if (width == 1 && height == 1) {
      gfx_fillSpan(x, x, y, s);
      gfx_markDirty(s, x, y, x, y);
    }
    return;
  }
  // The fill covers x to x + width - 1.
  const int64_t w = width - 1;
  const int64_t h = height - 1;
  if (missesClip(s, x, y, x + w, y + h)) return;
  Ellipse e;
  const auto [a, b] = e.setupArc(s, x, y, w, h, start, arc);
  runEllipse(a, b, [&e](int64_t px, int64_t py) { e.fillPlot(px, py); });
  gfx_markDirty(s, x, y, x + w, y + h);
}

void gfx_drawRoundRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                       int64_t arcWidth, int64_t arcHeight) {
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s) || missesClip(s, x, y, x + width, y + height)) return;
  const int64_t aw = raster::clampTo(arcWidth, 0, width);
  const int64_t ah = raster::clampTo(arcHeight, 0, height);
  const int64_t a = aw >> 1;
  const int64_t b = ah >> 1;
  Ellipse e;
  e.init(s);
  e.extX = (width - (aw & ~int64_t{1})) >> 1;
  e.extY = (height - (ah & ~int64_t{1})) >> 1;
  e.cx = x + e.extX + a;
  e.cy = y + e.extY + b;
  e.oddW = width & 1;
  e.oddH = height & 1;
  runEllipse(a, b, [&e](int64_t px, int64_t py) { e.outlinePlot(px, py); });
  const int64_t right = x + 2 * (e.extX + a) + e.oddW;
  const int64_t bottom = y + 2 * (e.extY + b) + e.oddH;
  const int64_t top1 = x + a + 1;
  const int64_t top2 = x + 2 * e.extX + a + e.oddW;
  const int64_t side1 = y + b + 1;
  const int64_t side2 = y + 2 * e.extY + b + e.oddH - 1;
  const int64_t lines[4][4] = {
      {top1, y, top2, y}, {top1, bottom, top2, bottom}, {x, side1, x, side2}, {right, side1, right, side2}};
  for (const auto& l : lines) {
    GraphicsRecord line = g;
    gfx_drawLine(line, l[0], l[1], l[2], l[3]);
  }
  gfx_markDirty(s, x, y, right, bottom);
}

void gfx_fillRoundRect(const GraphicsRecord& g, int64_t x, int64_t y, int64_t width, int64_t height,
                       int64_t arcWidth, int64_t arcHeight) {
  RasterState s;
  if (!gfx_setupRaster(s, g) || clipEmpty(s) || missesClip(s, x, y, x + width - 1, y + height - 1)) return;
  const int64_t w1 = width - 1;
  const int64_t h1 = height - 1;
  const int64_t ah = std::min(std::max<int64_t>(arcHeight, 0), h1);
  const int64_t aw = std::min(std::max<int64_t>(arcWidth, 0), w1);
  const int64_t a = aw >> 1;
  const int64_t b = ah >> 1;
  Ellipse e;
  e.init(s);
  e.extX = (w1 - (aw & ~int64_t{1})) >> 1;
  e.extY = (h1 - (ah & ~int64_t{1})) >> 1;
  e.cx = x + e.extX + a;
  e.cy = y + e.extY + b;
  e.oddW = w1 & 1;
  e.oddH = h1 & 1;
  runEllipse(a, b, [&e](int64_t px, int64_t py) { e.fillPlot(px, py); });
  gfx_fillRect(g, x, y + b + 1, width, h1 - (ah & ~int64_t{1}) - 1);
  gfx_markDirty(s, x, y, x + w1, y + h1);
}

}  // namespace vorn
