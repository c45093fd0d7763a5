// The texture environment: glTexEnvx/glTexEnvxv codes and errors, the stage records built from
// them, and the combine functions and operand mappings run by the combiner span driver.
#include <algorithm>
#include <cstring>
#include <string>

#include "gles/span_internal.h"
#include "tests/gles/span_fixture.h"

namespace {

constexpr int32_t kOne = 0x10000;

// ---- Entry points --------------------------------------------------------------------------------

struct EnvCase {
  GLenum pname;
  GLenum value;
  int word;  // combiner word, or -1 for the mode
  uint32_t code;
};

const EnvCase kAccepted[] = {
    {GL_TEXTURE_ENV_MODE, GL_MODULATE, -1, 0},
    {GL_TEXTURE_ENV_MODE, GL_DECAL, -1, 1},
    {GL_TEXTURE_ENV_MODE, GL_REPLACE, -1, 2},
    {GL_TEXTURE_ENV_MODE, GL_BLEND, -1, 3},
    {GL_TEXTURE_ENV_MODE, GL_ADD, -1, 4},
    {GL_TEXTURE_ENV_MODE, GL_COMBINE, -1, 5},
    {GL_COMBINE_RGB, GL_MODULATE, kSglCombineRgb, 1},
    {GL_COMBINE_RGB, GL_ADD, kSglCombineRgb, 2},
    {GL_COMBINE_RGB, GL_ADD_SIGNED, kSglCombineRgb, 3},
    {GL_COMBINE_RGB, GL_INTERPOLATE, kSglCombineRgb, 4},
    {GL_COMBINE_RGB, GL_REPLACE, kSglCombineRgb, 5},
    {GL_COMBINE_RGB, GL_SUBTRACT, kSglCombineRgb, 6},
    {GL_COMBINE_RGB, GL_DOT3_RGB, kSglCombineRgb, 7},
    {GL_COMBINE_RGB, GL_DOT3_RGBA, kSglCombineRgb, 8},
    {GL_COMBINE_ALPHA, GL_SUBTRACT, kSglCombineAlpha, 6},
    {GL_COMBINE_ALPHA, GL_INTERPOLATE, kSglCombineAlpha, 4},
    {GL_SRC0_RGB, GL_TEXTURE, kSglSrc0Rgb, 1},
    {GL_SRC0_RGB, GL_TEXTURE1, kSglSrc0Rgb, 1},
    {GL_SRC1_RGB, GL_TEXTURE3, kSglSrc1Rgb, 1},
    {GL_SRC2_RGB, GL_CONSTANT, kSglSrc2Rgb, 2},
    {GL_SRC0_ALPHA, GL_PRIMARY_COLOR, kSglSrc0Alpha, 3},
    {GL_SRC1_ALPHA, GL_PREVIOUS, kSglSrc1Alpha, 4},
    {GL_SRC2_ALPHA, GL_TEXTURE0, kSglSrc2Alpha, 1},
    {GL_OPERAND0_RGB, GL_SRC_ALPHA, kSglOperand0Rgb, 0},
    {GL_OPERAND1_RGB, GL_ONE_MINUS_SRC_ALPHA, kSglOperand1Rgb, 1},
    {GL_OPERAND2_RGB, GL_SRC_COLOR, kSglOperand2Rgb, 2},
    {GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR, kSglOperand0Rgb, 3},
    {GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA, kSglOperand0Alpha, 1},
    {GL_OPERAND2_ALPHA, GL_SRC_ALPHA, kSglOperand2Alpha, 0},
    {GL_RGB_SCALE, 0x20000, kSglRgbScale, 0x20000},
    {GL_ALPHA_SCALE, 0x3000, kSglAlphaScale, 0x3000},  // any value, unchecked
};

struct RefusedCase {
  GLenum pname;
  GLenum value;
};

const RefusedCase kRefused[] = {
    {GL_TEXTURE_ENV_MODE, GL_SUBTRACT},
    {GL_COMBINE_RGB, GL_DECAL},
    {GL_COMBINE_ALPHA, GL_DOT3_RGB},  // the DOT3 functions are RGB-only
    {GL_COMBINE_ALPHA, GL_DOT3_RGBA},
    {GL_SRC0_RGB, GL_SRC_COLOR},
    {GL_SRC1_ALPHA, 0x84C4},  // GL_TEXTURE4
    {GL_OPERAND0_RGB, GL_ONE},
    {GL_OPERAND1_ALPHA, GL_SRC_COLOR},  // colour operands are RGB-only
    {GL_OPERAND2_ALPHA, GL_ONE_MINUS_SRC_COLOR},
    {GL_TEXTURE_ENV_COLOR, 0},  // a vector parameter
    {GL_COORD_REPLACE_OES, GL_TRUE},
    {0x1234, 0},
};

using TexEnvTest = SpanTest;

TEST_F(TexEnvTest, AcceptedValuesAreStoredAsCodesOnTheActiveUnit) {
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    glActiveTexture(unit);
    const int u = unit == GL_TEXTURE1 ? 1 : 0;
    for (const EnvCase& c : kAccepted) {
      ctx_->rasterStateValid = 1;
      glTexEnvx(GL_TEXTURE_ENV, c.pname, static_cast<GLfixed>(c.value));
      ASSERT_EQ(glGetError(), GL_NO_ERROR) << std::hex << c.pname << " " << c.value;
      EXPECT_EQ(c.word < 0 ? ctx_->texEnvMode[u] : ctx_->combiner[u][c.word], c.code)
          << std::hex << c.pname << " " << c.value;
      EXPECT_EQ(ctx_->rasterStateValid, 0);
    }
    // The other unit kept its defaults.
    EXPECT_EQ(ctx_->texEnvMode[1 - u], 0u);
    EXPECT_EQ(ctx_->combiner[1 - u][kSglRgbScale], 0x10000u);
    glActiveTexture(GL_TEXTURE0);
    for (auto& row : ctx_->combiner) row[kSglRgbScale] = row[kSglAlphaScale] = 0x10000;
    ctx_->texEnvMode[0] = ctx_->texEnvMode[1] = 0;
  }
}

TEST_F(TexEnvTest, RefusedValuesRecordInvalidEnumAndStillInvalidateTheRasterState) {
  for (const RefusedCase& c : kRefused) {
    ctx_->rasterStateValid = 1;
    const std::vector<unsigned char> before = snapshot(ctx_);
    glTexEnvx(GL_TEXTURE_ENV, c.pname, static_cast<GLfixed>(c.value));
    EXPECT_EQ(ctx_->rasterStateValid, 0) << std::hex << c.pname;
    ctx_->rasterStateValid = 1;
    EXPECT_TRUE(sameExceptError(before, ctx_)) << std::hex << c.pname;
    EXPECT_EQ(glGetError(), GL_INVALID_ENUM) << std::hex << c.pname << " " << c.value;
  }
  // Another target: an error that leaves the raster state alone.
  ctx_->rasterStateValid = 1;
  const std::vector<unsigned char> before = snapshot(ctx_);
  glTexEnvx(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  EXPECT_TRUE(sameExceptError(before, ctx_));
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  const GLfixed v[4] = {0, 0, 0, 0};
  glTexEnvxv(GL_TEXTURE_2D, GL_TEXTURE_ENV_COLOR, v);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
}

TEST_F(TexEnvTest, CoordinateReplacementIsAPointSpriteParameter) {
  glActiveTexture(GL_TEXTURE1);
  glTexEnvx(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, 7);  // any value
  EXPECT_EQ(ctx_->coordReplace[1], 1);
  EXPECT_EQ(ctx_->coordReplace[0], 0);
  const GLfixed off = 0;
  glTexEnvxv(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, &off);
  EXPECT_EQ(ctx_->coordReplace[1], 0);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glTexEnvx(GL_POINT_SPRITE_OES, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(ctx_->texEnvMode[1], 0u);
}

TEST_F(TexEnvTest, EnvironmentColourPacksWithoutInvalidatingTheRasterState) {
  struct {
    GLfixed rgba[4];
    uint32_t packed;
  } cases[] = {
      {{kOne, 0x8000, 0, kOne}, 0xFFFF8000u},
      {{0xFF00, 0xFF01, 0x7FFFFFFF, 0x80}, 0x00FFFFFFu},  // 0xFF00 keeps its bits 8-15
      {{-kOne, -1, 0x10, 0x4000}, 0x40000000u},         // negative components are 0
  };
  for (auto& c : cases) {
    ctx_->rasterStateValid = 1;
    glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c.rgba);
    EXPECT_EQ(ctx_->texEnvColorPacked[0], c.packed);
    EXPECT_EQ(ctx_->rasterStateValid, 1);
  }
  glActiveTexture(GL_TEXTURE1);
  glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, cases[0].rgba);
  EXPECT_EQ(ctx_->texEnvColorPacked[1], 0xFFFF8000u);
  // Any other parameter takes the first value; no values at all is refused.
  const GLfixed mode = GL_ADD;
  glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(ctx_->texEnvMode[1], 4u);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, nullptr);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  EXPECT_EQ(ctx_->texEnvMode[1], 4u);
}

TEST_F(TexEnvTest, NothingHappensWithoutACurrentContext) {
  eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLfixed c[4] = {kOne, kOne, kOne, kOne};
  glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  EXPECT_EQ(ctx_->texEnvMode[0], 0u);
  EXPECT_EQ(ctx_->texEnvColorPacked[0], 0u);
}

// ---- Stages and combine functions ----------------------------------------------------------------

// Runs the combiner path over a span of four pixels whose primary colour is `primary` (ARGB8888)
// with one 1 × 1 texture level per unit (null: the unit has none); returns the last unit's output.
class CombinerTest : public SpanTest {
 protected:
  void SetUp() override {
    SpanTest::SetUp();
    glDisable(GL_DEPTH_TEST);
  }

  std::vector<uint32_t> run(uint32_t primary, const SglTextureLevel* unit0,
                            const SglTextureLevel* unit1 = nullptr, bool twoUnits = false) {
    ctx_->textureUnitCount = twoUnits ? 2 : 1;
    derive();
    SglEdge e = span(0, 4 * kOne);
    e.a = static_cast<int32_t>(primary >> 24) << 16;
    e.r = static_cast<int32_t>(primary >> 16 & 255u) << 16;
    e.g = static_cast<int32_t>(primary >> 8 & 255u) << 16;
    e.b = static_cast<int32_t>(primary & 255u) << 16;
    const SglTextureLevel* levels[2] = {unit0, unit1};
    sgl_buildCombinerStages(stages_, levels);
    const int32_t persp[2] = {0, 0};
    sgl_rasterSpanCombine(&e, stages_, levels, persp);
    const uint32_t* out = stages_[twoUnits ? 1 : 0].output;
    return std::vector<uint32_t>(out, out + 4);
  }

  // A 1 × 1 RGB565 + A8 level holding `texel` (RGB565 in bits 0-15, alpha in 16-23).
  static TestLevel level565A8(uint32_t texel, uint32_t internalFormat = 0x190C) {
    TestLevel l(1, 1, 0x8364, internalFormat, 4);
    l.set32(0, texel);
    return l;
  }

  void constant(uint32_t argb) {
    const GLfixed c[4] = {static_cast<GLfixed>((argb >> 16 & 255u) << 8),
                          static_cast<GLfixed>((argb >> 8 & 255u) << 8),
                          static_cast<GLfixed>((argb & 255u) << 8),
                          static_cast<GLfixed>((argb >> 24) << 8)};
    glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  }

  static void env(GLenum pname, GLenum value) {
    glTexEnvx(GL_TEXTURE_ENV, pname, static_cast<GLfixed>(value));
  }

  // GL_COMBINE of the constant (operand 0) and the primary colour (operand 1), with the texture
  // as operand 2, for RGB and alpha alike.
  void combine(GLenum rgb, GLenum alpha) {
    env(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    env(GL_COMBINE_RGB, rgb);
    env(GL_COMBINE_ALPHA, alpha);
    env(GL_SRC0_RGB, GL_CONSTANT);
    env(GL_SRC1_RGB, GL_PRIMARY_COLOR);
    env(GL_SRC2_RGB, GL_TEXTURE);
    env(GL_OPERAND2_RGB, GL_SRC_COLOR);
    env(GL_SRC0_ALPHA, GL_CONSTANT);
    env(GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
    env(GL_SRC2_ALPHA, GL_TEXTURE);
  }

  SglCombinerStage stages_[2]{};
};

struct FunctionCase {
  const char* name;
  GLenum rgb, alpha;
  uint32_t constant, primary, texel;  // texel: RGB565 | alpha << 16
  uint32_t expected;
};

const FunctionCase kFunctions[] = {
    // Red and blue round, green and alpha truncate: 255 × 255 is 255 and 254.
    {"modulate white", GL_MODULATE, GL_MODULATE, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFEFFFEFF},
    {"modulate half", GL_MODULATE, GL_MODULATE, 0x80808080, 0x80808080, 0, 0x40404040},
    {"add saturates", GL_ADD, GL_ADD, 0x80C0F010, 0x90501020, 0, 0xFFFFFF30},
    {"add signed", GL_ADD_SIGNED, GL_ADD_SIGNED, 0x80C04010, 0x90501020, 0, 0x90900000},
    // Operand 1 above operand 0 gives 0 in that channel only.
    {"subtract", GL_SUBTRACT, GL_SUBTRACT, 0x80408020, 0x40804010, 0, 0x40004010},
    {"replace", GL_REPLACE, GL_REPLACE, 0x12345678, 0xFFFFFFFF, 0, 0x12345678},
    // Texel white with alpha 0x40: RGB = (K × 255) >> 8 + 0; alpha = P + (K - P) × 0x40 / 256.
    {"interpolate", GL_INTERPOLATE, GL_INTERPOLATE, 0xC0FF8000, 0x40123456, 0x40FFFF, 0x60FE7F00},
    // Two mid-greys: 0; white with white: 3 × 127 × 127 >> 6 = 756, clamped to 255.
    {"dot3 grey", GL_DOT3_RGB, GL_REPLACE, 0x33808080, 0x80808080, 0, 0x33000000},
    {"dot3 white", GL_DOT3_RGB, GL_REPLACE, 0x33FFFFFF, 0xFFFFFFFF, 0, 0x33FFFFFF},
    // (0xC0 - 128)(0xA0 - 128) = 2048 per channel, 6144 >> 6 = 96, into alpha as well.
    {"dot3 rgba", GL_DOT3_RGBA, GL_REPLACE, 0x11C0C0C0, 0xFFA0A0A0, 0, 0x60606060},
};

TEST_F(CombinerTest, CombineFunctionsPerChannel) {
  for (const FunctionCase& c : kFunctions) {
    TestLevel t = level565A8(c.texel);
    combine(c.rgb, c.alpha);
    constant(c.constant);
    const std::vector<uint32_t> out = run(c.primary, t.get());
    for (uint32_t v : out) EXPECT_EQ(v, c.expected) << c.name << std::hex << " got " << v;
  }
}

TEST_F(CombinerTest, OperandMappingsAndScales) {
  TestLevel t = level565A8(0xFF0000);
  combine(GL_REPLACE, GL_REPLACE);
  constant(0x60A0B0C0);
  struct {
    GLenum operand;
    uint32_t rgb;  // expected RGB of REPLACE(constant mapped)
  } rgbCases[] = {{GL_SRC_COLOR, 0xA0B0C0},
                  {GL_ONE_MINUS_SRC_COLOR, 0x5F4F3F},
                  {GL_SRC_ALPHA, 0x606060},
                  {GL_ONE_MINUS_SRC_ALPHA, 0x9F9F9F}};
  for (auto& c : rgbCases) {
    env(GL_OPERAND0_RGB, c.operand);
    EXPECT_EQ(run(0, t.get())[0], 0x60000000u | c.rgb) << std::hex << c.operand;
  }
  env(GL_OPERAND0_RGB, GL_SRC_COLOR);
  env(GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(run(0, t.get())[0], 0x9FA0B0C0u);
  env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  // Scales take the integer part: 2.0 doubles and saturates, 4.0 on alpha, 0.5 gives 0.
  glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, 2 * kOne);
  glTexEnvx(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 4 * kOne);
  constant(0x30407F90);
  EXPECT_EQ(run(0, t.get())[0], 0xC080FEFFu);
  glTexEnvx(GL_TEXTURE_ENV, GL_RGB_SCALE, kOne / 2);
  glTexEnvx(GL_TEXTURE_ENV, GL_ALPHA_SCALE, kOne);
  EXPECT_EQ(run(0, t.get())[0], 0x30000000u);
}

TEST_F(CombinerTest, FixedFunctionModes) {
  const uint32_t primary = 0x80FF4020;
  const TestLevel rgb565 = [] {
    TestLevel l(1, 1, 0x8363, 0x190B, 2);
    l.set16(0, 0x07E0);  // green
    return l;
  }();
  TestLevel rgba = level565A8(0x40F800);         // red, alpha 0x40
  TestLevel alpha = level565A8(0x200000, GL_ALPHA);  // alpha 0x20
  constant(0xFF0000FF);
  struct {
    const char* name;
    GLenum mode;
    const SglTextureLevel* level;
    uint32_t expected;
  } cases[] = {
      // A unit without a texture passes the previous colour through, alpha included.
      {"modulate without texture", GL_MODULATE, nullptr, primary},
      {"modulate", GL_MODULATE, rgba.get(), 0x20FF0000},
      {"replace", GL_REPLACE, rgb565.get(), 0xFF00FF00},
      // An alpha texture keeps the previous RGB and takes its alpha.
      {"replace alpha texture", GL_REPLACE, alpha.get(), 0x20FF4020},
      // An RGB565 texture replaces RGB and keeps the previous alpha.
      {"decal rgb", GL_DECAL, rgb565.get(), 0x8000FF00},
      // Blends by the texel's alpha 0x40: previous × 0xBF + red × 0x40.
      {"decal rgba", GL_DECAL, rgba.get(), 0x80FD2F17},
      // Constant × texture + previous × (1 - texture): red takes the constant's 0, green and
      // blue 255/256 of the previous' (texel green and blue 0).
      {"blend", GL_BLEND, rgba.get(), 0x20003F1F},
      // RGB added; alpha modulated by the texel's 255.
      {"add", GL_ADD, rgb565.get(), 0x7FFFFF20},
      {"add alpha texture", GL_ADD, alpha.get(), 0x10FF4020},
  };
  for (auto& c : cases) {
    env(GL_TEXTURE_ENV_MODE, c.mode);
    EXPECT_EQ(run(primary, c.level)[0], c.expected) << c.name << std::hex << " got "
                                                    << run(primary, c.level)[0];
  }
}

TEST_F(CombinerTest, StageRecordsNameTheBuffersTheyRead) {
  TestLevel t = level565A8(0xFFFFFF);
  const SglTextureLevel* levels[2] = {t.get(), t.get()};
  ctx_->textureUnitCount = 1;
  sgl_buildCombinerStages(stages_, levels);
  EXPECT_EQ(stages_[0].output, w_->colorSpan);
  EXPECT_EQ(stages_[0].primaryBuffer, w_->primarySpan);  // unit 0's PREVIOUS
  EXPECT_EQ(stages_[0].texelBuffer, w_->texelSpan);
  EXPECT_EQ(stages_[0].constBuffer, nullptr);
  // Only the constant: no texels and no primary colour to fill.
  combine(GL_REPLACE, GL_REPLACE);
  sgl_buildCombinerStages(stages_, levels);
  EXPECT_EQ(stages_[0].texelBuffer, nullptr);
  EXPECT_EQ(stages_[0].primaryBuffer, nullptr);
  EXPECT_EQ(stages_[0].constBuffer, w_->constSpan);
  // Two units: unit 1 reads the primary colour; unit 0 does not, so unit 1 fills it.
  ctx_->textureUnitCount = 2;
  glActiveTexture(GL_TEXTURE1);
  combine(GL_MODULATE, GL_MODULATE);
  env(GL_SRC0_RGB, GL_PREVIOUS);
  sgl_buildCombinerStages(stages_, levels);
  EXPECT_EQ(stages_[1].output, w_->stageSpan1);
  EXPECT_EQ(stages_[1].rgbSource[0], w_->colorSpan);  // unit 1's PREVIOUS: unit 0's output
  EXPECT_EQ(stages_[0].primaryBuffer, nullptr);
  EXPECT_EQ(stages_[1].primaryBuffer, w_->primarySpan);
  // Once unit 0 fills it, unit 1 reads it without filling it again.
  glActiveTexture(GL_TEXTURE0);
  env(GL_TEXTURE_ENV_MODE, GL_MODULATE);
  sgl_buildCombinerStages(stages_, levels);
  EXPECT_EQ(stages_[0].primaryBuffer, w_->primarySpan);
  EXPECT_EQ(stages_[1].primaryBuffer, nullptr);
  EXPECT_EQ(stages_[1].rgbSource[1], w_->primarySpan);
  // DOT3_RGBA: the alpha half does nothing and reads nothing.
  glActiveTexture(GL_TEXTURE1);
  env(GL_COMBINE_RGB, GL_DOT3_RGBA);
  sgl_buildCombinerStages(stages_, levels);
  EXPECT_NE(stages_[1].alphaCombine, nullptr);
  EXPECT_EQ(stages_[1].alphaSource[0], nullptr);
}

TEST_F(CombinerTest, TwoUnitsChainAndTextureNUnitsReadTheirOwnTexels) {
  TestLevel red = level565A8(0xFFF800);
  TestLevel blue = level565A8(0x80001F);
  glActiveTexture(GL_TEXTURE1);
  env(GL_TEXTURE_ENV_MODE, GL_ADD);
  glActiveTexture(GL_TEXTURE0);
  env(GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Unit 0 replaces by red; unit 1 adds blue to it; alpha: 255 × 0x80 >> 8.
  EXPECT_EQ(run(0x11223344, red.get(), blue.get(), true)[0], 0x7FFF00FFu);
  // GL_TEXTURE1 on unit 0 still reads unit 0's texels.
  combine(GL_REPLACE, GL_REPLACE);
  env(GL_SRC0_RGB, GL_TEXTURE1);
  env(GL_SRC0_ALPHA, GL_TEXTURE1);
  EXPECT_EQ(run(0x11223344, red.get())[0], 0xFFFF0000u);
  // Unit 1 reading GL_PRIMARY_COLOR gets the primary colour, not unit 0's output.
  glActiveTexture(GL_TEXTURE1);
  combine(GL_REPLACE, GL_REPLACE);
  env(GL_SRC0_RGB, GL_PRIMARY_COLOR);
  env(GL_SRC0_ALPHA, GL_PRIMARY_COLOR);
  EXPECT_EQ(run(0x11223344, red.get(), blue.get(), true)[0], 0x11223344u);
}

// Two plain fixed-function units run as one fused pass; it must give what the stage routines
// give, entry for entry: every pair of MODULATE, REPLACE and ADD, over a span longer than a few
// groups of four with a tail, a Gouraud colour that wraps, varied texels, and skip runs made by
// the depth test (skipped entries keep what they held). Two RGB565 levels take the pass that
// widens stored texels in its lanes; mixed layouts take the one over decoded texels; both affine
// and perspective-correct.
TEST_F(CombinerTest, FusedPlainPairsMatchTheStageRoutines) {
  TestLevel t0(8, 1, 0x8364, 0x190C, 4), t1(8, 1, 0x8364, 0x190C, 4);
  TestLevel r0(8, 1, 0x8363, 0x190B, 2), r1(8, 1, 0x8363, 0x190B, 2);
  for (uint32_t i = 0; i < 8; ++i) {
    t0.set32(i, (0x10u + 0x1Du * i) << 16 | ((i * 0x2F13u) & 0xFFFFu));
    t1.set32(i, (0xF0u - 0x13u * i) << 16 | ((0xFFFFu - i * 0x1357u) & 0xFFFFu));
    // Green runs over the 6-bit thresholds where its widening steps (21/22, 41/42, 62/63).
    const uint32_t green[8] = {21, 22, 41, 42, 62, 63, 0, 1};
    r0.set16(i, static_cast<uint16_t>((31 - 4 * i) << 11 | green[i] << 5 | (3 * i + 1)));
    r1.set16(i, static_cast<uint16_t>((4 * i + 3) << 11 | green[7 - i] << 5 | (31 - 3 * i)));
  }
  struct LevelCase {
    const char* name;
    const TestLevel* unit0;
    const TestLevel* unit1;
  };
  const LevelCase levelCases[] = {
      {"RGB565 + A8", &t0, &t1},
      {"RGB565", &r0, &r1},
      {"RGB565 then RGB565 + A8", &r0, &t1},
  };
  const GLenum modes[] = {GL_MODULATE, GL_REPLACE, GL_ADD};
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  ctx_->textureUnitCount = 2;
  for (const LevelCase& lc : levelCases) {
    for (int perspective = 0; perspective < 2; ++perspective) {
      SCOPED_TRACE(std::string(lc.name) + (perspective != 0 ? ", perspective" : ", affine"));
      const SglTextureLevel* levels[2] = {lc.unit0->get(), lc.unit1->get()};
      for (GLenum m0 : modes) {
        for (GLenum m1 : modes) {
          glActiveTexture(GL_TEXTURE1);
          env(GL_TEXTURE_ENV_MODE, m1);
          glActiveTexture(GL_TEXTURE0);
          env(GL_TEXTURE_ENV_MODE, m0);
          derive();
          // Pixels 5, 6 and 23 fail the depth test.
          for (int x = 0; x < kWidth; ++x) depth()[x] = x == 5 || x == 6 || x == 23 ? -1 : 1 << 20;
          w_->grad.drdx = 0x3100;  // red wraps on the way
          w_->grad.dgdx = -0x1234;
          w_->grad.dbdx = 0x777;
          w_->grad.dadx = 0x5000;
          w_->grad.dsdx[0] = 0x5000;
          w_->grad.dsdx[1] = 0x9000;
          w_->grad.dqdx = 0x1800;
          w_->grad.dsqdx[0] = 0x2100;
          w_->grad.dsqdx[1] = -0x4200;
          // Pass 0 leaves the result in the stage buffer (the alpha test, passing all, runs after
          // the combine); pass 1 is a plain write, which repeating RGB565 pairs make straight to
          // the pixels.
          for (int direct = 0; direct < 2; ++direct) {
            if (direct == 0) {
              glEnable(GL_ALPHA_TEST);
            } else {
              glDisable(GL_ALPHA_TEST);
            }
            derive();
            std::vector<uint32_t> results[2];
            std::vector<uint16_t> pixels[2];
            for (int fused = 0; fused < 2; ++fused) {
              SglEdge e = span(0, 43 * kOne);
              e.r = 0x12 << 16;
              e.g = 0xF0 << 16;
              e.b = 0x40 << 16;
              e.a = 0x80 << 16;
              e.q = 0x10000;
              e.sq[0] = 5 << 16;
              e.sq[1] = 3 << 16;
              sgl_buildCombinerStages(stages_, levels);
              ASSERT_NE(stages_[0].fixed, kSglStageGeneral);
              ASSERT_NE(stages_[1].fixed, kSglStageGeneral);
              if (fused == 0) stages_[0].fixed = stages_[1].fixed = kSglStageGeneral;
              std::fill_n(stages_[1].output, kSglMaxSpan, 0xDEADBEEFu);
              std::fill_n(color(), kWidth, 0x5A5Au);
              const int32_t persp[2] = {perspective, perspective};
              sgl_rasterSpanCombine(&e, stages_, levels, persp);
              results[fused].assign(stages_[1].output, stages_[1].output + 44);
              pixels[fused].assign(color(), color() + kWidth);
            }
            EXPECT_EQ(pixels[1], pixels[0]) << "modes " << std::hex << m0 << " " << m1 << " direct " << direct;
            EXPECT_EQ(pixels[1][5], 0x5A5Au);
            if (direct == 0) {
              EXPECT_EQ(results[1], results[0]) << "modes " << std::hex << m0 << " " << m1;
              EXPECT_EQ(results[1][5], 0xDEADBEEFu);
            }
          }
        }
      }
    }
  }
}

// The fused pass widens stored RGB565 texels with arithmetic in place of the fetch's tables:
// every one of the 65,536 words must come out as the fetch decodes it.
TEST_F(CombinerTest, LaneWideningOfRgb565MatchesTheTexelDecoding) {
  TestLevel one(1, 1, 0x8363, 0x190B, 2);
  uint32_t mismatches = 0, first = 0;
  for (uint32_t x = 0; x < 0x10000u; x += 4) {
    const sgl_span::Lanes words{x, x + 1, x + 2, x + 3};
    const sgl_span::Lanes widened = sgl_span::ChannelLanes::of565(words).packed();
    for (uint32_t k = 0; k < 4; ++k) {
      one.set16(0, static_cast<uint16_t>(x + k));
      if (widened[k] != sgl_texelArgb(one.get(), 0, 0) && mismatches++ == 0) first = x + k;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first at 0x" << std::hex << first;
}

// The fused pass's lane products stay within 16 bits; for every pair of channels they must equal
// the stage routines' products (centred for red and blue, truncated for green and alpha).
TEST_F(CombinerTest, LaneProductsMatchTheStageProducts) {
  uint32_t mismatches = 0;
  for (uint32_t x = 0; x < 256; ++x) {
    for (uint32_t y = 0; y < 256; y += 4) {
      const sgl_span::Lanes xs = sgl_span::Lanes{} + x, ys{y, y + 1, y + 2, y + 3};
      const sgl_span::Lanes centred = sgl_span::centredProduct(xs, ys);
      const sgl_span::Lanes truncated = sgl_span::truncatedProduct(xs, ys);
      for (uint32_t k = 0; k < 4; ++k) {
        mismatches += centred[k] != ((2 * x + 1) * (2 * (y + k) + 1)) >> 10;
        mismatches += truncated[k] != (x * (y + k)) >> 8;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(CombinerTest, RoutinesLeaveSkipEntriesAlone) {
  TestLevel t = level565A8(0xFFFFFF);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  for (GLenum rgb : {GL_MODULATE, GL_INTERPOLATE, GL_DOT3_RGBA}) {
    // Pixels 1 and 3 hold nearer depths: the span's runs are 1, 1, 1, 1.
    int32_t* d = depth();
    d[0] = d[2] = 0x40000000;
    d[1] = d[3] = -1;
    combine(rgb, GL_ADD);
    env(GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_ALPHA);
    env(GL_OPERAND1_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::fill(w_->colorSpan, w_->colorSpan + 4, 0xDEADBEEFu);
    const std::vector<uint32_t> out = run(0x80808080, t.get());
    EXPECT_NE(out[0], 0xDEADBEEFu) << rgb;
    EXPECT_EQ(out[1], 0xDEADBEEFu) << rgb;
    EXPECT_NE(out[2], 0xDEADBEEFu) << rgb;
    EXPECT_EQ(out[3], 0xDEADBEEFu) << rgb;
  }
}

}  // namespace

// Both units' texels walked together give what two single-unit fetches give, entry for entry:
// affine and perspective (q varying, runs longer than one 16-pixel interval, skip runs between),
// repeat and clamp; units whose layouts or wrap kinds differ are refused and left to the singles.
TEST_F(CombinerTest, PairedTexelWalkMatchesSingleFetches) {
  TestLevel rgba0(8, 4, 0x8364, 0x190C, 4), rgba1(4, 8, 0x8364, 0x190C, 4), rgb(8, 8, 0x8363, 0x190B, 2);
  for (uint32_t i = 0; i < 32; ++i) {
    rgba0.set32(i, (0x11u * i & 255u) << 16 | ((i * 0x2F13u) & 0xFFFFu));
    rgba1.set32(i, (0xF0u - 0x07u * i) << 16 | ((0xFFFFu - i * 0x1357u) & 0xFFFFu));
  }
  for (uint32_t i = 0; i < 64; ++i) rgb.set16(i, static_cast<uint16_t>(i * 0x0421u));
  struct Case {
    const char* name;
    const TestLevel* second;
    uint32_t wrap1;  // unit 1's wrap code on both axes (unit 0 repeats)
    bool perspective;
    bool paired;
  };
  const Case cases[] = {
      {"affine, repeat", &rgba1, 1, false, true},
      {"perspective, repeat", &rgba1, 1, true, true},
      {"layouts differ", &rgb, 1, true, false},
      {"wrap kinds differ", &rgba1, GL_CLAMP_TO_EDGE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_->wrapMode[0][0] = ctx_->wrapMode[0][1] = 1;
    ctx_->wrapMode[1][0] = ctx_->wrapMode[1][1] = c.wrap1;
    const SglTextureLevel* levels[2] = {rgba0.get(), c.second->get()};
    SglEdge e = span(0, 43 * kOne);
    e.q = 0x10000;
    w_->grad.dqdx = 0x1800;
    for (int u = 0; u < 2; ++u) {
      e.s[u] = (3 + u) << 16;
      e.t[u] = -(1 << 15);
      e.sq[u] = (5 - u) << 16;
      e.tq[u] = 1 << 14;
      w_->grad.dsdx[u] = 0x5000 + 0x4000 * u;
      w_->grad.dtdx[u] = 0x1800 - 0x3000 * u;
      w_->grad.dsqdx[u] = 0x2100 * (u + 1);
      w_->grad.dtqdx[u] = -0x900 * (u + 1);
    }
    setRuns({20, 2, 17, 3, 2});
    const int32_t x = 0;
    std::vector<uint32_t> single[2], paired[2];
    for (int u = 0; u < 2; ++u) {
      single[u].assign(44, 0xDEADBEEFu);
      paired[u].assign(44, 0xDEADBEEFu);
      if (c.perspective) {
        sgl_fetchTexelsPersp(&e, u, &x, single[u].data(), levels[u]);
      } else {
        sgl_fetchTexels(&e, u, &x, single[u].data(), levels[u]);
      }
    }
    ASSERT_EQ(sgl_fetchTexelPair(&e, &x, c.perspective, levels, paired[0].data(), paired[1].data()), c.paired);
    if (c.paired) {
      EXPECT_EQ(paired[0], single[0]);
      EXPECT_EQ(paired[1], single[1]);
      EXPECT_EQ(paired[1][20], 0xDEADBEEFu);  // a skipped entry keeps what it held
    } else {
      EXPECT_EQ(paired[0], std::vector<uint32_t>(44, 0xDEADBEEFu));
    }
  }
}
