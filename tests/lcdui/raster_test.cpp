// Spans, lines, rectangles and triangles: the edge cases as small golden pictures, and properties
// against plain reference walkers that visit every pixel (clipped drawings equal unclipped ones
// cropped; huge coordinates cost no time).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "lcdui/raster.h"
#include "tests/lcdui/lcdui_fixture.h"

namespace vorn {
namespace {

using test::TestImage;

constexpr uint16_t kInk = 0xFFFF;

// Runs f and returns the milliseconds it took.
template <class F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The Bresenham line of the drawing rules, walked pixel by pixel over every step: from the end
// with the smaller major coordinate, error 2 minor - major, each pixel written when inside the
// clip, and the first pixel outside after a written one ending the line.
void referenceLine(TestImage& image, const GraphicsRecord& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const auto inside = [&g](int64_t x, int64_t y) {
    return x >= g.clipX1 && x < g.clipX2 && y >= g.clipY1 && y < g.clipY2;
  };
  int32_t dot = 3;
  const auto put = [&](int64_t x, int64_t y) {
    if (g.stroke == kStrokeSolid || gfx_dotStep(dot)) image.set(static_cast<int32_t>(x), static_cast<int32_t>(y), g.pixel);
  };
  if (x1 == x2 || y1 == y2) {
    // Axis lines: every pixel of the run inside the clip, in order.
    const bool vertical = x1 == x2;
    int64_t a = vertical ? y1 : x1;
    int64_t b = vertical ? y2 : x2;
    if (a > b) std::swap(a, b);
    for (int64_t v = a; v <= b; ++v) {
      const int64_t x = vertical ? x1 : v;
      const int64_t y = vertical ? v : y1;
      if (inside(x, y)) put(x, y);
    }
    return;
  }
  const int64_t adx = std::llabs(x2 - x1);
  const int64_t ady = std::llabs(y2 - y1);
  const bool yMajor = adx <= ady;
  if (yMajor ? y1 > y2 : x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t major = yMajor ? ady : adx;
  const int64_t minor = yMajor ? adx : ady;
  const int64_t minorStep = (yMajor ? x2 >= x1 : y2 >= y1) ? 1 : -1;
  int64_t x = x1, y = y1, error = 2 * minor - major;
  bool written = false;
  for (int64_t k = 0; k <= major; ++k) {
    if (inside(x, y)) {
      put(x, y);
      written = true;
    } else if (written) {
      break;
    }
    if (error >= 0) {
      (yMajor ? x : y) += minorStep;
      error += 2 * (minor - major);
    } else {
      error += 2 * minor;
    }
    (yMajor ? y : x) += 1;
  }
}

GraphicsRecord withClip(GraphicsRecord g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  g.clipX1 = x1;
  g.clipY1 = y1;
  g.clipX2 = x2;
  g.clipY2 = y2;
  return g;
}

// ---- Spans and the dotted stroke -----------------------------------------------------------------

TEST(Lines, DottedLineDrawsFourAndSkipsThreeFromTheFirstVisiblePixel) {
  TestImage image(12, 1);
  gfx_drawLine(image.graphics(kInk, kStrokeDotted), 0, 0, 10, 0);
  EXPECT_EQ(image.ascii(), "####...####.\n");
  TestImage clipped(12, 1);
  gfx_drawLine(withClip(clipped.graphics(kInk, kStrokeDotted), 2, 0, 12, 1), 0, 0, 10, 0);
  EXPECT_EQ(clipped.ascii(), "..####...##.\n");
}

TEST(Lines, DottedPatternRunsDownVerticalAndAlongDiagonalLines) {
  TestImage image(3, 9);
  gfx_drawLine(image.graphics(kInk, kStrokeDotted), 0, 8, 0, 0);  // ordered top to bottom
  gfx_drawLine(image.graphics(kInk, kStrokeDotted), 2, 0, 2, 0);  // a single point
  EXPECT_EQ(image.ascii(), "#.#\n#..\n#..\n#..\n...\n...\n...\n#..\n#..\n");
  TestImage diagonal(9, 9);
  gfx_drawLine(diagonal.graphics(kInk, kStrokeDotted), 8, 8, 0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(diagonal.at(i, i) != 0, i < 4 || i > 6) << i;
}

TEST(Lines, SpanStoresLeaveNeighboursAloneAtEveryAlignmentAndLength) {
  for (int32_t x1 = 0; x1 < 4; ++x1) {
    for (int32_t n = 1; n <= 40; ++n) {
      TestImage image(48, 3);
      RasterState s;
      GraphicsRecord g = image.graphics(kInk);
      ASSERT_TRUE(gfx_setupRaster(s, g));
      EXPECT_EQ(gfx_fillSpan(x1 + n - 1, x1, 1, s), 1);
      for (int32_t x = 0; x < 48; ++x) {
        EXPECT_EQ(image.at(x, 1) != 0, x >= x1 && x < x1 + n) << x1 << " " << n << " " << x;
        EXPECT_EQ(image.at(x, 0), 0);
        EXPECT_EQ(image.at(x, 2), 0);
      }
    }
  }
}

TEST(Lines, SpanReportsWhetherItsRowWasInsideTheClip) {
  TestImage image(10, 10);
  RasterState s;
  ASSERT_TRUE(gfx_setupRaster(s, withClip(image.graphics(kInk), 2, 2, 8, 8)));
  EXPECT_EQ(gfx_fillSpan(0, 9, 1, s), 0);
  EXPECT_EQ(gfx_fillSpan(0, 9, 8, s), 0);
  EXPECT_EQ(gfx_fillSpan(0, 1, 3, s), 0);   // wholly left of the clip
  EXPECT_EQ(gfx_fillSpan(8, 20, 3, s), 0);  // wholly at or right of its end
  EXPECT_EQ(gfx_fillSpan(-5, 3, 4, s), 1);
  EXPECT_EQ(image.ascii(0, 4, 10, 5), "..##......\n");
}

// ---- Lines -----------------------------------------------------------------------------------------

TEST(Lines, BresenhamLinesMatchTheReferenceWalkInEveryOctantAndClip) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-20, 60);
  TestImage drawn(40, 40), expected(40, 40);
  for (int i = 0; i < 1500; ++i) {
    const int64_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const int32_t cx1 = coord(rng) / 2, cy1 = coord(rng) / 2;
    const int32_t stroke = i % 3 == 0 ? kStrokeDotted : kStrokeSolid;
    drawn.fill(0);
    expected.fill(0);
    const GraphicsRecord g = withClip(drawn.graphics(kInk, stroke), cx1, cy1, cx1 + 25, cy1 + 17);
    gfx_drawLine(g, x1, y1, x2, y2);
    GraphicsRecord clipForRef = g;
    clipForRef.clipX1 = std::max(g.clipX1, 0);
    clipForRef.clipY1 = std::max(g.clipY1, 0);
    clipForRef.clipX2 = std::min(g.clipX2, 40);
    clipForRef.clipY2 = std::min(g.clipY2, 40);
    referenceLine(expected, clipForRef, x1, y1, x2, y2);
    ASSERT_EQ(drawn.pixels(), expected.pixels()) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST(Lines, ClippedSolidLinesAreTheUnclippedLinesCropped) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(-30, 70);
  TestImage whole(40, 40), clipped(40, 40);
  for (int i = 0; i < 1000; ++i) {
    const int64_t x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const int32_t cx1 = (coord(rng) + 30) / 3, cy1 = (coord(rng) + 30) / 3;
    const int32_t cx2 = cx1 + (coord(rng) + 30) / 3, cy2 = cy1 + (coord(rng) + 30) / 3;
    whole.fill(0);
    clipped.fill(0);
    gfx_drawLine(whole.graphics(kInk), x1, y1, x2, y2);
    gfx_drawLine(withClip(clipped.graphics(kInk), cx1, cy1, cx2, cy2), x1, y1, x2, y2);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const bool in = x >= cx1 && x < cx2 && y >= cy1 && y < cy2;
        ASSERT_EQ(clipped.at(x, y), in ? whole.at(x, y) : 0) << i << ": " << x << "," << y;
      }
    }
  }
}

TEST(Lines, LongLinesFarOutsideTheClipMatchTheReferenceWalk) {
  // Long enough that walking the invisible part matters, short enough for the reference.
  const int64_t cases[][4] = {
      {-400000, -300001, 400007, 300003}, {900000, -5, -900000, 20}, {-7, -1000000, 30, 1000000},
      {-250000, 250017, 250011, -250000}, {20, 20, 2000000, 2000013}, {-3000000, 9, 3000000, 11}};
  for (const auto& c : cases) {
    for (int32_t stroke : {kStrokeSolid, kStrokeDotted}) {
      TestImage drawn(64, 48), expected(64, 48);
      const GraphicsRecord g = withClip(drawn.graphics(kInk, stroke), 3, 2, 61, 45);
      gfx_drawLine(g, c[0], c[1], c[2], c[3]);
      referenceLine(expected, g, c[0], c[1], c[2], c[3]);
      EXPECT_EQ(drawn.pixels(), expected.pixels()) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
  }
}

TEST(Lines, HugeCoordinatesReturnAtOnce) {
  TestImage image(64, 64);
  const GraphicsRecord g = image.graphics(kInk);
  const int64_t big = int64_t{1} << 32;
  const double ms = millis([&] {
    gfx_drawLine(g, -big, -big + 1, big, big - 3);
    gfx_drawLine(g, -big, 30, big, 31);
    gfx_drawLine(g, 30, -big, 31, big);
    gfx_drawLine(g, -big, -big, -big + 5, big);  // passes far left of the image
  });
  EXPECT_LT(ms, 50.0);
  // The near-diagonal crosses the whole image.
  EXPECT_GE(test::drawnPixels(image).size(), 64u);
}

// ---- Rectangles ------------------------------------------------------------------------------------

TEST(Rectangles, EdgeCasesOfDrawRectAndFillRect) {
  struct Case {
    const char* name;
    int32_t stroke;
    int64_t x, y, w, h;
    bool fill;
    const char* picture;
  };
  const Case cases[] = {
      {"zero width is a line of height + 1", kStrokeSolid, 1, 0, 0, 5, false,
       ".#..\n.#..\n.#..\n.#..\n.#..\n.#..\n"},
      {"1 x 1 fills 2 x 2 even dotted", kStrokeDotted, 1, 1, 1, 1, false,
       "....\n.##.\n.##.\n....\n....\n....\n"},
      {"width 1 solid fills", kStrokeSolid, 0, 0, 1, 3, false, "##..\n##..\n##..\n##..\n....\n....\n"},
      {"outline", kStrokeSolid, 0, 0, 3, 4, false, "####\n#..#\n#..#\n#..#\n####\n....\n"},
      {"negative width draws nothing", kStrokeSolid, 0, 0, -1, 3, false, "....\n....\n....\n....\n....\n....\n"},
      {"fillRect zero height", kStrokeSolid, 0, 0, 3, 0, true, "....\n....\n....\n....\n....\n....\n"},
      {"fillRect ignores the stroke", kStrokeDotted, 0, 1, 4, 2, true, "....\n####\n####\n....\n....\n....\n"},
  };
  for (const Case& c : cases) {
    TestImage image(4, 6);
    const GraphicsRecord g = image.graphics(kInk, c.stroke);
    if (c.fill) {
      gfx_fillRect(g, c.x, c.y, c.w, c.h);
    } else {
      gfx_drawRect(g, c.x, c.y, c.w, c.h);
    }
    EXPECT_EQ(image.ascii(), c.picture) << c.name;
  }
}

TEST(Rectangles, EachSideOfADottedRectangleStartsThePatternAfresh) {
  TestImage image(10, 8);
  gfx_drawRect(image.graphics(kInk, kStrokeDotted), 0, 0, 9, 7);
  EXPECT_EQ(image.ascii(),
            "####...###\n"
            "#........#\n"
            "#........#\n"
            "#........#\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "####...###\n");
}

TEST(Rectangles, AClipLargerThanTheImageNeverWritesOutsideIt) {
  TestImage image(7, 5);
  const GraphicsRecord g = withClip(image.graphics(kInk), -100, -100, 100, 100);
  gfx_fillRect(g, -10, -10, 40, 40);
  gfx_drawLine(g, -50, -20, 60, 30);
  gfx_fillTriangle(g, -30, -30, 40, 2, 3, 50);
  EXPECT_EQ(test::drawnPixels(image).size(), 35u);
}

}  // namespace
}  // namespace vorn
