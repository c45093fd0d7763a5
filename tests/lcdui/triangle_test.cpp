// Triangles against a reference that walks every pixel of the three Bresenham edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "lcdui/raster.h"
#include "tests/lcdui/lcdui_fixture.h"

namespace vorn {
namespace {

using test::TestImage;

constexpr uint16_t kInk = 0xFFFF;

// An edge walked pixel by pixel from its upper to its lower end; per row its leftmost and
// rightmost pixel.
struct WalkedEdge {
  int64_t xu, yu, xl, yl;
  int64_t minX, maxX;
  std::map<int64_t, std::pair<int64_t, int64_t>> rows;

  WalkedEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    xu = ax, yu = ay, xl = bx, yl = by;
    minX = std::min(xu, xl);
    maxX = std::max(xu, xl);
    const int64_t sx = xl >= xu ? 1 : -1;
    const int64_t adx = std::llabs(xl - xu), ady = yl - yu;
    const bool xMajor = adx > ady;
    const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    int64_t x = xu, y = yu, e = 2 * minor - major;
    for (int64_t k = 0; k <= major; ++k) {
      auto it = rows.find(y);
      if (it == rows.end()) {
        rows[y] = {x, x};
      } else {
        it->second.first = std::min(it->second.first, x);
        it->second.second = std::max(it->second.second, x);
      }
      if (e >= 0) {
        if (xMajor) ++y; else x += sx;
        e += 2 * (minor - major);
      } else {
        e += 2 * minor;
      }
      if (xMajor) x += sx; else ++y;
    }
  }
  bool horizontal() const { return yu == yl; }
};

// The filling rules over walked edges: passes from the top vertex, spans from the left edge's
// leftmost to the right edge's rightmost pixel, limited to the edges' x extents and the clip.
void referenceTriangle(TestImage& image, const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, int64_t x3, int64_t y3) {
  std::vector<WalkedEdge> e = {WalkedEdge(x1, y1, x2, y2), WalkedEdge(x2, y2, x3, y3), WalkedEdge(x1, y1, x3, y3)};
  std::stable_sort(e.begin(), e.end(), [](const WalkedEdge& a, const WalkedEdge& b) {
    if (a.horizontal() != b.horizontal()) return b.horizontal();
    return a.yu < b.yu;
  });
  const WalkedEdge* left = &e[0];
  const WalkedEdge* right = &e[1];
  bool swap = left->xu > right->xu;
  if (left->xu == right->xu) {
    swap = static_cast<__int128>(right->yl - right->yu) * (left->xl - left->xu) >
           static_cast<__int128>(right->xl - right->xu) * (left->yl - left->yu);
  }
  if (swap) std::swap(left, right);
  const auto clampX = [&g](int64_t v) { return std::clamp<int64_t>(v, g.clipX1, g.clipX2 - 1); };
  const auto pass = [&](const WalkedEdge* l, const WalkedEdge* r, int64_t from, int64_t to) {
    const int64_t limit1 = clampX(l->minX), limit2 = clampX(r->maxX);
    for (int64_t y = from; y <= to; ++y) {
      if (y < g.clipY1 || y >= g.clipY2) continue;
      int64_t a = l->rows.at(y).first, b = r->rows.at(y).second;
      if (a > b) std::swap(a, b);
      a = std::max(a, limit1);
      b = std::min(b, limit2);
      for (int64_t x = a; x <= b; ++x) image.set(static_cast<int32_t>(x), static_cast<int32_t>(y), g.pixel);
    }
  };
  if (e[2].horizontal()) {
    pass(left, right, left->yu, std::max(left->yl, right->yl));
  } else {
    const WalkedEdge*& shorter = left->yl <= right->yl ? left : right;
    const int64_t middle = shorter->yl;
    pass(left, right, left->yu, middle - 1);
    pass(shorter, shorter, middle, middle);
    shorter = &e[2];
    pass(left, right, middle, std::max(left->yl, right->yl));
  }
}

bool degenerate(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
  return (x1 == x2 && x2 == x3) || (y1 == y2 && y2 == y3) || (x1 == x2 && y1 == y2) ||
         (x2 == x3 && y2 == y3) || (x1 == x3 && y1 == y3);
}

TEST(Triangles, MatchTheReferenceOverWalkedEdgesInAnyClip) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-15, 55);
  TestImage drawn(40, 40), expected(40, 40);
  for (int i = 0; i < 1500; ++i) {
    int64_t p[6];
    for (int64_t& v : p) v = coord(rng);
    if (degenerate(p[0], p[1], p[2], p[3], p[4], p[5])) continue;
    const int32_t cx1 = std::max(0, coord(rng) / 2), cy1 = std::max(0, coord(rng) / 2);
    GraphicsRecord g = drawn.graphics(kInk);
    g.clipX1 = cx1;
    g.clipY1 = cy1;
    g.clipX2 = std::min(40, cx1 + 30);
    g.clipY2 = std::min(40, cy1 + 22);
    drawn.fill(0);
    expected.fill(0);
    gfx_fillTriangle(g, p[0], p[1], p[2], p[3], p[4], p[5]);
    referenceTriangle(expected, g, p[0], p[1], p[2], p[3], p[4], p[5]);
    ASSERT_EQ(drawn.pixels(), expected.pixels())
        << p[0] << "," << p[1] << " " << p[2] << "," << p[3] << " " << p[4] << "," << p[5];
  }
}

TEST(Triangles, FilledRowsIncludeEveryPixelOfTheThreeEdges) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(0, 39);
  TestImage image(40, 40);
  for (int i = 0; i < 500; ++i) {
    int64_t p[6];
    for (int64_t& v : p) v = coord(rng);
    if (degenerate(p[0], p[1], p[2], p[3], p[4], p[5])) continue;
    image.fill(0);
    gfx_fillTriangle(image.graphics(kInk), p[0], p[1], p[2], p[3], p[4], p[5]);
    for (const WalkedEdge& edge : {WalkedEdge(p[0], p[1], p[2], p[3]), WalkedEdge(p[2], p[3], p[4], p[5]),
                                   WalkedEdge(p[0], p[1], p[4], p[5])}) {
      for (const auto& [y, run] : edge.rows) {
        for (int64_t x = run.first; x <= run.second; ++x) {
          ASSERT_NE(image.at(static_cast<int32_t>(x), static_cast<int32_t>(y)), 0)
              << p[0] << "," << p[1] << " " << p[2] << "," << p[3] << " " << p[4] << "," << p[5] << ": " << x << "," << y << "\n" << image.ascii();
        }
      }
    }
  }
}

TEST(Triangles, DegenerateTrianglesDrawTheirFirstTwoEdgesAsLines) {
  TestImage image(8, 6), lines(8, 6);
  // Two equal points, and three points on one row.
  gfx_fillTriangle(image.graphics(kInk), 1, 1, 6, 4, 1, 1);
  gfx_fillTriangle(image.graphics(kInk), 0, 5, 7, 5, 3, 5);
  gfx_drawLine(lines.graphics(kInk), 1, 1, 6, 4);
  gfx_drawLine(lines.graphics(kInk), 6, 4, 1, 1);
  gfx_drawLine(lines.graphics(kInk), 0, 5, 7, 5);
  EXPECT_EQ(image.ascii(), lines.ascii());
}

TEST(Triangles, LargeTrianglesMatchTheReferenceAndHugeOnesReturnAtOnce) {
  const int64_t large[][6] = {{-9000, -7000, 12000, 33, 17, 15000},
                              {-20000, 20, 20000, 21, 5, 25},          // long flat x-major edges
                              {30, -30000, 31, 30000, -40, 0},         // tall thin
                              {-5000, -5000, 5000, 5031, 6000, -4990}};
  for (const auto& p : large) {
    TestImage drawn(64, 48), expected(64, 48);
    gfx_fillTriangle(drawn.graphics(kInk), p[0], p[1], p[2], p[3], p[4], p[5]);
    referenceTriangle(expected, drawn.graphics(kInk), p[0], p[1], p[2], p[3], p[4], p[5]);
    EXPECT_EQ(drawn.pixels(), expected.pixels()) << p[0];
  }
  TestImage image(64, 48);
  const int64_t big = int64_t{1} << 33;
  const auto t0 = std::chrono::steady_clock::now();
  gfx_fillTriangle(image.graphics(kInk), -big, -big, big, 3, 7, big);
  gfx_fillTriangle(image.graphics(kInk), -big, 10, big, 11, 0, 12);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 50.0);
  EXPECT_EQ(test::drawnPixels(image).size(), 64u * 48u);
}

}  // namespace
}  // namespace vorn
