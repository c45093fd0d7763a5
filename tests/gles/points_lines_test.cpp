// Points and lines: which pixels a DDA line and a point cover, their colours, depth, fog and
// texels through the per-fragment path, point sprites, and the guards of degenerate input.
#include <algorithm>
#include <cstring>

#include "gles/sgl_pipeline.h"
#include "gles/sgl_points.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"

namespace {

constexpr int32_t kOne = 0x10000;

int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

class PointLineTest : public SurfaceTest {
 protected:
  void open(int w, int h) {
    openSurface(w, h);
    glClearDepthx(kOne);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // A vertex at window position (x, y) (y down), white unless given a colour.
  static SglVertex at(double x, double y, int32_t r = kOne, int32_t g = kOne, int32_t b = kOne) {
    SglVertex v{};
    v.winX = fx(x);
    v.winY = fx(y);
    v.winZ = 0x20000000;
    v.clip[3] = kOne;
    v.invW = kOne;
    v.color[0] = r;
    v.color[1] = g;
    v.color[2] = b;
    v.color[3] = kOne;
    v.pointSize = kOne;
    return v;
  }
  void line(const SglVertex& a, const SglVertex& b) {
    SglVertex pair[2] = {a, b};
    sgl_rasterPointOrLine(2, pair);
  }
  void point(SglVertex v) { sgl_rasterPointOrLine(1, &v); }
  // The pixels of row y (or column x) that differ from `background`.
  std::vector<int> rowPixels(int y, uint16_t background = 0) const {
    std::vector<int> out;
    for (int x = 0; x < w_; ++x) {
      if (px(x, y) != background) out.push_back(x);
    }
    return out;
  }
  std::vector<int> columnPixels(int x) const {
    std::vector<int> out;
    for (int y = 0; y < h_; ++y) {
      if (px(x, y) != 0) out.push_back(y);
    }
    return out;
  }
  void clearColour() { std::fill(pixels16_.begin(), pixels16_.end(), 0); }
  std::vector<int> range(int from, int to, int step = 1) {
    std::vector<int> r;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) r.push_back(i);
    return r;
  }
};

TEST_F(PointLineTest, LinesCoverTheirMajorAxisUpToButNotIncludingTheLastPixel) {
  open(32, 24);
  line(at(10.0, 5.5), at(20.0, 5.5));
  EXPECT_EQ(rowPixels(5), range(10, 19));
  clearColour();
  line(at(20.0, 5.0), at(10.0, 5.0));
  EXPECT_EQ(rowPixels(5), range(11, 20));
  clearColour();
  line(at(3.5, 10.0), at(3.5, 15.0));
  EXPECT_EQ(columnPixels(3), range(10, 14));
  // Ends that coincide, and ends less than a pixel apart in the same pixel: nothing.
  clearColour();
  line(at(7.25, 7.25), at(7.25, 7.25));
  line(at(9.2, 3.5), at(9.9, 3.6));
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0), 32 * 24);
  // A y-major line steps its x by the slope: from (2.5, 2.5) to (6.5, 18.5), a quarter pixel
  // per row.
  clearColour();
  line(at(2.5, 2.5), at(6.5, 18.5));
  for (int y = 2; y < 18; ++y) {
    EXPECT_EQ(rowPixels(y), std::vector<int>{static_cast<int>(2.5 + (y - 2) * 0.25)}) << y;
  }
  EXPECT_TRUE(rowPixels(18).empty());
}

TEST_F(PointLineTest, FlatLinesTakeTheSecondVertexColour) {
  open(32, 8);
  glShadeModel(GL_FLAT);
  line(at(2.0, 2.5, kOne, 0, 0), at(30.0, 2.5, 0, 0, kOne));
  for (int x : rowPixels(2)) EXPECT_EQ(px(x, 2), 0x001F) << x;
  // Textured (white texel, modulated): still the second colour.
  bindTexture565(1, 1, {0xFFFF});
  line(at(2.0, 4.5, kOne, 0, 0), at(30.0, 4.5, 0, 0, kOne));
  EXPECT_EQ(rowPixels(4).size(), 28u);
  for (int x : rowPixels(4)) EXPECT_EQ(px(x, 4), 0x001F) << x;
  // Smooth: red fading to blue.
  glShadeModel(GL_SMOOTH);
  line(at(2.0, 6.5, kOne, 0, 0), at(30.0, 6.5, 0, 0, kOne));
  EXPECT_EQ(px(2, 6), 0xF800);
  EXPECT_GT(px(29, 6) & 0x1F, 26);
  EXPECT_LT(px(29, 6) >> 11, 3);
}

TEST_F(PointLineTest, DepthRisesAlongALine) {
  open(40, 4);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  std::fill(ctx_->surface.depthBuffer, ctx_->surface.depthBuffer + 160, 0x20000000);
  SglVertex a = at(0.0, 1.5), b = at(32.0, 1.5);
  a.winZ = 0;
  b.winZ = 0x40000000;
  line(a, b);
  EXPECT_EQ(rowPixels(1), range(0, 15));
  // The depths written rise from 0 by 1/32 of the range per pixel.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(ctx_->surface.depthBuffer[40 + x], x * 0x2000000) << x;
  // With the depth mask off nothing is written, though the test still runs.
  glDepthMask(GL_FALSE);
  line(at(0.0, 2.5), at(32.0, 2.5));
  EXPECT_EQ(ctx_->surface.depthBuffer[80], 0x20000000);
}

TEST_F(PointLineTest, FogFadesAlongALineAfterBlending) {
  open(40, 4);
  glEnable(GL_FOG);
  const GLfixed green[4] = {0, kOne, 0, kOne};
  glFogxv(GL_FOG_COLOR, green);
  SglVertex a = at(0.0, 1.5, kOne, 0, 0), b = at(32.0, 1.5, kOne, 0, 0);
  b.fog = kOne;
  line(a, b);
  EXPECT_EQ(px(0, 1), 0xF800);
  int previousGreen = -1;
  for (int x = 0; x < 32; ++x) {
    const int g = px(x, 1) >> 5 & 63;
    EXPECT_GE(g, previousGreen) << x;
    previousGreen = g;
  }
  EXPECT_GT(px(31, 1) >> 5 & 63, 58);
  EXPECT_LT(px(31, 1) >> 11, 3);
  // Fog comes after blending here: a fully fogged fragment shows the fog colour, whatever it
  // blended with.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_ONE);
  SglVertex f = at(5.5, 2.5);
  f.fog = kOne;
  point(f);
  EXPECT_EQ(px(5, 2), 0x07E0);
}

TEST_F(PointLineTest, PointFragmentsTakeTheirPixelAndColour) {
  open(16, 16);
  point(at(3.99, 7.0, kOne, kOne / 2, 0));
  EXPECT_EQ(px(3, 7), 0xFC00);  // red 31, green 32, blue 0
  // Array colours are unclamped: a negative component is 0, not bits of its neighbours.
  point(at(5.5, 7.5, -kOne, kOne, -1));
  EXPECT_EQ(px(5, 7), 0x07E0);
  // A point beyond the surface is clamped onto its last pixel.
  point(at(40.0, -3.0, 0, 0, kOne));
  EXPECT_EQ(px(15, 0), 0x001F);
  // The scissor test decides on the pixel written: a point on the top edge of a one-row box.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 16 - 10, 16, 1);  // row 9 from the top
  point(at(8.0, 9.0));
  point(at(8.0, 10.0));
  EXPECT_EQ(px(8, 9), 0xFFFF);
  EXPECT_EQ(px(8, 10), 0);
}

TEST_F(PointLineTest, TexturedPointSamplesTheNearestTexel) {
  open(8, 8);
  std::vector<uint16_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint16_t>(i);  // blue field = index
  bindTexture565(4, 4, texels);
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  SglVertex v = at(1.5, 1.5, 0, 0, 0);
  v.tex[0][0] = v.tex[0][1] = kOne / 2;
  point(v);
  EXPECT_EQ(px(1, 1), 2 * 4 + 2);  // texel (2, 2)
  // Repeat wraps, clamp stops at the edge.
  v.winX = fx(2.5);
  v.tex[0][0] = fx(1.25);
  v.tex[0][1] = fx(-0.5);
  point(v);
  EXPECT_EQ(px(2, 1), 2 * 4 + 1);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  v.winX = fx(3.5);
  v.tex[0][0] = 3000 * kOne;  // far right: the last column, not a wrapped one
  point(v);
  EXPECT_EQ(px(3, 1), 3);
  // A bound object without a level textures nothing: the point keeps its colour.
  GLuint empty = 0;
  glGenTextures(1, &empty);
  glBindTexture(GL_TEXTURE_2D, empty);
  point(at(4.5, 4.5, 0, kOne, 0));
  EXPECT_EQ(px(4, 4), 0x07E0);
}

TEST_F(PointLineTest, SpritesAreSquaresWithGeneratedCoordinates) {
  open(24, 24);
  // A 2 × 2 texture: texel (s, t) has red s and blue t.
  bindTexture565(2, 2, {0x0000, 0xF800, 0x001F, 0xF81F});
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_POINT_SPRITE_OES);
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
  // Size 1: one pixel.
  point(at(3.3, 3.3));
  int drawn = static_cast<int>(std::count_if(pixels16_.begin(), pixels16_.end(),
                                             [](uint16_t p) { return p != 0xDEAD && p != 0; }));
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(px(3, 3), 0xF81F);  // s = t = 0.5 + a little: texel (1, 1)
  // Size 2 at a pixel corner: s runs left to right, t top to bottom.
  clearColour();
  SglVertex v = at(10.0, 10.0);
  v.pointSize = 2 * kOne;
  point(v);
  EXPECT_EQ(px(9, 9), 0x0000);
  EXPECT_EQ(px(10, 9), 0xF800);
  EXPECT_EQ(px(9, 10), 0x001F);
  EXPECT_EQ(px(10, 10), 0xF81F);
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0xF800), 1);
  // Without coordinate replacement the point's own coordinate textures the whole square.
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_FALSE);
  clearColour();
  v.pointSize = 4 * kOne;
  v.tex[0][0] = fx(0.75);
  point(v);
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0xF800), 16);
  // Larger than 1.0 without GL_POINT_SPRITE_OES: a square as well.
  glDisable(GL_POINT_SPRITE_OES);
  clearColour();
  point(v);
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0xF800), 16);
}

// Guards of degenerate input.
TEST_F(PointLineTest, DegenerateInputStaysInsideTheBuffers) {
  // A long, nearly flat line ending on row 0: its rounding drifts below the row; the fragments
  // that land above the surface are dropped instead of written before the buffer.
  open(300, 4);
  line(at(0.5, 0.5), at(299.5, 0.0));
  for (int y = 1; y < 4; ++y) EXPECT_TRUE(rowPixels(y).empty()) << y;
  EXPECT_GT(rowPixels(0).size(), 290u);
  // Sprites of size 0 draw nothing; a point whose w is 0 draws as at w = 1 (its corners share
  // one w); neither divides by zero.
  glEnable(GL_POINT_SPRITE_OES);
  clearColour();
  SglVertex v = at(20.25, 2.25);
  v.pointSize = 0;
  point(v);
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0), 300 * 4);
  std::vector<uint16_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint16_t>(i << 11);
  bindTexture565(4, 4, texels);
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
  const GLfixed projection[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, -kOne, 0, 0, 0, 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixx(projection);  // not the identity: the triangle path forms w ratios
  std::vector<uint16_t> expected;
  for (int32_t w : {kOne, 0, -kOne}) {
    clearColour();
    v.pointSize = 24 * kOne;  // wide enough to be drawn perspective-correct
    v.clip[3] = w;
    point(v);
    if (w == kOne) {
      expected = pixels16_;
      EXPECT_EQ(std::count(expected.begin(), expected.end(), 0), 300 * 4 - 24 * 4);
    } else {
      EXPECT_EQ(pixels16_, expected) << w;
    }
  }
}

// The flat colour of a clipped line: the second vertex's, also when the clipper made that end.
TEST_F(PointLineTest, ClippedFlatLinesKeepTheSecondVertexColour) {
  open(32, 8);
  glShadeModel(GL_FLAT);
  const GLfixed xy[] = {fx(-0.5), fx(0.1), fx(3.0), fx(0.1), fx(-3.0), fx(-0.4), fx(0.5), fx(-0.4)};
  const GLfixed colours[] = {kOne, 0, 0, kOne, 0, 0, kOne, kOne, 0, kOne, 0, kOne, kOne, 0, 0, kOne};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FIXED, 0, xy);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FIXED, 0, colours);
  glDrawArrays(GL_LINES, 0, 4);
  // Line 1 (red to blue) leaves on the right; line 2 (green to red) enters from the left.
  const std::vector<int> first = rowPixels(3), second = rowPixels(5);
  ASSERT_GT(first.size(), 15u);
  ASSERT_GT(second.size(), 15u);
  for (int x : first) EXPECT_EQ(px(x, 3), 0x001F) << x;
  for (int x : second) EXPECT_EQ(px(x, 5), 0xF800) << x;
}

}  // namespace
