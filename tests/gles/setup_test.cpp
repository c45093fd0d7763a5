// Triangle set-up and edge walking: coverage against an exact reference, the scan-line rule,
// clipping with prestep, flat shading, opacity, the colour modes, the choice of path and of
// perspective correction, and sliver gradients.
#include <cmath>
#include <random>

#include "gles/sgl_pipeline.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_triangle.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"

namespace {

GLfixed x(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

SglVertex at(double wx, double wy, double r = 1, double g = 1, double b = 1, double a = 1) {
  SglVertex v{};
  v.winX = x(wx);
  v.winY = x(wy);
  v.winZ = 0x10000000;
  v.clip[3] = 0x10000;
  v.flags = kSglVertexWindowValid;
  const double c[4] = {r, g, b, a};
  for (int k = 0; k < 4; ++k) v.color[k] = v.backColor[k] = x(c[k]);
  return v;
}

class Setup : public GlesTest {
 protected:
  SglContext* open(int w, int h) {
    SglContext* ctx = makeCurrent565(w, h);
    glViewport(0, 0, w, h);
    w_ = w;
    h_ = h;
    clear();
    return ctx;
  }
  void clear() {
    std::fill(pixels16_.begin(), pixels16_.end(), 0);
    glClearDepthx(x(1.0));
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  uint16_t pixel(int px, int py) const { return pixels16_[static_cast<size_t>(py) * w_ + px]; }
  void texture4x4() {
    static const uint16_t kTexels[16] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x07E0, 0x001F, 0xFFFF, 0xF800,
                                         0x001F, 0xFFFF, 0xF800, 0x07E0, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kTexels);
    glEnable(GL_TEXTURE_2D);
  }
  int w_ = 0, h_ = 0;
};

// Exact coverage: the pixel's centre lies inside the triangle, or -1 when it lies within 1/32
// pixel of an edge: the edge slope comes from a 16.16 reciprocal of the edge height, whose
// truncation moves a long edge by up to about 1/50 pixel at its far end.
int inside(const double (*p)[2], double cx, double cy) {
  double sign = 0;
  bool near = false;
  for (int i = 0; i < 3; ++i) {
    const double* a = p[i];
    const double* b = p[(i + 1) % 3];
    const double e = (b[0] - a[0]) * (cy - a[1]) - (b[1] - a[1]) * (cx - a[0]);
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (std::fabs(e) / len < 1.0 / 32) near = true;
    if (sign == 0) sign = e;
    if (e * sign < 0) return near ? -1 : 0;
  }
  return near ? -1 : 1;
}

}  // namespace

TEST_F(Setup, CoverageMatchesTheExactTriangle) {
  open(64, 48);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ux(-8, 72), uy(-8, 56);
  int checked = 0;
  for (int t = 0; t < 300; ++t) {
    clear();
    double p[3][2];
    for (auto& v : p) {
      v[0] = ux(rng);
      v[1] = uy(rng);
    }
    // Clip rectangle of the surface; vertices outside it exercise the clipped edges and spans.
    SglVertex a = at(p[0][0], p[0][1]), b = at(p[1][0], p[1][1]), c = at(p[2][0], p[2][1]);
    sgl_processTriangles(&a, &b, &c);
    for (int py = 0; py < h_; ++py) {
      for (int px = 0; px < w_; ++px) {
        const int expected = inside(p, px + 0.5, py + 0.5);
        if (expected < 0) continue;
        ASSERT_EQ(pixel(px, py) != 0, expected == 1) << "triangle " << t << " pixel " << px << "," << py;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 300 * 64 * 40);
}

// A line whose centre lies exactly on the top vertex's y is not drawn, one on the bottom's is; a
// flat-bottomed triangle draws its upper part only.
TEST_F(Setup, ScanLineRuleAtTheTopAndBottomVertices) {
  open(32, 32);
  SglVertex a = at(4, 2.5), b = at(20, 10.5), c = at(4, 10.5);
  sgl_processTriangles(&a, &b, &c);
  for (int px = 0; px < 32; ++px) EXPECT_EQ(pixel(px, 2), 0) << px;
  EXPECT_NE(pixel(5, 3), 0);
  EXPECT_NE(pixel(5, 10), 0);
  for (int px = 0; px < 32; ++px) EXPECT_EQ(pixel(px, 11), 0) << px;
}

// A triangle reaching above and left of the scissor box draws, inside the box, exactly what it
// draws without the box: the first line's values include the prestep from the vertex.
TEST_F(Setup, ClippedTrianglesStartWithTheirPrestepValues) {
  open(48, 48);
  auto drawIt = [] {
    SglVertex a = at(1.3, 0.7, 1, 0, 0.2), b = at(45.1, 9.9, 0, 1, 0.6), c = at(12.4, 46.2, 0.3, 0.2, 1);
    sgl_processTriangles(&a, &b, &c);
  };
  drawIt();
  const std::vector<uint16_t> whole = pixels16_;
  clear();
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 5, 30, 30);  // rows 13..42 counted from the top
  drawIt();
  int compared = 0;
  for (int py = 0; py < 48; ++py) {
    for (int px = 0; px < 48; ++px) {
      const bool in = px >= 10 && px < 40 && py >= 48 - 35 && py < 48 - 5;
      const uint16_t p = pixels16_[static_cast<size_t>(py) * 48 + px];
      if (in) {
        ASSERT_EQ(p, whole[static_cast<size_t>(py) * 48 + px]) << px << "," << py;
        compared += p != 0;
      } else {
        ASSERT_EQ(p, 0) << px << "," << py;
      }
    }
  }
  EXPECT_GT(compared, 300);
}

// GL_FLAT fills with the third vertex's colour, also the fan triangles of a clipped triangle.
TEST_F(Setup, FlatShadingTakesTheThirdVertexColourAlsoAfterClipping) {
  open(32, 32);
  glShadeModel(GL_FLAT);
  const GLfixed pos[] = {x(-3), x(-0.8), x(0.9), x(-0.9), x(0.2), x(0.85)};
  const GLfixed col[] = {x(1), 0, 0, x(1), 0, x(1), 0, x(1), 0, 0, x(1), x(1)};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FIXED, 0, pos);
  glColorPointer(4, GL_FIXED, 0, col);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  int drawn = 0;
  for (uint16_t p : pixels16_) {
    if (p == 0) continue;
    ASSERT_EQ(p, 0x001F);
    ++drawn;
  }
  EXPECT_GT(drawn, 200);
}

// Vertex colours are taken within 0..1.0: a colour of 2.0 draws full intensity, not wrapped bits.
TEST_F(Setup, VertexColoursAboveOneDrawFullIntensity) {
  open(32, 32);
  SglVertex a = at(2, 2, 2.0, 0.5, -1.0), b = at(20, 2, 2.0, 0.5, -1.0), c = at(2, 20, 2.0, 0.5, -1.0);
  sgl_processTriangles(&a, &b, &c);
  EXPECT_EQ(pixel(5, 5), 0xF800 | (32 << 5));
}

TEST_F(Setup, OpacityColourModesAndPaths) {
  SglContext* ctx = open(64, 64);
  SglSpanScratch* w = sgl_spanScratch();
  auto drawAlphas = [&](double a0, double a1, double a2) {
    SglVertex a = at(2, 2, 0.5, 0.5, 0.5, a0), b = at(30, 2, 0.5, 0.5, 0.5, a1),
              c = at(2, 30, 0.5, 0.5, 0.5, a2);
    sgl_processTriangles(&a, &b, &c);
    return w->rasterFlags;
  };
  // Blending on: alphas adding up to 3 × 253.0 or less (0..255 scale) make the triangle
  // non-opaque (alpha interpolated, bit 1); 254 + 253 + 253 is opaque. 65021 / 65536 is the
  // largest vertex alpha below 253.0.
  glEnable(GL_BLEND);
  const double a253 = 65021 / 65536.0, a254 = 65279 / 65536.0;
  EXPECT_EQ(drawAlphas(a254, a253, a253) & kSglRasterAlpha, 0u);
  EXPECT_NE(drawAlphas(a253, a253, a253) & kSglRasterAlpha, 0u);
  glDisable(GL_BLEND);
  EXPECT_EQ(drawAlphas(0, 0, 0) & kSglRasterAlpha, 0u);

  // Textured under MODULATE with near-white colours (all above 250): the texture alone.
  texture4x4();
  auto drawTextured = [&](double k) {
    SglVertex a = at(2, 2, k, k, k, k), b = at(30, 2, k, k, k, k), c = at(2, 30, k, k, k, k);
    b.tex[0][0] = x(1);
    c.tex[0][1] = x(1);
    sgl_processTriangles(&a, &b, &c);
  };
  drawTextured(251 / 255.0);
  EXPECT_EQ(w->texMode, 1u);
  EXPECT_EQ(w->rasterFlags & kSglRasterRgb, 0u);
  drawTextured(0.5);
  EXPECT_EQ(w->texMode, 2u);

  // A second texture unit, or a GL_ALPHA texture, takes the combiner path (RGB and alpha always
  // interpolated), which draws too.
  glActiveTexture(GL_TEXTURE1);
  texture4x4();
  clear();
  w->texMode = 7;
  drawTextured(0.5);
  EXPECT_EQ(ctx->textureUnitCount, 2u);
  EXPECT_EQ(w->rasterFlags & (kSglRasterRgb | kSglRasterAlpha), kSglRasterRgb | kSglRasterAlpha);
  EXPECT_EQ(w->texMode, 7u);
  EXPECT_NE(pixel(4, 4), 0);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  const uint8_t alpha[16] = {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 4, 4, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
  clear();
  drawTextured(0.5);
  EXPECT_EQ(w->rasterFlags & (kSglRasterRgb | kSglRasterAlpha), kSglRasterRgb | kSglRasterAlpha);
  EXPECT_EQ(pixel(4, 4), 0x8410);  // the vertex colour passes, the alpha texture adds no colour
}

// Textured triangles up to 18 pixels both ways are drawn affine; 19 wide is perspective-correct
// (unless the perspective hint is FASTEST).
TEST_F(Setup, SmallTexturedTrianglesAreAffine) {
  open(64, 64);
  texture4x4();
  SglSpanScratch* w = sgl_spanScratch();
  auto drawSized = [&](double width) {
    SglVertex a = at(2.5, 2.5), b = at(2.5 + width, 2.5), c = at(2.5, 20.5);
    b.tex[0][0] = x(1);
    c.tex[0][1] = x(1);
    sgl_processTriangles(&a, &b, &c);
    return w->rasterFlags & (kSglRasterAffine | kSglRasterPerspective);
  };
  EXPECT_EQ(drawSized(18), kSglRasterAffine);
  EXPECT_EQ(drawSized(19), kSglRasterPerspective);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  EXPECT_EQ(drawSized(40), kSglRasterAffine);
}

// A sliver whose doubled area is below 66 units is set up as one of 66 units with its own sign:
// the gradients keep the direction in which the attribute changes (red = 10 per pixel along x).
TEST_F(Setup, SliverGradientsKeepTheirDirection) {
  open(32, 32);
  for (int flip = 0; flip < 2; ++flip) {
    SglVertex s[3] = {at(1, 1), at(9, 1.001), at(17, 1.003)};
    for (SglVertex& v : s) v.color[0] = x(10 * v.winX / 65536.0);
    if (flip) std::swap(s[1], s[2]);
    SglSpanGradients g{};
    sgl_setupGradients(s, nullptr, &g, kSglRasterRgb);
    EXPECT_GT(g.drdx, 0) << flip;
  }
}
