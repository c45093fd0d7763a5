// The context record: defaults, reciprocal tables, surface binding with its depth buffer and clip
// rectangle, the derived raster words and the fog helpers.
#include <cmath>
#include <limits>

#include "gles/sgl_span.h"
#include "gles/sgl_texture.h"
#include "tests/gles/gles_fixture.h"

using ContextTest = GlesTest;

TEST_F(ContextTest, FreshContextHasTheDocumentedDefaults) {
  SglContext* ctx = makeCurrent565(8, 6);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->error, 0u);
  EXPECT_EQ(ctx->currentColor[3], 0x10000);
  EXPECT_EQ(ctx->currentNormal[2], 0x10000);
  EXPECT_EQ(ctx->currentTexCoord[1][3], 0x10000);
  EXPECT_EQ(ctx->arrays[kSglArrayVertex].type, GL_FLOAT);
  EXPECT_EQ(ctx->arrays[kSglArrayVertex].stride, 16);
  EXPECT_EQ(ctx->arrays[kSglArrayNormal].size, 3);
  EXPECT_EQ(ctx->arrays[kSglArrayColor].size, 4);
  EXPECT_EQ(ctx->arrays[kSglArrayWeight].type, 0u);
  EXPECT_EQ(ctx->lightModelAmbient[0], 13107);
  EXPECT_EQ(ctx->colorMaterialFace, GL_FRONT_AND_BACK);
  EXPECT_EQ(ctx->colorMaterialMode, GL_AMBIENT_AND_DIFFUSE);
  EXPECT_EQ(ctx->lights[0].diffuse[0], 0x10000);
  EXPECT_EQ(ctx->lights[1].diffuse[0], 0);
  EXPECT_EQ(ctx->lights[1].ambient[3], 0x10000);
  EXPECT_EQ(ctx->lights[7].spotDirection[2], -0x10000);
  EXPECT_EQ(ctx->lights[7].spotCutoff, 180 * 0x10000);
  EXPECT_EQ(ctx->lights[7].constantAttenuation, 0x10000);
  EXPECT_EQ(ctx->frontMaterial.diffuse[0], 52429);
  EXPECT_EQ(ctx->backMaterial.ambient[0], 13107);
  EXPECT_EQ(ctx->lightEvaluator, &sgl_lightVertex);
  EXPECT_EQ(ctx->pointSize, 0x10000);
  EXPECT_EQ(ctx->lineWidth, 0x10000);
  EXPECT_EQ(ctx->shadeModel, GL_SMOOTH);
  EXPECT_EQ(ctx->cullFaceMode, GL_BACK);
  EXPECT_EQ(ctx->frontFace, GL_CCW);
  EXPECT_EQ(ctx->fogMode, GL_EXP);
  EXPECT_EQ(ctx->fogDensity, 0x10000);
  EXPECT_EQ(ctx->fogEnd, 0x10000);
  EXPECT_EQ(ctx->fogLinearScale, 1);
  EXPECT_EQ(ctx->alphaFunc, GL_ALWAYS);
  EXPECT_EQ(ctx->blendSrc, GL_ONE);
  EXPECT_EQ(ctx->blendDst, GL_ZERO);
  EXPECT_EQ(ctx->rasterBlendSrc, GL_ONE);
  EXPECT_EQ(ctx->rasterBlendDst, GL_ZERO);
  EXPECT_EQ(ctx->depthFunc, GL_LESS);
  EXPECT_EQ(ctx->depthFuncCode, 0);
  EXPECT_EQ(ctx->depthWriteMask, 1);
  EXPECT_EQ(ctx->depthWrite, 1u);
  EXPECT_EQ(ctx->depthFar, 0x10000);
  EXPECT_EQ(ctx->depthRemapSlope, 0x10000);
  EXPECT_EQ(ctx->logicOp, GL_COPY);
  EXPECT_EQ(ctx->perspectiveHint, GL_NICEST);
  EXPECT_EQ(ctx->fogHint, GL_DONT_CARE);
  EXPECT_EQ(ctx->rasterQualityHint, GL_DONT_CARE);
  EXPECT_EQ(ctx->lightingSpeedHint, GL_NICEST);
  EXPECT_EQ(ctx->packAlignment, 4u);
  EXPECT_EQ(ctx->unpackAlignment, 4u);
  EXPECT_EQ(ctx->clearDepth, 0x10000);
  EXPECT_EQ(ctx->depthScale, 0x40000000);
  EXPECT_EQ(ctx->depthOffset, 0x20000000);
  EXPECT_EQ(ctx->colorMask, 15u);
  EXPECT_EQ(ctx->textureUnitCount, 1u);
  EXPECT_EQ(ctx->triangleFillMode, 3u);
  for (int u = 0; u < 2; ++u) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx->wrapMode[u][k], 1u);
    const uint32_t combiner[16] = {1, 1, 1, 2, 4, 2, 2, 0, 1, 0, 4, 0, 2, 0, 0x10000, 0x10000};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ctx->combiner[u][k], combiner[k]) << u << "," << k;
  }
  // The default texture lives in slot 0 and is bound on both units.
  ASSERT_NE(ctx->textures[0], nullptr);
  EXPECT_EQ(ctx->boundTexture[0], ctx->textures[0]);
  EXPECT_EQ(ctx->boundTexture[1], ctx->textures[0]);
  EXPECT_EQ(ctx->textures[0]->wrapS, GL_REPEAT);
  EXPECT_EQ(ctx->textures[0]->magFilter, GL_LINEAR);
  EXPECT_EQ(ctx->textures[0]->minFilter, GL_NEAREST_MIPMAP_LINEAR);
  EXPECT_EQ(ctx->textures[1], nullptr);
  // Derived once at creation: depth runs on, no fog, plain writes.
  EXPECT_EQ(ctx->depthRunFlags, 4u);
  EXPECT_EQ(ctx->plainWrite, 1u);
  EXPECT_EQ(ctx->surface.width, 8);
  EXPECT_EQ(ctx->surface.heightFixed, 6 << 16);
  EXPECT_EQ(ctx->surface.rasterMaxX, 8 << 16);
  EXPECT_EQ(ctx->surface.pixelCount, 48);
  EXPECT_EQ(ctx->surface.depthCapacity, 48);
}

TEST_F(ContextTest, ReciprocalTables) {
  SglContext* ctx = makeCurrent565(2, 2);
  EXPECT_EQ(ctx->reciprocal[0], 0);
  EXPECT_EQ(ctx->reciprocal[1], 65536);
  EXPECT_EQ(ctx->reciprocal[3], 21845);
  EXPECT_EQ(ctx->reciprocal[5119], 12);
  const int32_t nearest[17] = {0x10000, 65536, 32768, 21845, 16384, 13107, 10923, 9362, 8192,
                               7282,    6554,  5958,  5461,  5041,  4681,  4369,  4096};
  for (int r = 0; r <= 16; ++r) EXPECT_EQ(sgl_globals.spanReciprocal[r], nearest[r]) << r;
  for (int r = 1; r < 640; ++r) {
    EXPECT_NEAR(sgl_globals.spanReciprocal[r], 65536.0 / r, 0.5) << r;
  }
}

TEST_F(ContextTest, RebindingToASmallerSurfaceClampsTheClipRectangle) {
  std::vector<uint16_t> big(40 * 30), small(10 * 8 + 32, 0x1234);
  EGLSurface a = surface(1, big.data(), 40, 30);
  EGLSurface b = surface(1, small.data(), 10, 8);
  EGLContext c = context(1);
  ASSERT_EQ(eglMakeCurrent(dpy_, a, a, c), EGL_TRUE);
  SglContext* ctx = sgl_currentContext();
  EXPECT_EQ(ctx->clipRight, 40 << 16);
  EXPECT_EQ(ctx->clipTop, 0);
  ASSERT_EQ(eglMakeCurrent(dpy_, b, b, c), EGL_TRUE);
  // The viewport stays 40 × 30, but the clip limits must not reach past the 10 × 8 buffers.
  EXPECT_EQ(ctx->clipRect[0], 0);
  EXPECT_EQ(ctx->clipRect[1], 0);
  EXPECT_EQ(ctx->clipRect[2], 8);
  EXPECT_EQ(ctx->clipRect[3], 10);
  EXPECT_EQ(ctx->clipLeft, 0);
  EXPECT_EQ(ctx->clipRight, 10 << 16);
  EXPECT_EQ(ctx->clipBottom, 8 << 16);
  EXPECT_EQ(ctx->clipTop, 0);
  EXPECT_EQ(ctx->clipRectNarrowed, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(small[i], 0);
  for (int i = 80; i < 80 + 32; ++i) ASSERT_EQ(small[i], 0x1234);
  // Back on the large surface the clip grows with it again.
  ASSERT_EQ(eglMakeCurrent(dpy_, a, a, c), EGL_TRUE);
  EXPECT_EQ(ctx->clipRight, 40 << 16);
  EXPECT_EQ(ctx->clipRectNarrowed, 0);
}

TEST_F(ContextTest, FailedDepthAllocationLeavesNoSizeWithoutABuffer) {
  std::vector<uint16_t> small(8 * 8), big(16 * 16);
  EGLSurface a = surface(1, small.data(), 8, 8);
  EGLSurface b = surface(1, big.data(), 16, 16);
  EGLContext c = context(1);
  ASSERT_EQ(eglMakeCurrent(dpy_, a, a, c), EGL_TRUE);
  SglContext* ctx = sgl_currentContext();
  ASSERT_NE(ctx->surface.depthBuffer, nullptr);
  alloc_.calls = 0;
  alloc_.failAt = 1;  // the larger depth buffer
  EXPECT_EQ(eglMakeCurrent(dpy_, b, b, c), EGL_FALSE);
  EXPECT_EQ(lastError(), EGL_BAD_ALLOC);
  EXPECT_EQ(sgl_globals.egl.drawSurface, a);
  EXPECT_EQ(ctx->surface.depthBuffer, nullptr);
  EXPECT_EQ(ctx->surface.depthCapacity, 0);
  EXPECT_EQ(ctx->surface.colorBuffer, nullptr);
  EXPECT_EQ(ctx->surface.width, 0);
  EXPECT_EQ(ctx->surface.height, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);  // nothing bound: nothing written
  // The same size again must allocate, not report success with no depth buffer.
  alloc_.failAt = 0;
  ASSERT_EQ(eglMakeCurrent(dpy_, b, b, c), EGL_TRUE);
  ASSERT_NE(ctx->surface.depthBuffer, nullptr);
  EXPECT_EQ(ctx->surface.depthCapacity, 256);
  EXPECT_EQ(ctx->surface.width, 16);
  EXPECT_EQ(ctx->surface.colorBuffer, big.data());
}

TEST_F(ContextTest, DepthBufferGrowsButNeverShrinksAndSameSizeKeepsTheFormat) {
  SglContext* ctx = makeCurrent565(16, 16);
  int32_t* depth = ctx->surface.depthBuffer;
  SglPixelFormat alpha{24, 5, 6, 5, 8, 32, 0, 0, 0};
  std::vector<uint32_t> pixels(16 * 16);
  ASSERT_EQ(sgl_bindSurfaceToCurrent(pixels.data(), 16, 16, &alpha), 1);
  EXPECT_EQ(ctx->surfaceFormat, 0u);  // same size: the old format stays
  EXPECT_EQ(ctx->surface.colorBuffer, pixels.data());
  ASSERT_EQ(sgl_bindSurfaceToCurrent(pixels.data(), 4, 4, &alpha), 1);
  EXPECT_EQ(ctx->surfaceFormat, 1u);
  EXPECT_EQ(ctx->bytesPerPixel, 4u);
  EXPECT_EQ(ctx->surface.depthBuffer, depth);  // large enough: kept
  EXPECT_EQ(ctx->surface.depthCapacity, 256);
  EXPECT_EQ(ctx->surface.pixelCount, 16);
  // Sizes whose depth buffer cannot be addressed are refused before anything is stored.
  EXPECT_EQ(sgl_bindSurfaceToCurrent(pixels.data(), 65535, 65535, &alpha), 0);
  EXPECT_EQ(sgl_bindSurfaceToCurrent(pixels.data(), -1, 4, &alpha), 0);
}

TEST_F(ContextTest, ScissorAndViewportNarrowTheClipRectangle) {
  SglContext* ctx = makeCurrent565(20, 10);
  glScissor(2, 3, 5, 4);
  EXPECT_EQ(ctx->clipRectNarrowed, 0);  // scissor test still off
  glEnable(GL_SCISSOR_TEST);
  EXPECT_EQ(ctx->clipRectNarrowed, 1);
  EXPECT_EQ(std::vector<int32_t>(ctx->clipRect, ctx->clipRect + 4), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(ctx->clipLeft, 2 << 16);
  EXPECT_EQ(ctx->clipRight, 7 << 16);
  EXPECT_EQ(ctx->clipBottom, (10 - 3) << 16);
  EXPECT_EQ(ctx->clipTop, (10 - 7) << 16);
  // A box outside the viewport leaves a negative width: nothing to draw.
  glScissor(30, 0, 5, 5);
  EXPECT_LT(ctx->clipRect[3], 0);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(ctx->clipRectNarrowed, 0);
  EXPECT_EQ(ctx->clipRect[3], 20);
}

TEST_F(ContextTest, DerivedRasterWords) {
  SglContext* ctx = makeCurrent565(2, 2);
  struct Case {
    GLenum func;
    GLboolean mask;
    bool fog;
    uint32_t flags;
  };
  const Case cases[] = {
      {GL_LESS, GL_TRUE, false, 4},    {GL_NEVER, GL_TRUE, false, 0},
      {GL_ALWAYS, GL_TRUE, false, 4},  {GL_ALWAYS, GL_FALSE, false, 0},
      {GL_EQUAL, GL_FALSE, false, 4},  {GL_LESS, GL_TRUE, true, 12},
      {GL_NEVER, GL_FALSE, true, 8},   {GL_ALWAYS, GL_FALSE, true, 8},
  };
  for (const Case& c : cases) {
    glDepthFunc(c.func);
    glDepthMask(c.mask);
    if (c.fog) glEnable(GL_FOG); else glDisable(GL_FOG);
    EXPECT_EQ(ctx->rasterStateValid, 0);
    sgl_validateState();
    EXPECT_EQ(ctx->rasterStateValid, 1);
    EXPECT_EQ(ctx->depthRunFlags, c.flags) << c.func << " " << int(c.mask) << " " << c.fog;
    EXPECT_EQ(ctx->plainWrite, c.fog ? 0u : 1u);
  }
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  EXPECT_EQ(ctx->rasterBlend, 1u);
  sgl_validateState();
  EXPECT_EQ(ctx->plainWrite, 0u);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_LOGIC_OP);
  sgl_validateState();
  EXPECT_EQ(ctx->plainWrite, 0u);
}

TEST_F(ContextTest, TextureUnitCountFollowsTheHighestEnabledUnit) {
  SglContext* ctx = makeCurrent565(2, 2);
  ctx->activeTexture = 1;
  glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(ctx->textureUnitCount, 2u);
  EXPECT_EQ(ctx->texture2DEnabled[0], 0);
  ctx->activeTexture = 0;
  glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(ctx->textureUnitCount, 2u);
  ctx->activeTexture = 1;
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(ctx->textureUnitCount, 1u);
  ctx->activeTexture = 0;
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(ctx->textureUnitCount, 1u);
}

TEST_F(ContextTest, WrapModesAndFogHelpers) {
  SglContext* ctx = makeCurrent565(2, 2);
  ctx->rasterStateValid = 1;
  sgl_setWrapMode(1, 3, 2);
  EXPECT_EQ(ctx->wrapMode[1][3], 2u);
  EXPECT_EQ(ctx->rasterStateValid, 0);
  sgl_setWrapMode(2, 0, 2);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  sgl_setWrapMode(0, 4, 2);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);

  const int32_t colour[4] = {0x10000, 0x8000, 0x0100, 0xFF01};
  EXPECT_EQ(sgl_packFogColor(colour), 0xFFFF8001u);

  // Linear fog from 1.0 to 3.0: at distance 2.0 half the fog colour.
  ctx->fogMode = GL_LINEAR;
  ctx->fogStart = 0x10000;
  ctx->fogEnd = 0x30000;
  sgl_updateFogCoefficients(ctx);
  EXPECT_EQ(ctx->fogLinearScale, -8388607);  // -8388608 + 0.5 truncated toward zero
  EXPECT_EQ(ctx->fogLinearOffset, 3 * 65536 / 2);
  EXPECT_EQ(sgl_fogFactor(-0x20000), 0x8000);
  EXPECT_EQ(sgl_fogFactor(0x8000), 0);         // nearer than start: no fog
  EXPECT_EQ(sgl_fogFactor(0x50000), 0x10000);  // beyond the end: fog colour only
  // Start and end one unit apart give coefficients beyond 32 bits: they saturate, not wrap.
  ctx->fogStart = 0;
  ctx->fogEnd = 1;
  sgl_updateFogCoefficients(ctx);
  EXPECT_EQ(ctx->fogLinearScale, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ctx->fogLinearOffset, 65536);
  ctx->fogEnd = 0;
  sgl_updateFogCoefficients(ctx);
  EXPECT_EQ(ctx->fogLinearScale, 0);
  EXPECT_EQ(ctx->fogLinearOffset, 0);

  ctx->fogMode = GL_EXP;
  ctx->fogDensity = 0x10000;
  EXPECT_NEAR(sgl_fogFactor(0x10000), 65536 - std::exp(-1.0) * 65536, 1);
  ctx->fogMode = GL_EXP2;
  EXPECT_NEAR(sgl_fogFactor(-0x20000), 65536 - std::exp(-4.0) * 65536, 1);
  ctx->fogMode = 0x1234;
  EXPECT_EQ(sgl_fogFactor(0), 0x10000);
}

TEST_F(ContextTest, LightingEvaluatorFollowsTwoSidednessAndTheSpeedHint) {
  SglContext* ctx = makeCurrent565(2, 2);
  glHint(SGL_LIGHTING_SPEED_HINT, GL_FASTEST);
  EXPECT_EQ(ctx->lightEvaluator, &sgl_lightVertexFast);
  ctx->twoSidedLighting = 1;
  glHint(SGL_LIGHTING_SPEED_HINT, GL_FASTEST);
  EXPECT_EQ(ctx->lightEvaluator, &sgl_lightVertexTwoSided);
  ctx->twoSidedLighting = 0;
  glHint(SGL_LIGHTING_SPEED_HINT, GL_NICEST);
  EXPECT_EQ(ctx->lightEvaluator, &sgl_lightVertex);
}
