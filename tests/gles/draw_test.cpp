// Drawing through the whole path: the tiling rule of adjacent triangles, the per-vertex stage
// (projection, viewport and depth mapping, culling, back colour, fully fogged triangles, quality
// hints) and the fog entry points.
#include <cmath>
#include <random>

#include "gles/GLES/glext.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_triangle.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"
#include "tests/gles/picture.h"

namespace {

GLfixed x(double v) { return static_cast<GLfixed>(std::lround(v * 65536.0)); }

class Draw : public GlesTest {
 protected:
  SglContext* open(int w, int h) {
    SglContext* ctx = makeCurrent565(w, h);
    glViewport(0, 0, w, h);
    glClearDepthx(x(1.0));
    glClear(GL_DEPTH_BUFFER_BIT);
    w_ = w;
    h_ = h;
    return ctx;
  }
  // Draws positions (x, y in normalised coordinates) with the current colour.
  void draw(GLenum mode, const std::vector<GLfixed>& xy) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FIXED, 0, xy.data());
    glDrawArrays(mode, 0, static_cast<GLsizei>(xy.size() / 2));
  }
  uint16_t at(int px, int py) const { return pixels16_[static_cast<size_t>(py) * w_ + px]; }
  int w_ = 0, h_ = 0;
};

// One RGB565 step in every channel: adding it twice shows as 2.
void tilingSetup() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glColor4x(x(8.0 / 255), x(4.0 / 255), x(8.0 / 255), x(1.0));
}

}  // namespace

// Adjacent triangles under ONE, ONE blending write every pixel of their union exactly once: a fan
// of 64 triangles around an off-centre point, and a grid of strips with jittered shared vertices.
TEST_F(Draw, AdjacentTrianglesWriteEveryPixelExactlyOnce) {
  open(176, 208);
  tilingSetup();
  std::vector<GLfixed> fan = {x(0.0371), x(-0.0213)};
  for (int i = 0; i <= 64; ++i) {
    const double a = 2 * M_PI * i / 64;
    fan.push_back(x(0.93 * std::cos(a)));
    fan.push_back(x(0.91 * std::sin(a)));
  }
  draw(GL_TRIANGLE_FAN, fan);
  int covered = 0;
  for (int py = 0; py < h_; ++py) {
    for (int px = 0; px < w_; ++px) {
      const uint16_t p = at(px, py);
      ASSERT_TRUE(p == 0 || p == 0x0821) << px << "," << py << " holds " << p;
      // Centres well inside the 64-gon (its inner radius is 0.91 × cos(π/64)) are all covered.
      const double nx = (px + 0.5) / w_ * 2 - 1, ny = 1 - (py + 0.5) / h_ * 2;
      if (std::hypot(nx / 0.93, ny / 0.91) < 0.975) {
        EXPECT_EQ(p, 0x0821) << px << "," << py;
      }
      covered += p != 0;
    }
  }
  EXPECT_GT(covered, 20000);
  writePng565(pictureFolder() + "/tiling_fan.png", pixels16_.data(), w_, h_);

  std::fill(pixels16_.begin(), pixels16_.end(), 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-0.02, 0.02);
  constexpr int kCols = 9, kRows = 7;
  double gx[kRows + 1][kCols + 1], gy[kRows + 1][kCols + 1];
  for (int j = 0; j <= kRows; ++j) {
    for (int i = 0; i <= kCols; ++i) {
      const bool border = i == 0 || j == 0 || i == kCols || j == kRows;
      gx[j][i] = -0.9 + 1.8 * i / kCols + (border ? 0 : jitter(rng));
      gy[j][i] = -0.9 + 1.8 * j / kRows + (border ? 0 : jitter(rng));
    }
  }
  for (int j = 0; j < kRows; ++j) {
    std::vector<GLfixed> strip;
    for (int i = 0; i <= kCols; ++i) {
      for (int k : {j, j + 1}) {
        strip.push_back(x(gx[k][i]));
        strip.push_back(x(gy[k][i]));
      }
    }
    draw(GL_TRIANGLE_STRIP, strip);
  }
  for (int py = 0; py < h_; ++py) {
    for (int px = 0; px < w_; ++px) {
      const uint16_t p = at(px, py);
      ASSERT_TRUE(p == 0 || p == 0x0821) << px << "," << py << " holds " << p;
      const double nx = (px + 0.5) / w_ * 2 - 1, ny = 1 - (py + 0.5) / h_ * 2;
      if (std::fabs(nx) < 0.89 && std::fabs(ny) < 0.89) {
        EXPECT_EQ(p, 0x0821) << px << "," << py;
      }
    }
  }
  writePng565(pictureFolder() + "/tiling_strips.png", pixels16_.data(), w_, h_);
}

namespace {

SglVertex clipVertex(double cx, double cy, double cz, double cw) {
  SglVertex v{};
  v.clip[0] = x(cx);
  v.clip[1] = x(cy);
  v.clip[2] = x(cz);
  v.clip[3] = x(cw);
  return v;
}

SglVertex windowVertex(double wx, double wy) {
  SglVertex v{};
  v.winX = x(wx);
  v.winY = x(wy);
  v.flags = kSglVertexWindowValid;
  for (int c = 0; c < 4; ++c) v.color[c] = v.backColor[c] = 0x10000;
  return v;
}

}  // namespace

TEST_F(Draw, ProjectionMapsTheViewVolumeOntoViewportAndDepthRange) {
  SglContext* ctx = open(176, 208);
  struct Case {
    double cx, cy, cz, cw;
    int32_t winX, winY, winZ;
  };
  // w = 1 and the three precision tiers above it, and w below 1: the corners of the view volume
  // land on the viewport's corners and depth runs 0..0x40000000.
  const Case cases[] = {
      {-1, 1, -1, 1, 0, 0, 0},
      {1, -1, 1, 1, 176 << 16, 208 << 16, 0x40000000},
      {-4, 4, 4, 4, 0, 0, 0x40000000},
      {50, -50, -50, 50, 176 << 16, 208 << 16, 0},
      {200, 0, 0, 200, 176 << 16, 104 << 16, 0x20000000},
      {0.25, 0.25, 0.25, 0.5, 132 << 16, 52 << 16, 0x30000000},
  };
  for (const Case& c : cases) {
    SglVertex v = clipVertex(c.cx, c.cy, c.cz, c.cw);
    sgl_projectVertex(&v);
    // The reciprocal of each tier keeps the position within 1/256 pixel.
    EXPECT_NEAR(v.winX, c.winX, 0x100) << c.cw;
    EXPECT_NEAR(v.winY, c.winY, 0x100) << c.cw;
    EXPECT_NEAR(v.winZ, c.winZ, 0x200) << c.cw;
    EXPECT_TRUE(v.flags & kSglVertexWindowValid);
  }
  // A depth range of 0.25..0.75 and a polygon offset of 2 units (3 × 2 << 13 window units).
  glDepthRangex(x(0.25), x(0.75));
  SglVertex v = clipVertex(0, 0, 1, 1);
  sgl_projectVertex(&v);
  EXPECT_NEAR(v.winZ, 0x30000000, 0x100);
  glDepthRangex(0, x(1));
  glPolygonOffset(0, 2);
  glEnable(GL_POLYGON_OFFSET_FILL);
  v = clipVertex(0, 0, 0, 1);
  sgl_projectVertex(&v);
  EXPECT_EQ(v.winZ, 0x20000000 + (6 << 13));
  // A viewport far beyond 16.16 range saturates instead of wrapping.
  glViewport(-2000000000, 0, 2000000000, 208);
  v = clipVertex(1, 0, 0, 1);
  sgl_projectVertex(&v);
  EXPECT_LE(v.winX, 1 << 30);
  EXPECT_GE(v.winX, -(1 << 30));
  (void)ctx;
}

TEST_F(Draw, CullingDecidesByWindingAndFrontFace) {
  SglContext* ctx = open(32, 32);
  SglVertex a = windowVertex(2, 2), b = windowVertex(20, 2), c = windowVertex(2, 20);  // clockwise
  SglVertex d = windowVertex(10, 10);
  int ccw = -1;
  EXPECT_EQ(sgl_cullTriangle(&a, &b, &c, &ccw), 1);
  EXPECT_EQ(ccw, 0);
  glEnable(GL_CULL_FACE);
  struct Case {
    GLenum front, cull;
    int clockwise, counterClockwise, zeroArea;
  };
  const Case cases[] = {{GL_CCW, GL_BACK, 0, 1, 1}, {GL_CCW, GL_FRONT, 1, 0, 0},
                        {GL_CW, GL_BACK, 1, 0, 1},  {GL_CW, GL_FRONT, 0, 1, 0},
                        {GL_CCW, GL_FRONT_AND_BACK, 0, 0, 0}};
  for (const Case& k : cases) {
    glFrontFace(k.front);
    glCullFace(k.cull);
    EXPECT_EQ(sgl_cullTriangle(&a, &b, &c, &ccw), k.clockwise);
    EXPECT_EQ(sgl_cullTriangle(&a, &c, &b, &ccw), k.counterClockwise);
    EXPECT_EQ(ccw, 1);
    EXPECT_EQ(sgl_cullTriangle(&a, &d, &d, &ccw), k.zeroArea);  // zero area faces front
  }
  (void)ctx;
}

// Two-sided lighting takes the back colour for back-facing triangles by the front-face rule.
TEST_F(Draw, BackFacingTrianglesTakeTheBackColour) {
  SglContext* ctx = open(32, 32);
  glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
  for (GLenum front : {GL_CCW, GL_CW}) {
    glFrontFace(front);
    for (bool clockwise : {true, false}) {
      std::fill(pixels16_.begin(), pixels16_.end(), 0);
      glClear(GL_DEPTH_BUFFER_BIT);
      SglVertex a = windowVertex(2, 2), b = windowVertex(20, 2), c = windowVertex(2, 20);
      for (SglVertex* v : {&a, &b, &c}) {
        v->color[1] = v->color[2] = 0;  // front red
        v->backColor[0] = v->backColor[2] = 0;  // back green
      }
      if (clockwise) {
        sgl_processTriangles(&a, &b, &c);
      } else {
        sgl_processTriangles(&a, &c, &b);
      }
      const bool frontFacing = (front == GL_CW) == clockwise;
      EXPECT_EQ(at(5, 5), frontFacing ? 0xF800 : 0x07E0) << front << clockwise;
    }
  }
  (void)ctx;
}

// A triangle fogged beyond 0.9375 at all three vertices is filled flat in the fog colour, also
// where depth testing is off; one vertex at 0.9375 draws it normally.
TEST_F(Draw, FullyFoggedTrianglesAreFilledInTheFogColour) {
  SglContext* ctx = open(32, 32);
  glEnable(GL_FOG);
  const GLfixed fog[4] = {0, x(1.0), 0, x(1.0)};
  glFogxv(GL_FOG_COLOR, fog);
  for (int32_t amount : {0xF001, 0xF000}) {
    std::fill(pixels16_.begin(), pixels16_.end(), 0);
    glClear(GL_DEPTH_BUFFER_BIT);
    SglVertex a = windowVertex(2, 2), b = windowVertex(20, 2), c = windowVertex(2, 20);
    for (SglVertex* v : {&a, &b, &c}) {
      v->flags |= kSglVertexFogDone;
      v->fog = 0xF001;
      v->color[1] = v->color[2] = 0;  // red
    }
    c.fog = amount;
    sgl_processTriangles(&a, &b, &c);
    if (amount > 0xF000) {
      EXPECT_EQ(at(5, 5), 0x07E0);
    } else {
      EXPECT_NE(at(5, 5), 0x07E0);  // drawn with fog blending, not flat
      EXPECT_NE(at(5, 5), 0);
    }
  }
  (void)ctx;
}

// The quality hint dispatch: values below 0x1103 in their low half use the general path, the
// quality values draw, any other value with a low half of 0x1103 or more draws nothing.
TEST_F(Draw, QualityHintValuesChooseARasterizerOrNothing) {
  SglContext* ctx = open(32, 32);
  for (uint32_t hint : {0x11102u, 0x11103u, 0x11109u, 0x21103u, 0x1103u}) {
    std::fill(pixels16_.begin(), pixels16_.end(), 0);
    glClear(GL_DEPTH_BUFFER_BIT);
    ctx->rasterQualityHint = hint;
    SglVertex a = windowVertex(2, 2), b = windowVertex(20, 2), c = windowVertex(2, 20);
    sgl_processTriangles(&a, &b, &c);
    const bool draws = hint == 0x11102u || (hint >= 0x11103u && hint <= 0x11109u);
    EXPECT_EQ(at(5, 5) != 0, draws) << std::hex << hint;
  }
}

TEST_F(Draw, FogEntryPointsValidateAndKeepTheirCoefficientsInRange) {
  SglContext* ctx = open(8, 8);
  glFogx(GL_FOG_MODE, GL_LINEAR);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(ctx->fogMode, GL_LINEAR);
  glFogx(GL_FOG_MODE, 0);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glFogf(GL_FOG_DENSITY, -0.5f);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glFogf(GL_FOG_MODE, 2048.7f);
  EXPECT_EQ(ctx->fogMode, GL_EXP);
  glFogx(GL_FOG_COLOR, 0);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glFogf(GL_FOG_START, std::nanf(""));
  EXPECT_EQ(ctx->fogStart, 0);
  glFogf(GL_FOG_END, 1e9f);
  EXPECT_EQ(ctx->fogEnd, INT32_MAX);
  const GLfixed colour[4] = {x(2.0), -5, x(0.5), x(1.0)};  // stored unclamped, packed clamped
  glFogxv(GL_FOG_COLOR, colour);
  EXPECT_EQ(ctx->fogColor[0], x(2.0));
  EXPECT_EQ(ctx->fogColorPacked, 0xFFFF0080u);
  glFogxv(GL_FOG_START, colour + 3);
  EXPECT_EQ(ctx->fogStart, x(1.0));

  // Start and end 1/65536 apart, far from the eye: the fog still starts at the start and is full
  // 1/128 later; the coefficients no longer wrap.
  glFogx(GL_FOG_MODE, GL_LINEAR);
  glFogx(GL_FOG_START, x(10.0));
  glFogx(GL_FOG_END, x(10.0) + 1);
  EXPECT_EQ(sgl_fogFactor(x(9.9)), 0);
  EXPECT_EQ(sgl_fogFactor(x(10.0)), 0);
  EXPECT_EQ(sgl_fogFactor(x(10.0 + 1.0 / 128)), 0x10000);
  EXPECT_EQ(sgl_fogFactor(x(11.0)), 0x10000);
  // Start equal to end: the fog colour everywhere.
  glFogx(GL_FOG_END, x(10.0));
  EXPECT_EQ(sgl_fogFactor(x(1.0)), 0x10000);
}

// The fast indexed core reads fixed layouts; arrays in any other layout are drawn by the general
// core under the hint as well: two-component GL_SHORT positions over exactly the caller's bytes
// (no read past them) give the picture that the same triangle in the engine's layout gives.
TEST_F(Draw, TheFastIndexedCoreLeavesOtherArrayLayoutsToTheGeneralCore) {
  open(8, 8);
  const GLubyte indices[] = {0, 1, 2};
  std::vector<uint16_t> pictures[2];
  glHint(SGL_RASTER_QUALITY_HINT, 0x11103);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (int shorts = 0; shorts < 2; ++shorts) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4x(x(1.0), x(0.5), 0, x(1.0));
    const GLfixed fixedPositions[] = {x(-1), x(-1), 0, x(1), x(-1), 0, x(-1), x(1), 0};
    auto* positions = new GLshort[6]{-1, -1, 1, -1, -1, 1};  // 12 bytes, on the heap to be checked
    if (shorts != 0) {
      glVertexPointer(2, GL_SHORT, 0, positions);
    } else {
      glVertexPointer(3, GL_FIXED, 0, fixedPositions);
    }
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);
    delete[] positions;
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    pictures[shorts] = pixels16_;
  }
  glHint(SGL_RASTER_QUALITY_HINT, GL_DONT_CARE);
  EXPECT_EQ(pictures[1], pictures[0]);
  EXPECT_NE(at(1, 6), 0) << "the triangle was drawn";
}

// MODULATE_X2 blending (DST_COLOR, SRC_COLOR) drawn through GL takes the fast kernel; the same
// frame drawn with the identity logic op (COPY), which only the general blender handles, must come
// out the same to the bit: a smooth quad over a destination holding every field value.
TEST_F(Draw, FastModulate2xBlendDrawsAsTheGeneralBlender) {
  constexpr int kW = 64, kH = 64;
  auto frame = [&](bool general) {
    SglContext* ctx = open(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int i = 0; i < kW; ++i)
        pixels16_[static_cast<size_t>(y) * kW + i] =
            static_cast<uint16_t>((i & 31) << 11 | ((y + i / 32) & 63) << 5 | ((31 - (i & 31)) ^ (y & 31)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    if (general) {
      glEnable(GL_COLOR_LOGIC_OP);  // the context starts with COPY
    }
    const std::vector<GLfixed> corners = {x(-1), x(-1), x(1), x(-1), x(-1), x(1), x(1), x(1)};
    const std::vector<GLubyte> colours = {0, 0, 0, 255, 255, 64, 0, 255, 0, 255, 128, 255, 255, 255, 255, 255};
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FIXED, 0, corners.data());
    sgl_validateState();
    EXPECT_EQ(ctx->fragmentWriter == sgl_fastBlendModulate2x, !general);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_COLOR_LOGIC_OP);
    return pixels16_;
  };
  const std::vector<uint16_t> fast = frame(false), general = frame(true);
  int differing = 0;
  for (size_t i = 0; i < fast.size(); ++i) differing += fast[i] != general[i] ? 1 : 0;
  EXPECT_EQ(differing, 0) << "of " << fast.size() << " pixels";
  EXPECT_NE(fast[kW * kH / 2 + kW / 2], 0) << "the quad was drawn";
}
