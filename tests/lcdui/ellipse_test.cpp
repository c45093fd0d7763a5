// Arcs and rounded rectangles: golden pictures of the edge cases, angle normalisation, the arc's
// pixels lying in its angle range, accuracy against the true ellipse for large radii, huge arcs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "lcdui/raster.h"
#include "lcdui/raster_internal.h"
#include "tests/lcdui/lcdui_fixture.h"

namespace vorn {
namespace {

using test::TestImage;

constexpr uint16_t kInk = 0xFFFF;

void drawArc(TestImage& image, int64_t x, int64_t y, int64_t w, int64_t h, int64_t start, int64_t arc,
             int32_t stroke = kStrokeSolid) {
  int32_t s;
  int64_t a;
  gfx_normaliseArc(start, arc, s, a);
  gfx_drawArc(image.graphics(kInk, stroke), x, y, w, h, s, a);
}

void fillArc(TestImage& image, int64_t x, int64_t y, int64_t w, int64_t h, int64_t start, int64_t arc) {
  int32_t s;
  int64_t a;
  gfx_normaliseArc(start, arc, s, a);
  gfx_fillArc(image.graphics(kInk), x, y, w, h, s, a);
}

TEST(Arcs, EdgeCases) {
  TestImage empty(12, 8), full(12, 8), beyond(12, 8), twice(12, 8), line(12, 8), lineRef(12, 8);
  drawArc(empty, 1, 1, 9, 6, 45, 0);
  EXPECT_EQ(test::drawnPixels(empty).size(), 0u);
  fillArc(empty, 1, 1, 9, 6, 45, 0);
  EXPECT_EQ(test::drawnPixels(empty).size(), 0u);
  drawArc(full, 1, 1, 9, 6, 0, 360);
  drawArc(beyond, 1, 1, 9, 6, 77, 361);
  drawArc(twice, 1, 1, 9, 6, 200, -720);
  EXPECT_EQ(full.ascii(),
            "............\n"
            "...######...\n"
            "..#......#..\n"
            ".#........#.\n"
            ".#........#.\n"
            ".#........#.\n"
            "..#......#..\n"
            "...######...\n");
  EXPECT_EQ(beyond.ascii(), full.ascii());
  EXPECT_EQ(twice.ascii(), full.ascii());
  // Width 1: the line from (x, y) to (x + 1, y + height).
  drawArc(line, 2, 1, 1, 5, 0, 90);
  gfx_drawLine(lineRef.graphics(kInk), 2, 1, 3, 6);
  EXPECT_EQ(line.ascii(), lineRef.ascii());
  // A 1 x 1 fill is one pixel; other fills thinner than 2 draw nothing.
  TestImage dot(4, 4);
  fillArc(dot, 1, 2, 1, 1, 0, 90);
  fillArc(dot, 0, 0, 1, 3, 0, 360);
  EXPECT_EQ(dot.ascii(), "....\n....\n.#..\n....\n");
}

TEST(Arcs, FilledArcsAndOutlinesCoverTheirBoxes) {
  TestImage image(14, 9);
  fillArc(image, 1, 1, 12, 7, 0, 360);
  EXPECT_EQ(image.ascii(),
            "..............\n"
            "....######....\n"
            "..##########..\n"
            ".############.\n"
            ".############.\n"
            ".############.\n"
            "..##########..\n"
            "....######....\n"
            "..............\n");
}

TEST(Arcs, StartAnglesAreTakenModulo360) {
  TestImage a(40, 30), b(40, 30);
  drawArc(a, 2, 2, 35, 25, -400, 10);
  drawArc(b, 2, 2, 35, 25, 320, 10);
  EXPECT_GT(test::drawnPixels(a).size(), 0u);
  EXPECT_EQ(a.pixels(), b.pixels());
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> angle(-1000, 1000), k(-5, 5);
  for (int i = 0; i < 200; ++i) {
    const int64_t start = angle(rng), arc = angle(rng) / 2, shift = 360 * int64_t{k(rng)};
    TestImage draw1(40, 30), draw2(40, 30), fill1(40, 30), fill2(40, 30);
    drawArc(draw1, 1, 2, 37, 26, start, arc, i % 2 ? kStrokeDotted : kStrokeSolid);
    drawArc(draw2, 1, 2, 37, 26, start - shift, arc, i % 2 ? kStrokeDotted : kStrokeSolid);
    fillArc(fill1, 2, 1, 34, 27, start, arc);
    fillArc(fill2, 2, 1, 34, 27, start - shift, arc);
    ASSERT_EQ(draw1.pixels(), draw2.pixels()) << start << " " << arc;
    ASSERT_EQ(fill1.pixels(), fill2.pixels()) << start << " " << arc;
  }
}

// The angle of a pixel centre seen from the ellipse centre, scaled to a circle, 0..360
// counter-clockwise from 3 o'clock.
double pixelAngle(double px, double py, double cx, double cy, double a, double b) {
  double t = std::atan2(-(py - cy) / b, (px - cx) / a) * 180.0 / M_PI;
  return t < 0 ? t + 360.0 : t;
}
// Angular distance of t outside [start, start + arc] (0 inside).
double outsideBy(double t, double start, double arc) {
  double d = std::fmod(t - start + 720.0, 360.0);
  if (d <= arc) return 0;
  return std::min(d - arc, 360.0 - d);
}

TEST(Arcs, FilledArcsHoldThePixelsOfTheirAngleRangeAndNoOthers) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> angle(0, 359), span(1, 359), size(24, 60);
  for (int i = 0; i < 300; ++i) {
    const int64_t w = size(rng), h = size(rng), start = angle(rng), arc = span(rng);
    TestImage part(64, 64), whole(64, 64);
    fillArc(part, 1, 1, w, h, start, arc);
    fillArc(whole, 1, 1, w, h, 0, 360);
    // The fill covers 1 .. w - 1 and 1 .. h - 1.
    const double cx = 1 + (w - 1) / 2.0, cy = 1 + (h - 1) / 2.0, a = (w - 1) / 2.0, b = (h - 1) / 2.0;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const bool drawn = part.at(x, y) != 0;
        ASSERT_TRUE(!drawn || whole.at(x, y) != 0) << "outside the ellipse " << x << "," << y;
        const double r = std::hypot((x - cx) / a, (y - cy) / b) * std::min(a, b);
        if (r < 3.0) continue;  // near the centre the rays are a pixel or two apart
        const double t = pixelAngle(x, y, cx, cy, a, b);
        // Within the pixel's own angular size (plus a ray's rounding) of the range.
        const double slack = 2.5 * 180.0 / M_PI / r + 2.0;
        if (drawn) {
          ASSERT_LE(outsideBy(t, start, arc), slack) << "extra " << x << "," << y << " of " << start << "+" << arc
                                                     << " " << w << "x" << h << "\n" << part.ascii();
        } else if (whole.at(x, y) != 0) {
          ASSERT_TRUE(outsideBy(t, start + slack, arc - 2 * slack) > 0 || arc <= 2 * slack)
              << "missing " << x << "," << y << " of " << start << "+" << arc << " " << w << "x" << h << "\n"
              << part.ascii();
        }
      }
    }
  }
}

TEST(Arcs, OutlinesOfArcsArePartsOfTheWholeOutlineInTheirAngleRange) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> angle(0, 359), span(1, 359), size(24, 60);
  for (int i = 0; i < 300; ++i) {
    const int64_t w = size(rng), h = size(rng), start = angle(rng), arc = span(rng);
    TestImage part(64, 64), whole(64, 64);
    drawArc(part, 1, 1, w, h, start, arc);
    drawArc(whole, 1, 1, w, h, 0, 360);
    const double cx = 1 + w / 2.0, cy = 1 + h / 2.0, a = w / 2.0, b = h / 2.0;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        if (whole.at(x, y) == 0) {
          ASSERT_EQ(part.at(x, y), 0) << x << "," << y;
          continue;
        }
        const double t = pixelAngle(x, y, cx, cy, a, b);
        const double slack = 2.5 * 180.0 / M_PI / std::min(a, b) + 2.0;
        if (part.at(x, y) != 0) {
          ASSERT_LE(outsideBy(t, start, arc), slack) << x << "," << y << " of " << start << "+" << arc;
        } else {
          ASSERT_TRUE(outsideBy(t, start + slack, arc - 2 * slack) > 0 || arc <= 2 * slack)
              << "missing " << x << "," << y << " of " << start << "+" << arc << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST(Arcs, ACircleOfRadius300LiesWithinOnePixelOfTheTrueCircle) {
  TestImage image(604, 604);
  drawArc(image, 2, 2, 600, 600, 0, 360);
  const double c = 2 + 300;
  std::vector<bool> rowSeen(601), columnSeen(601);
  for (const auto& [x, y] : test::drawnPixels(image)) {
    EXPECT_NEAR(std::hypot(x - c, y - c), 300.0, 1.0) << x << "," << y;
    rowSeen[y - 2] = columnSeen[x - 2] = true;
  }
  // No gaps: every row and column of the box has outline pixels.
  EXPECT_EQ(std::count(rowSeen.begin(), rowSeen.end(), true), 601);
  EXPECT_EQ(std::count(columnSeen.begin(), columnSeen.end(), true), 601);
}

TEST(Arcs, LargeEllipsesStayWithinHalfAPixelOfTheTrueEllipse) {
  // Pieces of ellipses far larger than the image: the image is a window onto the outline at
  // places on both sides of the point where the midpoint walk changes its stepping axis.
  struct Case {
    int64_t a, b;
    double fraction;  // where the window sits along the quarter, as a fraction of a
  };
  const Case cases[] = {{40000, 30000, 0.3}, {40000, 30000, 0.9}, {90001, 700, 0.5}, {1000, 250000, 0.97},
                        {3000000, 2000000, 0.6}, {1 << 29, (1 << 29) - 5, 0.707}};
  for (const Case& c : cases) {
    const double xr = c.a * c.fraction;
    const double yr = c.b * std::sqrt(1 - c.fraction * c.fraction);
    TestImage image(64, 64);
    // Centre placed so that the outline point (xr, -yr) of quadrant 0 lands at (32, 32).
    const int64_t cx = 32 - static_cast<int64_t>(xr);
    const int64_t cy = 32 + static_cast<int64_t>(yr);
    drawArc(image, cx - c.a, cy - c.b, 2 * c.a, 2 * c.b, 0, 360);
    const auto pixels = test::drawnPixels(image);
    ASSERT_GT(pixels.size(), 20u) << c.a;
    for (const auto& [px, py] : pixels) {
      const long double x = px - cx, y = cy - py;
      const long double a = c.a, b = c.b;
      // Distance along the walk's stepping axis: y in the flat part, x in the steep part.
      const bool flat = b * b * x < a * a * y;
      const long double off = flat ? y - b * std::sqrt(std::max(0.0L, 1 - x * x / (a * a)))
                                   : x - a * std::sqrt(std::max(0.0L, 1 - y * y / (b * b)));
      EXPECT_LE(std::fabs(static_cast<double>(off)), 0.5 + 1e-6) << c.a << "x" << c.b << " at " << px << "," << py;
    }
  }
}

// The core jumps to the visible part of large ellipses; walking every point must draw the same.
TEST(Arcs, JumpingToTheVisiblePartDrawsWhatWalkingEveryPointDraws) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int64_t> radius(100, 40000), offset(-45000, 45000);
  std::uniform_int_distribution<int> angle(0, 359), kind(0, 4);
  TestImage jumped(48, 40), walked(48, 40);
  for (int i = 0; i < 160; ++i) {
    const int64_t w = 2 * radius(rng) + (i & 1), h = 2 * radius(rng) + ((i >> 1) & 1);
    // Place the box so that its outline crosses the image often.
    const int64_t x = offset(rng) % (w + 1) - w / 2 + (i % 3 == 0 ? 0 : (i % 3 == 1 ? -w / 2 : w / 2 - 40));
    const int64_t y = offset(rng) % (h + 1) - h / 2 + (i % 5 < 2 ? -h / 2 + 10 : 0);
    const int32_t start = angle(rng);
    const int64_t arc = i % 4 == 0 ? 360 : angle(rng) + 1;
    const int k = kind(rng);
    for (TestImage* image : {&jumped, &walked}) {
      image->fill(0);
      gfx_ellipseWalkEverything = image == &walked;
      const GraphicsRecord g = image->graphics(kInk, k == 1 ? kStrokeDotted : kStrokeSolid);
      switch (k) {
        case 0: case 1: gfx_drawArc(g, x, y, w, h, start, arc); break;
        case 2: gfx_fillArc(g, x, y, w, h, start, arc); break;
        case 3: gfx_drawRoundRect(g, x, y, w, h, w / 3, h / 2); break;
        default: gfx_fillRoundRect(g, x, y, w, h, w / 2, h / 3); break;
      }
    }
    gfx_ellipseWalkEverything = false;
    ASSERT_EQ(jumped.pixels(), walked.pixels()) << i << " kind " << k << " " << x << "," << y << " " << w << "x" << h
                                                << " " << start << "+" << arc;
  }
  // Flat fills whose long top and bottom rows cross the image where the rows end and where rays
  // near 90 and 270 degrees cut them.
  const int64_t arcs[][2] = {{85, 10}, {89, 2}, {60, 31}, {88, 184}, {0, 89}, {91, 90}, {30, 330}, {265, 10}, {269, 93}};
  const int64_t columns[] = {0, 349, 600, 1000, 1640, -349, -1000, -1640};
  for (const auto& arc : arcs) {
    for (const int64_t column : columns) {
      for (const bool top : {true, false}) {
        const int64_t w = 40001, h = 601;
        const int64_t x = 24 - column - w / 2;
        const int64_t y = top ? 3 : 36 - h;
        for (TestImage* image : {&jumped, &walked}) {
          image->fill(0);
          gfx_ellipseWalkEverything = image == &walked;
          gfx_fillArc(image->graphics(kInk), x, y, w, h, static_cast<int32_t>(arc[0]), arc[1]);
        }
        gfx_ellipseWalkEverything = false;
        ASSERT_EQ(jumped.pixels(), walked.pixels()) << arc[0] << "+" << arc[1] << " at " << column << " " << top;
      }
    }
  }
}

TEST(Arcs, HugeArcsReturnAtOnce) {
  TestImage image(64, 64);
  const auto t0 = std::chrono::steady_clock::now();
  const int64_t big = 2000000000;
  drawArc(image, -big, -big, 2 * big, 2 * big, 0, 360);    // the image is inside, the outline far away
  fillArc(image, -big, 10, 2 * big, 2 * big, 10, 170);      // the image is cut by the top of a fill
  drawArc(image, -big + 40, -100, 2 * big, 2 * big, 0, 360);  // the outline passes through the image
  gfx_fillRoundRect(image.graphics(kInk), -big, -big, 2 * big, 2 * big + 20, big, big);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 100.0);
  EXPECT_GT(test::drawnPixels(image).size(), 64u);
}

TEST(RoundRects, CornersFromTheEllipseAndStraightSides) {
  TestImage outline(14, 10), filled(14, 10);
  gfx_drawRoundRect(outline.graphics(kInk), 1, 1, 11, 7, 6, 4);
  gfx_fillRoundRect(filled.graphics(kInk), 1, 1, 11, 7, 6, 4);
  EXPECT_EQ(outline.ascii(),
            "..............\n"
            "...########...\n"
            "..#........#..\n"
            ".#..........#.\n"
            ".#..........#.\n"
            ".#..........#.\n"
            ".#..........#.\n"
            "..#........#..\n"
            "...########...\n"
            "..............\n");
  EXPECT_EQ(filled.ascii(),
            "..............\n"
            "...#######....\n"
            "..#########...\n"
            ".###########..\n"
            ".###########..\n"
            ".###########..\n"
            "..#########...\n"
            "...#######....\n"
            "..............\n"
            "..............\n");
}

}  // namespace
}  // namespace vorn
