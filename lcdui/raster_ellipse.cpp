// Arcs and rounded rectangles: the midpoint ellipse with its four quadrants, each drawn wholly,
// not at all, or cut by the boundary rays of the arc's start and end angles.
//
// The ellipse core produces the points of one quadrant in quadrant-local offsets (x, y >= 0, x
// outwards, y away from the centre row); each quadrant maps them to the target with its signs,
// the straight extensions (rounded rectangles) and the odd-size offsets.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "lcdui/raster.h"
#include "lcdui/raster_internal.h"

namespace vorn {

using raster::Wide;

bool gfx_ellipseWalkEverything = false;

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
// test applies (x-major: compare x, else y), and for fills a Bresenham walk from the point towards
// the centre. The walk is a step index into the line, so it moves any distance at once.
struct Ray {
  int64_t bx = 0;
  int64_t by = 0;
  bool xMajor = false;
  // Walk state: the current step and its point, and the x the last walk returned.
  raster::Bresenham line{0, 0};
  bool yIsMajor = false;
  int64_t step = 0;
  int64_t x = 0;
  int64_t y = 0;
  int64_t lastX = 0;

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
      const Wide lhs = ((Wide{h} * h) >> 2) * (bx + 1);
      const Wide rhs = (((Wide{w} * w) >> 2) * (2 * by - 1)) >> 1;
      xMajor = lhs < rhs;
    }
    // The larger coordinate is the major one (y when equal); with a zero coordinate only the
    // major one moves.
    yIsMajor = by >= bx;
    const int64_t major = yIsMajor ? by : bx;
    const int64_t minor = (bx == 0 || by == 0) ? 0 : (yIsMajor ? bx : by);
    line = raster::Bresenham{major, minor};
    moveTo(0);
    lastX = bx;
  }

  void moveTo(int64_t k) {
    step = std::min(k, line.dM);
    const int64_t m = line.minorAt(step);
    x = yIsMajor ? bx - m : bx - step;
    y = yIsMajor ? by - step : by - m;
  }
  // The first step whose y is at most limit (beyond the last step when none is).
  int64_t firstStepAtOrBelow(int64_t limit) const {
    if (limit >= by) return 0;
    return yIsMajor ? by - limit : line.firstReaching(by - limit);
  }

  bool axisSide(int64_t px, int64_t py) const { return xMajor ? px <= bx : py >= by; }
  bool edgeSide(int64_t px, int64_t py) const { return xMajor ? px >= bx : py <= by; }
  bool strictlyBeyond(int64_t px, int64_t py) const { return xMajor ? px > bx : py < by; }
  bool reaches(int64_t row) const { return y >= row; }

  // The x of the first step whose y is at most row.
  int64_t outerX(int64_t row) {
    if (y > row) moveTo(std::max(step, firstStepAtOrBelow(row)));
    lastX = x;
    return x;
  }
  // The x of the last step whose y is at least row.
  int64_t innerX(int64_t row) {
    moveTo(std::max(step, firstStepAtOrBelow(row - 1) - 1));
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

// Where in quadrant-local offsets a point of the core can be visible in some quadrant: x in
// [xLo, xHi] and y in [yLo, yHi]. The core jumps over the points before the window and stops
// after it, so huge ellipses cost only their visible part.
struct Window {
  int64_t xLo, xHi, yLo, yHi;
};

// Jumps shorter than this are walked.
constexpr int64_t kShortestJump = 64;

// The midpoint ellipse of radii a and b in integers of type T (64-bit while a^2 b^2 fits, else
// 128-bit). Its decision variables are functions of the current point alone, which is what lets
// the walk start anywhere:
//   region 1 (x steps), at (x, y): d1 = b^2 (x + 1)^2 + a^2 (y^2 - y - b^2) + a^2 / 4,
//     the midpoint (x + 1, y - 1/2) against the ellipse; the walk's y at column x >= 1 is the
//     largest y with d1(x - 1, y) < 0;
//   region 2 (y steps), at (x, y): d2 = a^2 (y - 1)^2 - a^2 b^2 + b^2 (2x + 1)^2 / 4,
//     the midpoint (x + 1/2, y - 1); the x plotted at row y is the smallest x (not below the x
//     region 2 started with) with d2(x, y + 1) >= 0.
// (the quarters rounded down as the walk's own start values are).
template <class T>
struct MidpointEllipse {
  int64_t a, b;
  T a2, b2;

  MidpointEllipse(int64_t ra, int64_t rb) : a(ra), b(rb), a2(T{ra} * ra), b2(T{rb} * rb) {}

  T d1(int64_t x, int64_t y) const {
    return b2 * (T{x} + 1) * (T{x} + 1) + a2 * (T{y} * y - y - T{b} * b) + (a2 >> 2);
  }
  T d2(int64_t x, int64_t y) const {
    const T xx = 2 * T{x} + 1;
    return (T{y} - 1) * (T{y} - 1) * a2 - a2 * b2 + ((xx * xx * b2) >> 2);
  }
  bool inRegion1(int64_t x, int64_t y) const { return b2 * (T{x} + 1) < (((2 * T{y} - 1) * a2) >> 1); }

  // The region-1 y at column x >= 1.
  int64_t yAt(int64_t x) const {
    const long double f = static_cast<long double>(x) / static_cast<long double>(a);
    int64_t y = static_cast<int64_t>(static_cast<long double>(b) * std::sqrt(std::max(0.0L, 1 - f * f)) + 0.5L);
    y = std::clamp<int64_t>(y, 1, b);
    while (y < b && d1(x - 1, y + 1) < 0) ++y;
    while (y > 1 && d1(x - 1, y) >= 0) --y;
    return y;
  }
  // The first column x >= 1 whose region-1 y is at most yMax.
  int64_t firstColumnAtOrBelow(int64_t yMax) const {
    const int64_t y = yMax + 1;
    const long double fy = static_cast<long double>(y - 0.5L) / static_cast<long double>(b);
    int64_t x = static_cast<int64_t>(static_cast<long double>(a) * std::sqrt(std::max(0.0L, 1 - fy * fy)));
    x = std::clamp<int64_t>(x, 1, a + 1);
    while (x > 1 && d1(x - 2, y) >= 0) --x;
    while (x <= a && d1(x - 1, y) < 0) ++x;
    return x;
  }
  // The region-2 x plotted at row y, region 2 having started at column xStart.
  int64_t xAt(int64_t y, int64_t xStart) const {
    const long double fy = static_cast<long double>(y) / static_cast<long double>(b);
    int64_t x = static_cast<int64_t>(static_cast<long double>(a) * std::sqrt(std::max(0.0L, 1 - fy * fy)) - 0.5L);
    x = std::clamp<int64_t>(x, xStart, a);
    while (x > xStart && d2(x - 1, y + 1) >= 0) --x;
    while (x < a && d2(x, y + 1) < 0) ++x;
    return x;
  }
  // The lowest... the highest row y whose region-2 x is at least xMin; -1 when none is.
  int64_t lastRowAtOrRightOf(int64_t xMin, int64_t xStart, int64_t yTop) const {
    if (xMin <= xStart) return yTop;
    // x(y) >= xMin exactly when the midpoint (xMin - 1/2, y) is inside: d2(xMin - 1, y + 1) < 0.
    const long double fx = (static_cast<long double>(xMin) - 0.5L) / static_cast<long double>(a);
    int64_t y = static_cast<int64_t>(static_cast<long double>(b) * std::sqrt(std::max(0.0L, 1 - fx * fx)));
    y = std::clamp<int64_t>(y, -1, yTop);
    while (y >= 0 && d2(xMin - 1, y + 1) >= 0) --y;
    while (y < yTop && d2(xMin - 1, y + 2) < 0) ++y;
    return y;
  }
};

// The midpoint ellipse, calling plot(x, y) for every point of one quadrant from (0, b) to (a, 0);
// points it jumps over are counted with skip(n).
// breakpoints (fills only, else null): the columns, in ascending order, around which a fill
// plot's spans change shape.
template <class T, class Plot, class Skip>
void ellipseCore(int64_t a, int64_t b, const Window& win, bool jumps, const std::vector<int64_t>* breakpoints,
                 Plot&& plot, Skip&& skip) {
  if (jumps && (win.xLo > win.xHi || win.yLo > win.yHi)) return;
  const MidpointEllipse<T> e(a, b);
  const T a2 = e.a2;
  const T b2 = e.b2;
  plot(int64_t{0}, b);
  int64_t x = 0;
  int64_t y = b;
  // Region 1: the next plot is at column x + 1.
  if (jumps && b2 < (((2 * T{b} - 1) * a2) >> 1)) {
    const int64_t want = std::max<int64_t>(win.xLo, e.firstColumnAtOrBelow(win.yHi));
    if (want - (x + 1) > kShortestJump) {
      int64_t to = want - 1;
      if (!e.inRegion1(to, e.yAt(to))) {
        // Region 1 ends before the window: find its last loop column.
        int64_t lo = x, hi = to;  // inRegion1 holds at lo, fails at hi
        while (hi - lo > 1) {
          const int64_t mid = lo + (hi - lo) / 2;
          (e.inRegion1(mid, e.yAt(mid)) ? lo : hi) = mid;
        }
        to = hi;
      }
      skip(to - x);
      x = to;
      y = e.yAt(x);
    }
  }
  T d, t, sx, u;
  const auto startRegion1 = [&](int64_t column, int64_t row) {
    x = column;
    y = row;
    d = e.d1(x, y);
    t = (2 * T{y} - 1) * a2;
    sx = b2 * (T{x} + 1);
    u = b2 * (2 * T{x} + 3);
  };
  startRegion1(x, y);
  // Fills: a long row of the flat part is plotted at its first and last column and around each
  // breakpoint only; the spans of the columns between are nested in theirs.
  bool longRows = jumps && breakpoints != nullptr;
  int64_t rowDone = -1;
  while (sx < (t >> 1)) {
    if (jumps && (x + 1 > win.xHi || y < win.yLo)) return;
    if (longRows && y != rowDone) {
      rowDone = y;
      int64_t rowEnd = std::min(e.firstColumnAtOrBelow(y - 1) - 1, a);
      if (rowEnd - 1 > x && !e.inRegion1(rowEnd - 1, y)) {
        // Region 1 ends inside this row, after the loop column where it last holds.
        int64_t lo = x, hi = rowEnd - 1;
        while (hi - lo > 1) {
          const int64_t mid = lo + (hi - lo) / 2;
          (e.inRegion1(mid, y) ? lo : hi) = mid;
        }
        rowEnd = hi;
      }
      if (rowEnd - x > kShortestJump) {
        const int64_t row = y;
        int64_t last = x;
        const auto plotAt = [&](int64_t column) {
          if (column > last && column < rowEnd) {
            plot(column, row);
            last = column;
          }
        };
        plotAt(x + 1);
        for (int64_t p : *breakpoints) {
          for (int64_t column = p - 1; column <= p + 1; ++column) plotAt(column);
        }
        skip(rowEnd - 1 - x);
        startRegion1(rowEnd - 1, row);
      } else {
        longRows = false;  // the rows only get shorter
      }
    }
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
  // Region 2: the next plot is at row y - 1.
  const int64_t xStart = x;
  if (jumps && y > 0) {
    const int64_t want = std::max<int64_t>(-1, std::min(win.yHi, e.lastRowAtOrRightOf(win.xLo, xStart, y - 1)));
    // want -1: no row of region 2 is visible; its last row (0) is where region 3 goes on.
    if ((y - 1) - want > kShortestJump) {
      if (want < 0) {
        skip(y);
        x = e.xAt(0, xStart);
        y = 0;
      } else {
        skip((y - 1) - want);
        y = want + 1;
        x = e.xAt(y, xStart);
      }
    }
  }
  d = e.d2(x, y);
  T v = (2 * T{x} + 2) * b2;
  while (y > 0) {
    if (jumps && (y - 1 < win.yLo || x > win.xHi)) return;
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
  // Region 3: the rest of the row y = 0.
  if (jumps) {
    if (win.yLo > 0 || win.yHi < 0) return;
    const int64_t from = std::max(x, win.xLo - 1);
    if (from - x > kShortestJump) {
      skip(from - x);
      x = from;
    }
  }
  const int64_t last = jumps ? std::min(a, win.xHi) : a;
  while (x < last) {
    ++x;
    plot(x, int64_t{0});
  }
}

template <class Plot, class Skip>
void runEllipse(int64_t a, int64_t b, const Window& win, const std::vector<int64_t>* breakpoints, Plot&& plot,
                Skip&& skip) {
  const bool jumps = !gfx_ellipseWalkEverything;
  if (a < 32768 && b < 32768) {
    ellipseCore<int64_t>(a, b, win, jumps, breakpoints, plot, skip);
  } else {
    ellipseCore<Wide>(a, b, win, jumps, breakpoints, plot, skip);
  }
}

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

  // Where core points can be visible: rows of either half, and for outlines columns of either
  // side (a fill's row span reaches across the centre, so its columns do not limit it).
  Window window(bool outline) const {
    constexpr int64_t kNone = INT64_MAX;
    const auto hull = [](int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2, int64_t& lo, int64_t& hi) {
      lo = kNone;
      hi = -1;
      for (const auto& [l, h] : {std::pair{lo1, hi1}, std::pair{lo2, hi2}}) {
        if (h < 0 || l > h) continue;
        lo = std::min(lo, std::max<int64_t>(l, 0));
        hi = std::max(hi, h);
      }
    };
    Window w;
    hull(cy - extY - (s->clipY2 - 1), cy - extY - s->clipY1, s->clipY1 - cy - extY - oddH,
         s->clipY2 - 1 - cy - extY - oddH, w.yLo, w.yHi);
    if (outline) {
      hull(s->clipX1 - cx - extX - oddW, s->clipX2 - 1 - cx - extX - oddW, cx - extX - (s->clipX2 - 1),
           cx - extX - s->clipX1, w.xLo, w.xHi);
    } else {
      w.xLo = 0;
      w.xHi = kNone - 1;
    }
    return w;
  }

  // Points of a dotted outline that the core jumped over still advance the dot counters.
  void skipOutline(int64_t n) {
    if (s->stroke == kStrokeSolid) return;
    for (int64_t i = n % 7; i > 0; --i) {
      gfx_dotStep(s->dotA);
      gfx_dotStep(s->dotB);
    }
  }

  // The columns around which the fill spans of partly drawn quadrants change shape: the boundary
  // points of rays whose side test compares x.
  std::vector<int64_t> fillBreakpoints() const {
    std::vector<int64_t> columns;
    for (const Quadrant& quad : q) {
      const int rays = quad.state >= kOutsideRays ? 2 : (quad.state >= kAxisSide ? 1 : 0);
      for (int k = 0; k < rays; ++k) {
        if (quad.ray[k].xMajor) columns.push_back(quad.ray[k].bx);
      }
    }
    std::sort(columns.begin(), columns.end());
    return columns;
  }

  template <class Point>
  void run(int64_t a, int64_t b, bool outline, Point&& point) {
    if (outline) {
      runEllipse(a, b, window(true), nullptr, point, [this](int64_t n) { skipOutline(n); });
    } else {
      const std::vector<int64_t> columns = fillBreakpoints();
      runEllipse(a, b, window(false), &columns, point, [](int64_t) {});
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
        if (r0.axisSide(x, y)) {
          quadrantSpan(quad, 0, x, y);
        } else if (!r0.reaches(y)) {
          // A row above the ray's boundary point (the point is rounded down, so an x-major ray can
          // end a row below the ellipse's top): only the part on the ray's axis side.
          quadrantSpan(quad, 0, r0.xMajor ? std::min(x, r0.bx) : x, y);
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
  e.run(a, b, true, [&e](int64_t px, int64_t py) { e.outlinePlot(px, py); });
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
  e.run(a, b, false, [&e](int64_t px, int64_t py) { e.fillPlot(px, py); });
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
  e.run(a, b, true, [&e](int64_t px, int64_t py) { e.outlinePlot(px, py); });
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
  e.run(a, b, false, [&e](int64_t px, int64_t py) { e.fillPlot(px, py); });
  gfx_fillRect(g, x, y + b + 1, width, h1 - (ah & ~int64_t{1}) - 1);
  gfx_markDirty(s, x, y, x + w1, y + h1);
}

}  // namespace vorn
