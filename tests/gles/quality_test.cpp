// The quality-level rasterizers of the vendor hint 0x0C55: colour classification, flat fill,
// dithering, texel modulation, the small-triangle test and their fixed depth test; and each
// rasterizer against the general path on the same scene, with pictures of both.
#include <algorithm>
#include <cmath>

#include "gles/GLES/glext.h"
#include "gles/sgl_pipeline.h"
#include "gles/sgl_quality.h"
#include "gles/sgl_raster.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"
#include "tests/gles/picture.h"

namespace {

constexpr int32_t kOne = 0x10000;

int32_t fx(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

class QualityTest : public SurfaceTest {
 protected:
  void open(int w, int h) {
    openSurface(w, h);
    clear();
  }
  void clear() {
    std::fill(pixels16_.begin(), pixels16_.end(), 0);
    std::fill(ctx_->surface.depthBuffer, ctx_->surface.depthBuffer + w_ * h_, 0x40000000);
  }
  void hint(uint32_t value) { glHint(SGL_RASTER_QUALITY_HINT, value); }
  // A vertex at window position (x, y), depth 0.5, colour (r, g, b), texture coordinate (s, t).
  static SglVertex at(double x, double y, double r = 1, double g = 1, double b = 1, double s = 0,
                      double t = 0) {
    SglVertex v{};
    v.winX = fx(x);
    v.winY = fx(y);
    v.winZ = 0x20000000;
    v.clip[3] = kOne;
    v.flags = kSglVertexWindowValid;
    const int32_t c[4] = {fx(r), fx(g), fx(b), kOne};
    for (int k = 0; k < 4; ++k) v.color[k] = v.backColor[k] = c[k];
    v.tex[0][0] = fx(s);
    v.tex[0][1] = fx(t);
    return v;
  }
  void draw(SglVertex a, SglVertex b, SglVertex c) { sgl_processTriangles(&a, &b, &c); }
  int covered() const {
    return static_cast<int>(std::count_if(pixels16_.begin(), pixels16_.end(),
                                          [](uint16_t p) { return p != 0; }));
  }
};

TEST_F(QualityTest, ColourClassification) {
  open(8, 8);
  struct {
    const char* name;
    double colours[3][3];
    bool flat;
    bool uniform, white;
  } cases[] = {
      {"white", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false, true, true},
      // Every channel in the top RGB565 step below 1.0 counts as white too.
      {"near white", {{0xF000 / 65536.0, 0xF800 / 65536.0, 0xF7FF / 65536.0},
                      {0xFFFF / 65536.0, 0xFC00 / 65536.0, 0xF000 / 65536.0},
                      {0xF800 / 65536.0, 0xFFFF / 65536.0, 0xFFFF / 65536.0}}, false, true, true},
      {"just below", {{0xEFFF / 65536.0, 1, 1}, {0xEFFF / 65536.0, 1, 1}, {0xEFFF / 65536.0, 1, 1}},
       false, true, false},
      // Equal at RGB565 precision: the low bits do not matter.
      {"same 565", {{0.5, 0.25, 0.75}, {0.5 + 0.01, 0.25, 0.75}, {0.5, 0.25 + 0.005, 0.75}}, false,
       true, false},
      {"different", {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, false, false, false},
      // Flat shading: the third vertex, whose colour is drawn, decides alone.
      {"flat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}, true, true, true},
  };
  for (auto& c : cases) {
    glShadeModel(c.flat ? GL_FLAT : GL_SMOOTH);
    SglVertex v[3];
    SglVertex* tri[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = at(i, i, c.colours[i][0], c.colours[i][1], c.colours[i][2]);
      tri[i] = &v[i];
    }
    sgl_qrClassifyColour(tri);
    EXPECT_EQ(sgl_qualityState().uniformColour, c.uniform ? 1 : 0) << c.name;
    EXPECT_EQ(sgl_qualityState().white, c.white ? 1 : 0) << c.name;
  }
  // The back colour when the triangle shows its back.
  glShadeModel(GL_SMOOTH);
  SglVertex v[3] = {at(0, 0, 1, 0, 0), at(1, 0, 0, 1, 0), at(0, 1, 0, 0, 1)};
  for (SglVertex& x : v) {
    for (int k = 0; k < 3; ++k) x.backColor[k] = kOne;
  }
  SglVertex* tri[3] = {&v[0], &v[1], &v[2]};
  ctx_->useBackColor = 1;
  sgl_qrClassifyColour(tri);
  EXPECT_EQ(sgl_qualityState().white, 1);
}

TEST_F(QualityTest, GouraudFlatFillsOneColourAndInterpolatesSeveral) {
  open(40, 40);
  hint(0x11103);
  draw(at(2, 2, 0.3, 0.6, 0.9), at(38, 4, 0.3, 0.6, 0.9), at(5, 37, 0.3, 0.6, 0.9));
  const uint16_t flat = ((fx(0.3) * 255 >> 8) & 0xF800) | ((fx(0.6) * 255 >> 13) & 0x07E0) |
                        ((fx(0.9) * 255 >> 19) & 0x1F);
  int n = 0;
  for (uint16_t p : pixels16_) {
    if (p == 0) continue;
    EXPECT_EQ(p, flat);
    ++n;
  }
  EXPECT_GT(n, 500);
  // Three colours: interpolated, red falling from left to right.
  clear();
  draw(at(2, 2, 1, 0, 0), at(38, 4, 0, 1, 0), at(5, 37, 0, 0, 1));
  EXPECT_GT(px(4, 4) >> 11, 25);
  EXPECT_LT(px(33, 5) >> 11, 6);
  EXPECT_GT(px(33, 5) >> 5 & 63, 50);
  // Flat shading: the third vertex's colour everywhere.
  clear();
  glShadeModel(GL_FLAT);
  draw(at(2, 2, 1, 0, 0), at(38, 4, 0, 1, 0), at(5, 37, 0, 0, 1));
  for (uint16_t p : pixels16_) EXPECT_TRUE(p == 0 || p == 0x001F) << p;
}

TEST_F(QualityTest, DepthIsAlwaysTestedAndWrittenWithEachRasterizersCompare) {
  open(32, 32);
  bindTexture565(1, 1, {0x07E0});
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // The stored depth equals the triangle's: LEQUAL rasterizers draw, LESS ones do not.
  struct {
    uint32_t hint;
    bool drawsAtEqualDepth;
  } cases[] = {{0x11103, false}, {0x11105, false}, {0x11106, true}, {0x11107, false}};
  for (auto& c : cases) {
    clear();
    std::fill(ctx_->surface.depthBuffer, ctx_->surface.depthBuffer + 32 * 32, 0x20000000);
    hint(c.hint);
    // Colours differ so the Gouraud hint does not flat-fill (whose compare is LEQUAL).
    draw(at(2, 2, 1, 0.5, 0.5), at(30, 3, 0.5, 1, 0.5), at(4, 30, 0.5, 0.5, 1));
    EXPECT_EQ(covered() > 0, c.drawsAtEqualDepth) << std::hex << c.hint;
  }
  // Nearer than stored: drawn, and the depth buffer takes the triangle's depth although the mask
  // is off.
  for (uint32_t h : {0x11103u, 0x11108u}) {
    clear();
    hint(h);
    draw(at(2, 2), at(30, 3), at(4, 30));
    EXPECT_GT(covered(), 300) << std::hex << h;
    EXPECT_EQ(ctx_->surface.depthBuffer[10 * 32 + 10], 0x20000000) << std::hex << h;
  }
}

TEST_F(QualityTest, TextureColourModulatesUnlessWhite) {
  open(32, 32);
  std::vector<uint16_t> texels(16);
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint16_t>((i * 2 + 1) << 11 | (i * 4 + 3) << 5 | (31 - i));
  bindTexture565(4, 4, texels);
  auto drawQuad = [&](double c) {
    clear();
    draw(at(0, 0, c, c, c, 0, 0), at(32, 0, c, c, c, 1, 0), at(0, 32, c, c, c, 0, 1));
    draw(at(32, 0, c, c, c, 1, 0), at(32, 32, c, c, c, 1, 1), at(0, 32, c, c, c, 0, 1));
  };
  hint(0x11106);
  drawQuad(0.3);
  const std::vector<uint16_t> texelsOnly = pixels16_;
  EXPECT_EQ(px(9, 13), texels[5]);  // texel (1, 1)
  hint(0x11107);
  drawQuad(1.0);
  EXPECT_EQ(pixels16_, texelsOnly);  // white: the texels unmodulated
  // (0.5, 0.5, 0.5): every channel halved, the remainder dropped. (Sampled away from texel
  // boundaries: this rasterizer presteps its coordinates more coarsely.)
  drawQuad(0.5);
  for (int y = 3; y < 32; y += 8) {
    for (int x = 3; x < 32; x += 8) {
      const uint16_t t = texelsOnly[static_cast<size_t>(y) * 32 + x];
      const uint16_t half = static_cast<uint16_t>(((t >> 11) / 2) << 11 | ((t >> 5 & 63) / 2) << 5 |
                                                  (t & 31) / 2);
      EXPECT_EQ(px(x, y), half) << x << "," << y;
    }
  }
}

TEST_F(QualityTest, SmallTexturedTrianglesAreAffine) {
  open(64, 64);
  bindTexture565(1, 1, {0xFFFF});
  SglSpanScratch* w = sgl_globals.spanScratch;
  for (uint32_t h : {0x11108u, 0x11109u}) {
    hint(h);
    // Colours not white, so that 0x11109 modulates.
    draw(at(4, 4, 0.5, 0.5, 0.5), at(27, 4, 0.5, 0.5, 0.5), at(4, 27, 0.5, 0.5, 0.5));
    EXPECT_EQ(w->rasterFlags & (kSglRasterAffine | kSglRasterPerspective), kSglRasterAffine) << std::hex << h;
    draw(at(4, 34, 0.5, 0.5, 0.5), at(28, 34, 0.5, 0.5, 0.5), at(4, 40, 0.5, 0.5, 0.5));
    EXPECT_EQ(w->rasterFlags & (kSglRasterAffine | kSglRasterPerspective), kSglRasterPerspective) << std::hex << h;
  }
}

TEST_F(QualityTest, DitheringSpreadsTheQuantisationError) {
  open(64, 8);
  hint(0x11105);
  // Red 100.0 on the 0..255 scale (plus the half the edge set-up adds): fields 12 and 13 in turn.
  const double red = 25700 / 65536.0;
  draw(at(0, 0, red, 0, 0), at(64, 0, red, 0, 0), at(0, 8, red, 0, 0));
  draw(at(64, 0, red, 0, 0), at(64, 8, red, 0, 0), at(0, 8, red, 0, 0));
  const int expected[8] = {12, 13, 12, 13, 12, 13, 12, 13};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, 0) >> 11, expected[x]) << x;
  double sum = 0;
  for (int x = 0; x < 64; ++x) sum += px(x, 3) >> 11;
  EXPECT_NEAR(sum / 64, 100.5 / 8, 0.05);
  // White stays white: the error past the top field is not carried into a wrapped field.
  clear();
  draw(at(0, 0), at(64, 0), at(0, 8));
  draw(at(64, 0), at(64, 8), at(0, 8));
  EXPECT_EQ(std::count(pixels16_.begin(), pixels16_.end(), 0xFFFF), 64 * 8);
}

TEST_F(QualityTest, TexturedRasterizersWithoutATextureDrawTheColours) {
  open(32, 32);
  for (uint32_t h = 0x11106; h <= 0x11109; ++h) {
    clear();
    hint(h);
    draw(at(2, 2, 1, 0, 0), at(30, 3, 1, 0, 0), at(4, 30, 1, 0, 0));
    EXPECT_EQ(px(8, 8), 0xF800) << std::hex << h;
  }
}

TEST_F(QualityTest, WritesStayInsideTheClipRectangle) {
  open(48, 40);
  bindTexture565(1, 1, {0x07E0});
  glEnable(GL_SCISSOR_TEST);
  glScissor(10, 8, 20, 15);  // columns 10..29, rows 17..31 from the top
  for (uint32_t h = 0x11102; h <= 0x11109; ++h) {
    clear();
    // 0x11102 stands for the flat fill: the Gouraud rasterizer with one colour.
    hint(h == 0x11102 ? 0x11103 : h);
    // Beyond the surface on every side.
    if (h == 0x11102) {
      draw(at(-30, -20, 1, 0, 0), at(90, -25, 1, 0, 0), at(10, 90, 1, 0, 0));
    } else {
      draw(at(-30, -20, 1, 0, 0), at(90, -25, 0, 1, 0), at(10, 90, 0, 0, 1));
    }
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 48; ++x) {
        const bool inside = x >= 10 && x < 30 && y >= 17 && y < 32;
        EXPECT_EQ(px(x, y) != 0, inside) << std::hex << h << " " << std::dec << x << "," << y;
      }
    }
  }
}

TEST_F(QualityTest, FullyFoggedTrianglesFillFlatAtEveryHint) {
  open(32, 32);
  glEnable(GL_FOG);
  const GLfixed green[4] = {0, kOne, 0, kOne};
  glFogxv(GL_FOG_COLOR, green);
  for (uint32_t h : {0x11103u, 0x11106u, 0x11109u}) {
    clear();
    hint(h);
    std::fill(ctx_->surface.depthBuffer, ctx_->surface.depthBuffer + 32 * 32, 0x20000000);
    SglVertex v[3] = {at(2, 2, 1, 0, 0), at(30, 3, 1, 0, 0), at(4, 30, 1, 0, 0)};
    for (SglVertex& x : v) {
      x.fog = 0xF800;
      x.flags |= kSglVertexFogDone;
    }
    sgl_processTriangles(&v[0], &v[1], &v[2]);
    EXPECT_EQ(px(8, 8), 0x07E0) << std::hex << h;  // drawn at the equal depth: z <= stored
  }
}

// ---- Against the general path ----------------------------------------------------------------

struct QualityScene {
  uint32_t hint;
  const char* name;
  bool textured, modulate, perspective, flat;
  int tolerance;  // RGB565 steps (green counted in halves)
  int allowedPerTenThousand;
};

// The stated differences: the Gouraud rasterizers carry colours in 16.16 where the span fillers
// step in 20.12 (a step at most); dithering moves each channel by up to one step; the modulating
// rasterizers multiply green by its 8-bit value and prestep their coordinates more coarsely, the
// perspective ones divide with three more bits of s and t (texels at boundaries may differ).
const QualityScene kQualityScenes[] = {
    // The flat fill truncates the colour where the span fillers round it, and takes its depth
    // step from one table lookup (where triangles cross, either may win a pixel).
    {0x11103, "flat", false, false, false, true, 1, 10},
    {0x11104, "gouraud", false, false, false, false, 1, 0},
    {0x11105, "dither", false, false, false, false, 1, 0},
    {0x11106, "texture", true, false, false, false, 0, 0},
    // Coordinates prestepped by whole quarters of a texel per pixel: magnified textures shift by
    // up to half a pixel, so pixels next to texel boundaries differ.
    {0x11107, "texture_colour", true, true, false, false, 1, 120},
    {0x11108, "texture_persp", true, false, true, false, 0, 60},
    {0x11109, "texture_colour_persp", true, true, true, false, 1, 60},
};

void drawQualityScene(int w, int h, const QualityScene& s) {
  glViewport(0, 0, w, h);
  glEnable(GL_DEPTH_TEST);
  // The rasterizers test LESS (LEQUAL when texturing without colour); no two depths tie here.
  glDepthFunc(s.textured && !s.modulate ? GL_LEQUAL : GL_LESS);
  glShadeModel(s.flat ? GL_FLAT : GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, s.perspective ? GL_NICEST : GL_FASTEST);
  if (s.textured) {
    std::vector<uint16_t> texels(32 * 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        texels[static_cast<size_t>(y) * 32 + x] =
            static_cast<uint16_t>(((x / 4 + y / 4) % 2 ? 28 : 6) << 11 | (2 * x) << 5 | (31 - y));
      }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
    glEnable(GL_TEXTURE_2D);
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, s.modulate ? GL_MODULATE : GL_REPLACE);
  }
  // A floor tilted away under a perspective projection, and three triangles crossing it.
  const double n = 1.0, f = 12.0;
  const GLfixed projection[16] = {fx(1.5), 0, 0, 0, 0, fx(1.5 * w / h), 0, 0, 0, 0,
                                  fx((f + n) / (n - f)), -kOne, 0, 0, fx(2 * f * n / (n - f)), 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixx(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfixed floor[] = {fx(-2.1), fx(-1.0), fx(-1.6), fx(2.2), fx(-1.0), fx(-1.7),
                           fx(2.0), fx(-0.9), fx(-9.0), fx(-1.9), fx(-0.95), fx(-8.7)};
  const GLfixed floorColours[] = {kOne, fx(0.8), fx(0.6), kOne, fx(0.7), kOne, fx(0.9), kOne,
                                  fx(0.9), fx(0.9), fx(0.5), kOne, fx(0.6), kOne, fx(0.8), kOne};
  const GLfixed floorTex[] = {0, 0, fx(3.0), 0, fx(3.0), fx(4.5), 0, fx(4.5)};
  const GLfixed tris[] = {fx(-1.3), fx(-0.8), fx(-3.0), fx(0.4), fx(-1.2), fx(-4.5), fx(-0.2), fx(1.0), fx(-4.0),
                          fx(1.4), fx(0.9), fx(-5.0), fx(0.7), fx(-1.3), fx(-3.2), fx(1.6), fx(-1.1), fx(-6.0),
                          fx(-1.2), fx(1.2), fx(-6.5), fx(-1.8), fx(-1.4), fx(-5.5), fx(0.9), fx(0.3), fx(-7.0)};
  const GLfixed trisColours[] = {kOne, fx(0.2), fx(0.1), kOne, fx(0.3), kOne, fx(0.2), kOne,
                                 fx(0.1), fx(0.3), kOne, kOne, fx(0.9), fx(0.9), fx(0.1), kOne,
                                 fx(0.2), fx(0.8), fx(0.9), kOne, fx(0.6), fx(0.2), fx(0.9), kOne,
                                 fx(0.4), fx(0.4), fx(0.4), kOne, fx(0.7), fx(0.5), fx(0.2), kOne,
                                 fx(0.1), fx(0.6), fx(0.3), kOne};
  const GLfixed trisTex[] = {0, 0, fx(1.5), 0, fx(0.7), fx(1.2), fx(0.2), fx(0.1), fx(2.1), fx(0.4),
                             fx(1.1), fx(2.0), fx(0.3), fx(0.3), fx(1.7), fx(0.5), fx(0.9), fx(1.9)};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FIXED, 0, floor);
  glColorPointer(4, GL_FIXED, 0, s.flat ? trisColours : floorColours);
  glTexCoordPointer(2, GL_FIXED, 0, floorTex);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glVertexPointer(3, GL_FIXED, 0, tris);
  glColorPointer(4, GL_FIXED, 0, trisColours);
  glTexCoordPointer(2, GL_FIXED, 0, trisTex);
  glDrawArrays(GL_TRIANGLES, 0, 9);
}

int channelDifference(uint16_t a, uint16_t b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return std::max({d(a >> 11, b >> 11), (d(a >> 5 & 63, b >> 5 & 63) + 1) / 2, d(a & 31, b & 31)});
}

class QualityAgainstGeneralPath : public GlesTest,
                                  public ::testing::WithParamInterface<QualityScene> {};

TEST_P(QualityAgainstGeneralPath, SamePictureWithinTheStatedDifferences) {
  const QualityScene& s = GetParam();
  constexpr int kW = 176, kH = 208;
  std::vector<uint16_t> pictures[2];
  for (int quality = 0; quality < 2; ++quality) {
    ASSERT_NE(makeCurrent565(kW, kH), nullptr);
    glClearDepthx(kOne);
    glClear(GL_DEPTH_BUFFER_BIT);
    glHint(SGL_RASTER_QUALITY_HINT, quality ? s.hint : GL_DONT_CARE);
    drawQualityScene(kW, kH, s);
    ASSERT_EQ(glGetError(), GL_NO_ERROR);
    pictures[quality] = pixels16_;
  }
  const std::vector<uint16_t>& general = pictures[0];
  const std::vector<uint16_t>& quality = pictures[1];
  int differing = 0, largest = 0;
  int64_t sumQuality = 0, sumGeneral = 0, coveredPixels = 0;
  std::vector<uint16_t> diff(general.size());
  for (size_t i = 0; i < general.size(); ++i) {
    const int d = channelDifference(general[i], quality[i]);
    largest = std::max(largest, d);
    diff[i] = d > s.tolerance ? 0xF800 : static_cast<uint16_t>((quality[i] >> 1) & 0x7BEF);
    if (d > s.tolerance) ++differing;
    sumQuality += (quality[i] >> 11) + (quality[i] >> 5 & 63) + (quality[i] & 31);
    sumGeneral += (general[i] >> 11) + (general[i] >> 5 & 63) + (general[i] & 31);
    coveredPixels += general[i] != 0 ? 1 : 0;
  }
  const std::string base = pictureFolder() + "/quality_" + s.name;
  EXPECT_TRUE(writePng565(base + "_quality.png", quality.data(), kW, kH));
  EXPECT_TRUE(writePng565(base + "_general.png", general.data(), kW, kH));
  EXPECT_TRUE(writePng565(base + "_diff.png", diff.data(), kW, kH));
  std::printf("[ quality  ] %s (0x%x): %d of %d pixels beyond %d step(s), largest difference %d\n",
              s.name, s.hint, differing, kW * kH, s.tolerance, largest);
  EXPECT_LE(static_cast<int64_t>(differing) * 10000,
            static_cast<int64_t>(s.allowedPerTenThousand) * kW * kH);
  // The same coverage: nothing drawn by one and not the other.
  for (size_t i = 0; i < general.size(); ++i) {
    ASSERT_EQ(general[i] == 0, quality[i] == 0) << i % kW << "," << i / kW;
  }
  // Dithering keeps the average colour, where the general path truncates each channel: on
  // average half a step per channel above it.
  if (s.hint == 0x11105) {
    const double perChannel = static_cast<double>(sumQuality - sumGeneral) / (3.0 * coveredPixels);
    EXPECT_NEAR(perChannel, 0.5, 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(Hints, QualityAgainstGeneralPath, ::testing::ValuesIn(kQualityScenes),
                         [](const ::testing::TestParamInfo<QualityScene>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
