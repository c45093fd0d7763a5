// Matrix stacks: depths, overflow and underflow, loads, the palette, the query, the bookkeeping
// flags and the derived matrices.
#include <cstring>

#include "gles/sgl_fixed.h"
#include "tests/gles/gles_fixture.h"

namespace {

constexpr int32_t kOne = 0x10000;

std::vector<int32_t> top(SglContext* ctx) {
  const int32_t* m = sgl_topMatrix(ctx);
  return std::vector<int32_t>(m, m + 16);
}

std::vector<int32_t> identity() {
  return {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};
}

}  // namespace

using MatrixTest = GlesTest;

TEST_F(MatrixTest, StackDepthsOverflowAndUnderflowKeepTheStack) {
  SglContext* ctx = makeCurrent565(4, 4);
  struct Case {
    GLenum mode;
    int pushes;  // successful pushes before the overflow
  };
  const Case cases[] = {{GL_MODELVIEW, 31}, {GL_PROJECTION, 1}, {GL_TEXTURE, 1},
                        {GL_MATRIX_PALETTE_OES, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode));
    glMatrixMode(c.mode);
    GLfixed m[16];
    for (int i = 0; i < 16; ++i) m[i] = (i + 1) * kOne;
    glLoadMatrixx(m);
    for (int i = 0; i < c.pushes; ++i) {
      glPushMatrix();
      ASSERT_EQ(glGetError(), GL_NO_ERROR) << i;
      sgl_topMatrix(ctx)[0] = i;  // each level its own marker
    }
    const SglMatrixStack& s = ctx->stacks[ctx->matrixMode];
    EXPECT_EQ(s.depth, c.pushes);
    const std::vector<int32_t> before = top(ctx);
    glPushMatrix();
    EXPECT_EQ(glGetError(), GL_STACK_OVERFLOW);
    EXPECT_EQ(s.depth, c.pushes);
    EXPECT_EQ(top(ctx), before);
    for (int i = c.pushes; i > 0; --i) {
      glPopMatrix();
      ASSERT_EQ(glGetError(), GL_NO_ERROR);
    }
    EXPECT_EQ(sgl_topMatrix(ctx)[0], kOne);  // the loaded matrix is back at level 0
    ctx->matricesValid = 1;
    glPopMatrix();
    EXPECT_EQ(glGetError(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(sgl_topMatrix(ctx)[15], 16 * kOne);
    EXPECT_EQ(ctx->matricesValid, 0);  // marked stale even on underflow
  }
}

TEST_F(MatrixTest, PushCopiesTheTopAndPopRestoresIt) {
  SglContext* ctx = makeCurrent565(4, 4);
  GLfixed m[16];
  for (int i = 0; i < 16; ++i) m[i] = i;
  glLoadMatrixx(m);
  glPushMatrix();
  EXPECT_EQ(top(ctx), std::vector<int32_t>(m, m + 16));
  glLoadIdentity();
  EXPECT_EQ(top(ctx), identity());
  glPopMatrix();
  EXPECT_EQ(top(ctx), std::vector<int32_t>(m, m + 16));
}

TEST_F(MatrixTest, LoadsConvertFloatsAndKeepTheBookkeeping) {
  SglContext* ctx = makeCurrent565(4, 4);
  float f[16] = {};
  f[0] = 40000.0f;
  f[1] = -1.25f;
  f[2] = -40000.0f;
  f[3] = 0.5f;
  glLoadMatrixf(f);
  const std::vector<int32_t> t = top(ctx);
  EXPECT_EQ(t[0], 0x7FFFFFFF);
  EXPECT_EQ(t[1], -81919);
  EXPECT_EQ(t[2], INT32_MIN);
  EXPECT_EQ(t[3], 0x8000);
  EXPECT_EQ(ctx->modelviewIsIdentity, 0);
  EXPECT_EQ(ctx->normalMatrixValid, 0);
  glLoadIdentity();
  EXPECT_EQ(ctx->modelviewIsIdentity, 1);

  glMatrixMode(GL_PROJECTION);
  const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  glLoadMatrixf(scale);
  EXPECT_EQ(ctx->projectionKind, 0u);
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};
  glMultMatrixf(translate);  // top = scale × translate: translation (2+1, 3+2, 4+3)
  const std::vector<int32_t> p = top(ctx);
  EXPECT_EQ(p[12], 3 * kOne);
  EXPECT_EQ(p[13], 5 * kOne);
  EXPECT_EQ(p[14], 7 * kOne);
  EXPECT_EQ(p[0], 2 * kOne);
  glLoadIdentity();
  EXPECT_EQ(ctx->projectionKind, 3u);

  ctx->activeTexture = 1;
  glMatrixMode(GL_TEXTURE);
  EXPECT_EQ(ctx->matrixMode, 4u);
  glLoadMatrixf(scale);
  EXPECT_EQ(ctx->textureMatrixNonIdentity[1], 1);
  EXPECT_EQ(ctx->textureMatrixNonIdentity[0], 0);
  glLoadIdentity();
  EXPECT_EQ(ctx->textureMatrixNonIdentity[1], 0);
}

TEST_F(MatrixTest, PaletteMatricesAndTheQuery) {
  SglContext* ctx = makeCurrent565(4, 4);
  GLfixed m[16];
  for (int i = 0; i < 16; ++i) m[i] = 100 + i;
  glLoadMatrixx(m);
  glCurrentPaletteMatrixOES(15);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(ctx->currentPaletteMatrix, 15u);
  glLoadPaletteFromModelViewMatrixOES();
  EXPECT_EQ(std::vector<int32_t>(ctx->paletteMatrices[15], ctx->paletteMatrices[15] + 16),
            std::vector<int32_t>(m, m + 16));
  EXPECT_EQ(std::vector<int32_t>(ctx->paletteMatrices[14], ctx->paletteMatrices[14] + 16), identity());
  glMatrixMode(GL_MATRIX_PALETTE_OES);
  GLfixed mantissa[16];
  GLint exponent[16];
  std::memset(exponent, 0x55, sizeof(exponent));
  EXPECT_EQ(glQueryMatrixxOES(mantissa, exponent), 0u);
  EXPECT_EQ(std::vector<int32_t>(mantissa, mantissa + 16), std::vector<int32_t>(m, m + 16));
  for (GLint e : exponent) EXPECT_EQ(e, 0);
  // Loading in palette mode writes the designated palette matrix.
  glCurrentPaletteMatrixOES(3);
  glLoadIdentity();
  glLoadMatrixx(m);
  EXPECT_EQ(ctx->paletteMatrices[3][0], 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(glQueryMatrixxOES(mantissa, exponent), 0u);
  EXPECT_EQ(std::vector<int32_t>(mantissa, mantissa + 16), identity());
}

TEST_F(MatrixTest, DerivedMatricesAndTheThreeMultiplyForm) {
  SglContext* ctx = makeCurrent565(4, 4);
  sgl_updateMatrices();
  EXPECT_EQ(ctx->matricesValid, 1);
  EXPECT_EQ(ctx->mvpKind, 3u);  // both identity
  glMatrixMode(GL_PROJECTION);
  const float proj[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.2f, -1, 0, 0, -2.2f, 0};
  glLoadMatrixf(proj);
  glMatrixMode(GL_MODELVIEW);
  const float mv[16] = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, -3, 1};
  glLoadMatrixf(mv);
  EXPECT_EQ(ctx->matricesValid, 0);
  sgl_updateMatrices();
  EXPECT_EQ(ctx->mvpKind, 0u);
  int32_t expected[16], pm[16], mm[16];
  sgl_floatMatrixToFixed(pm, proj);
  sgl_floatMatrixToFixed(mm, mv);
  sgl_matrixMultiply(expected, pm, mm);
  EXPECT_EQ(std::vector<int32_t>(ctx->mvpMatrix, ctx->mvpMatrix + 16),
            std::vector<int32_t>(expected, expected + 16));
  // The three-multiply form gives the same clip coordinates, up to the rounding of its terms.
  const int32_t* m = ctx->mvpMatrix;
  const int32_t* t = ctx->mvpTerms;
  const int32_t x = 0x18000, y = -0x9000, z = 0x24000;
  for (int r = 0; r < 4; ++r) {
    const int64_t fast = ((static_cast<int64_t>(m[4 + r] + x) * (m[r] + y)) >> 16) +
                         ((static_cast<int64_t>(m[8 + r]) * z) >> 16) - t[12 + r] -
                         ((static_cast<int64_t>(x) * y) >> 16);
    const int64_t plain = ((static_cast<int64_t>(m[r]) * x) >> 16) +
                          ((static_cast<int64_t>(m[4 + r]) * y) >> 16) +
                          ((static_cast<int64_t>(m[8 + r]) * z) >> 16) + m[12 + r];
    EXPECT_NEAR(fast, plain, 3) << r;
  }
  // Identity modelview: the product's kind is that of the projection.
  glLoadIdentity();
  sgl_updateMatrices();
  EXPECT_EQ(ctx->mvpKind, 0u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  sgl_updateMatrices();
  EXPECT_EQ(ctx->mvpKind, 3u);
  // Palette normal matrices are rebuilt on every update while the palette is on.
  glEnable(GL_MATRIX_PALETTE_OES);
  ctx->normalMatrixValid = 0;
  ctx->paletteMatrices[2][0] = 2 * kOne;
  sgl_updateMatrices();
  EXPECT_EQ(ctx->normalMatrixValid, 1);
  EXPECT_EQ(ctx->paletteNormalMatrices[2][0], kOne / 2);
  EXPECT_EQ(ctx->paletteNormalMatrices[1][0], kOne);
}
