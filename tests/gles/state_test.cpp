// GL state entry points: a table of invalid calls (each records its error and changes nothing
// else), the sticky first error, the capability and client-array tables, the setters' stored
// values, and entry points without a current context.
#include <functional>
#include <string>

#include "tests/gles/gles_fixture.h"

using StateTest = GlesTest;

namespace {

struct InvalidCase {
  const char* name;
  std::function<void()> call;
  GLenum error;
};

}  // namespace

// Every row shares one context, so each iteration must leave it with no pending error; the
// glGetError reads at the end of the loop body clear it before the next row runs.
TEST_F(StateTest, InvalidArgumentsRecordTheirErrorAndChangeNothing) {
  // An 8 by 8 context made current; ctx stays valid for direct field reads throughout the test.
  SglContext* ctx = makeCurrent565(8, 8);
  const InvalidCase cases[] = {
      {"glEnable unknown cap", [] { glEnable(0x1234); }, GL_INVALID_ENUM},
      {"glDisable GL_TEXTURE", [] { glDisable(GL_TEXTURE); }, GL_INVALID_ENUM},
      {"glEnable past LIGHT7", [] { glEnable(GL_LIGHT7 + 1); }, GL_INVALID_ENUM},
      {"glEnable past CLIP_PLANE5", [] { glEnable(GL_CLIP_PLANE5 + 1); }, GL_INVALID_ENUM},
      {"glEnableClientState TEXTURE_2D", [] { glEnableClientState(GL_TEXTURE_2D); }, GL_INVALID_ENUM},
      {"glDisableClientState 0", [] { glDisableClientState(0); }, GL_INVALID_ENUM},
      {"glDepthFunc below NEVER", [] { glDepthFunc(GL_NEVER - 1); }, GL_INVALID_ENUM},
      {"glDepthFunc above ALWAYS", [] { glDepthFunc(GL_ALWAYS + 1); }, GL_INVALID_ENUM},
      {"glBlendFunc SRC_COLOR as source", [] { glBlendFunc(GL_SRC_COLOR, GL_ZERO); }, GL_INVALID_ENUM},
      {"glBlendFunc DST_COLOR as destination", [] { glBlendFunc(GL_ONE, GL_DST_COLOR); },
       GL_INVALID_ENUM},
      {"glBlendFunc SATURATE as destination",
       [] { glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE); }, GL_INVALID_ENUM},
      {"glAlphaFuncx bad function", [] { glAlphaFuncx(0x208, 0x8000); }, GL_INVALID_ENUM},
      {"glShadeModel FRONT", [] { glShadeModel(GL_FRONT); }, GL_INVALID_ENUM},
      {"glCullFace CW", [] { glCullFace(GL_CW); }, GL_INVALID_ENUM},
      {"glFrontFace FRONT", [] { glFrontFace(GL_FRONT); }, GL_INVALID_ENUM},
      {"glViewport negative width", [] { glViewport(0, 0, -1, 4); }, GL_INVALID_VALUE},
      {"glViewport negative height", [] { glViewport(0, 0, 4, -1); }, GL_INVALID_VALUE},
      {"glScissor negative width", [] { glScissor(0, 0, -1, 4); }, GL_INVALID_VALUE},
      {"glScissor negative height", [] { glScissor(1, 1, 4, -7); }, GL_INVALID_VALUE},
      {"glPixelStorei unknown name", [] { glPixelStorei(0x0D06, 4); }, GL_INVALID_ENUM},
      {"glHint unknown target", [] { glHint(0x0C53, GL_NICEST); }, GL_INVALID_ENUM},
      {"glHint mode 0x1200", [] { glHint(GL_FOG_HINT, 0x1200); }, GL_INVALID_ENUM},
      {"glHint mode 0x110A", [] { glHint(0x0C55, 0x1110A); }, GL_INVALID_ENUM},
      {"glHint mode 0x10FF", [] { glHint(GL_PERSPECTIVE_CORRECTION_HINT, 0x10FF); }, GL_INVALID_ENUM},
      {"glMatrixMode unknown", [] { glMatrixMode(0x1703); }, GL_INVALID_ENUM},
      {"glCurrentPaletteMatrixOES 16", [] { glCurrentPaletteMatrixOES(16); }, GL_INVALID_VALUE},
      {"wrap mode unit 2", [] { sgl_setWrapMode(2, 0, 2); }, GL_INVALID_VALUE},
  };
  // Each row is checked three ways: the recorded error, an unchanged snapshot apart from the
  // error, and that the error stays fixed while later invalid calls arrive.
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the call so that sameExceptError can prove the rejected call changed nothing
    // but the error field.
    const std::vector<unsigned char> before = snapshot(ctx);
    c.call();
    // Reads the field directly, which does not clear it, so the later glGetError still sees the
    // same value.
    EXPECT_EQ(ctx->error, c.error);
    EXPECT_TRUE(sameExceptError(before, ctx));
    // A second invalid call of another kind does not replace the first error.
    glViewport(0, 0, -1, -1);
    // Another GL_INVALID_ENUM source; for enum rows it confirms that a repeat of the same kind of
    // error is also ignored while one is pending.
    glEnable(0x9999);
    // glGetError hands back the first recorded error and clears it.
    EXPECT_EQ(glGetError(), c.error);
    // A second read gives GL_NO_ERROR, so the errors from the two follow-up calls were dropped
    // rather than queued behind the first.
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
}

// These capabilities are valid names, yet enabling and then disabling each must raise no error and
// leave the snapshot identical.
TEST_F(StateTest, AcceptedWithoutAnyEffect) {
  SglContext* ctx = makeCurrent565(8, 8);
  for (GLenum cap : {GL_STENCIL_TEST, GL_MULTISAMPLE, GL_SAMPLE_ALPHA_TO_COVERAGE,
                     GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE}) {
    SCOPED_TRACE(std::to_string(cap));
    const std::vector<unsigned char> before = snapshot(ctx);
    glEnable(cap);
    glDisable(cap);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_TRUE(sameExceptError(before, ctx));
  }
}

TEST_F(StateTest, CapabilitiesStoreTheirFlagAndRunTheirSideEffects) {
  SglContext* ctx = makeCurrent565(8, 8);
  // field is a pointer to member, so one loop can check each capability's flag;
  // invalidatesOnChange says a real flip clears rasterStateValid, and invalidatesAlways says even
  // a redundant enable clears it.
  struct Case {
    GLenum cap;
    uint8_t SglContext::*field;
    bool invalidatesOnChange;
    bool invalidatesAlways;
  };
  const Case cases[] = {
      {GL_ALPHA_TEST, &SglContext::alphaTestEnabled, true, false},
      {GL_BLEND, &SglContext::blendEnabled, true, false},
      {GL_COLOR_LOGIC_OP, &SglContext::colorLogicOpEnabled, true, false},
      {GL_COLOR_MATERIAL, &SglContext::colorMaterialEnabled, false, false},
      {GL_CULL_FACE, &SglContext::cullFaceEnabled, true, false},
      {GL_DEPTH_TEST, &SglContext::depthTestEnabled, true, false},
      {GL_DITHER, &SglContext::ditherEnabled, false, false},
      {GL_FOG, &SglContext::fogEnabled, true, false},
      {GL_LIGHTING, &SglContext::lightingEnabled, false, false},
      {GL_LINE_SMOOTH, &SglContext::lineSmoothEnabled, true, false},
      {GL_NORMALIZE, &SglContext::normalizeEnabled, false, false},
      {GL_POINT_SMOOTH, &SglContext::pointSmoothEnabled, true, false},
      {GL_POLYGON_OFFSET_FILL, &SglContext::polygonOffsetFillEnabled, true, false},
      {GL_RESCALE_NORMAL, &SglContext::rescaleNormalEnabled, false, false},
      {GL_SCISSOR_TEST, &SglContext::scissorEnabled, true, false},
      {GL_MATRIX_PALETTE_OES, &SglContext::matrixPaletteEnabled, true, true},
      {GL_POINT_SPRITE_OES, &SglContext::pointSpriteEnabled, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cap));
    // Both flags are forced to 1 first so the test can see whether the enable call clears them.
    ctx->rasterStateValid = 1;
    ctx->arraysResolved = 1;
    glEnable(c.cap);
    EXPECT_EQ(ctx->*c.field, 1);
    EXPECT_EQ(ctx->rasterStateValid, c.invalidatesOnChange ? 0 : 1);
    ctx->rasterStateValid = 1;
    glEnable(c.cap);  // no change
    EXPECT_EQ(ctx->rasterStateValid, c.invalidatesAlways ? 0 : 1);
    // Only the matrix palette capability clears arraysResolved; this reads the value after both
    // enables.
    EXPECT_EQ(ctx->arraysResolved, c.cap == GL_MATRIX_PALETTE_OES ? 0 : 1);
    // Disabling at the end leaves the flag at 0, so the first enable in the next round of this
    // capability, and the checks after the loop, start from a cleared state.
    glDisable(c.cap);
    EXPECT_EQ(ctx->*c.field, 0);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
  // Every capability ended the loop disabled, so enabling fog and blend here shows they also set
  // their raster copies.
  EXPECT_EQ(ctx->rasterFog, 0u);
  glEnable(GL_FOG);
  EXPECT_EQ(ctx->rasterFog, 1u);
  glEnable(GL_BLEND);
  EXPECT_EQ(ctx->rasterBlend, 1u);

  // TEXTURE_2D twice runs its side effect once.
  ctx->rasterStateValid = 1;
  glEnable(GL_TEXTURE_2D);
  // Index 0 is the texture unit this fresh context starts on.
  EXPECT_EQ(ctx->texture2DEnabled[0], 1);
  EXPECT_EQ(ctx->rasterStateValid, 0);
  ctx->rasterStateValid = 1;
  glEnable(GL_TEXTURE_2D);
  // The flag was already 1, so the second enable skipped the side effect and left the raster state
  // valid.
  EXPECT_EQ(ctx->rasterStateValid, 1);

  // Lights: the cached count goes stale only on a change.
  glEnable(GL_LIGHT3);
  EXPECT_EQ(ctx->lights[3].enabled, 1);
  // Enabling a light that was off marks the cached count stale.
  EXPECT_EQ(ctx->enabledLightCountValid, 0);
  sgl_countEnabledLights();
  // Disabling light 3 later yields 0, so it is the only light on here; 4 is therefore one past the
  // highest enabled index, not a tally of enabled lights.
  EXPECT_EQ(ctx->enabledLightCount, 4u);
  glEnable(GL_LIGHT3);
  // Light 3 was already on, so the count computed above stays valid.
  EXPECT_EQ(ctx->enabledLightCountValid, 1);
  glDisable(GL_LIGHT3);
  sgl_countEnabledLights();
  EXPECT_EQ(ctx->enabledLightCount, 0u);

  glEnable(GL_CLIP_PLANE0 + 2);
  glEnable(GL_CLIP_PLANE5);
  // Plane i sets bit i: plane 2 gives 0x04 and plane 5 gives 0x20, together 0x24; disabling plane
  // 2 leaves 0x20.
  EXPECT_EQ(ctx->clipPlaneBits, 0x24u);
  glDisable(GL_CLIP_PLANE0 + 2);
  EXPECT_EQ(ctx->clipPlaneBits, 0x20u);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(StateTest, ClientArraysSwitchTheirRecord) {
  SglContext* ctx = makeCurrent565(8, 8);
  // clientUnit is the client active texture unit, which selects between the two texture coordinate
  // records for the same array name.
  struct Case {
    GLenum array;
    uint32_t clientUnit;
    int record;
  };
  const Case cases[] = {
      {GL_VERTEX_ARRAY, 0, kSglArrayVertex},
      {GL_NORMAL_ARRAY, 0, kSglArrayNormal},
      {GL_COLOR_ARRAY, 0, kSglArrayColor},
      {GL_TEXTURE_COORD_ARRAY, 0, kSglArrayTexCoord0},
      {GL_TEXTURE_COORD_ARRAY, 1, kSglArrayTexCoord1},
      {GL_WEIGHT_ARRAY_OES, 0, kSglArrayWeight},
      {GL_MATRIX_INDEX_ARRAY_OES, 0, kSglArrayMatrixIndex},
      {GL_POINT_SIZE_ARRAY_OES, 0, kSglArrayPointSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.array) + " unit " + std::to_string(c.clientUnit));
    // Set directly rather than through an entry point, so only glEnableClientState is under test.
    ctx->clientActiveTexture = c.clientUnit;
    ctx->arraysResolved = 1;
    glEnableClientState(c.array);
    // Only the matching record may be on; this holds because every earlier round disabled its own
    // array.
    for (int i = 0; i < kSglArrayCount; ++i) EXPECT_EQ(ctx->arrays[i].enabled, i == c.record ? 1 : 0);
    EXPECT_EQ(ctx->arraysResolved, 0);
    ctx->arraysResolved = 1;
    glDisableClientState(c.array);
    EXPECT_EQ(ctx->arrays[c.record].enabled, 0);
    // Disabling clears arraysResolved as well, not only enabling.
    EXPECT_EQ(ctx->arraysResolved, 0);
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(StateTest, SettersStoreTheirValues) {
  SglContext* ctx = makeCurrent565(8, 8);
  // The eight depth functions are consecutive enums, so f - GL_NEVER indexes this table of
  // expected codes.
  const int32_t codes[] = {-1, 0, 2, 1, 3, 4, 5, 6};  // NEVER .. ALWAYS in enum order
  for (GLenum f = GL_NEVER; f <= GL_ALWAYS; ++f) {
    glDepthFunc(f);
    EXPECT_EQ(ctx->depthFunc, f);
    EXPECT_EQ(ctx->depthFuncCode, codes[f - GL_NEVER]);
  }
  glColorMask(0, 1, 0, 1);
  // Red, green, blue and alpha take bits 0 to 3, so green (2) plus alpha (8) gives 10.
  EXPECT_EQ(ctx->colorMask, 10u);
  glDepthMask(GL_FALSE);
  EXPECT_EQ(ctx->depthWriteMask, 0);
  EXPECT_EQ(ctx->depthWrite, 0u);
  // SRC_ALPHA_SATURATE is accepted as a source here, though the invalid table rejects it as a
  // destination.
  glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_COLOR);
  EXPECT_EQ(ctx->blendSrc, GL_SRC_ALPHA_SATURATE);
  EXPECT_EQ(ctx->rasterBlendSrc, GL_SRC_ALPHA_SATURATE);
  EXPECT_EQ(ctx->rasterBlendDst, GL_ONE_MINUS_SRC_COLOR);
  glAlphaFuncx(GL_GREATER, 0x18000);
  EXPECT_EQ(ctx->alphaFunc, GL_GREATER);
  // The reference is clamped to 16.16 range [0, 1.0]: 0x18000 (1.5) becomes 0x10000, and -5 below
  // becomes 0.
  EXPECT_EQ(ctx->alphaRef, 0x10000);
  glAlphaFuncx(GL_LESS, -5);
  EXPECT_EQ(ctx->alphaRef, 0);
  glShadeModel(GL_FLAT);
  glCullFace(GL_FRONT_AND_BACK);
  glFrontFace(GL_CW);
  EXPECT_EQ(ctx->shadeModel, GL_FLAT);
  EXPECT_EQ(ctx->cullFaceMode, GL_FRONT_AND_BACK);
  EXPECT_EQ(ctx->frontFace, GL_CW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // An alignment of 3 is stored as given.
  EXPECT_EQ(ctx->unpackAlignment, 3u);
  EXPECT_EQ(ctx->packAlignment, 1u);
  glHint(0x0C55, 0x11105);
  EXPECT_EQ(ctx->rasterQualityHint, 0x11105u);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, 0x1109);
  glHint(GL_FOG_HINT, GL_FASTEST);
  glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
  EXPECT_EQ(ctx->perspectiveHint, GL_FASTEST);
  EXPECT_EQ(ctx->pointSmoothHint, GL_NICEST);
  EXPECT_EQ(ctx->lineSmoothHint, 0x1109u);
  EXPECT_EQ(ctx->fogHint, GL_FASTEST);
  EXPECT_EQ(ctx->generateMipmapHint, GL_NICEST);
  glViewport(1, 2, 3, 4);
  EXPECT_EQ(std::vector<int32_t>(ctx->viewport, ctx->viewport + 4), (std::vector<int32_t>{1, 2, 3, 4}));
  glScissor(5, 6, 7, 8);
  // The box is stored as x, y, height, width: arguments 7 and 8 appear swapped.
  EXPECT_EQ(std::vector<int32_t>(ctx->scissorBox, ctx->scissorBox + 4), (std::vector<int32_t>{5, 6, 8, 7}));
  glClearColorx(1, -2, 0x30000, 4);  // stored unclamped
  EXPECT_EQ(std::vector<int32_t>(ctx->clearColor, ctx->clearColor + 4), (std::vector<int32_t>{1, -2, 0x30000, 4}));
  glClearDepthx(0x20000);
  // Like the clear color, the clear depth is kept beyond 1.0 without clamping.
  EXPECT_EQ(ctx->clearDepth, 0x20000);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(StateTest, PolygonOffsetConvertsAndSaturates) {
  SglContext* ctx = makeCurrent565(8, 8);
  // Floats become 16.16 fixed point: 1.5 gives 0x18000 and 2.0 gives 0x20000.
  glPolygonOffset(1.5f, 2.0f);
  EXPECT_EQ(ctx->polygonOffsetFactor, 0x18000);
  EXPECT_EQ(ctx->polygonOffsetUnits, 0x20000);
  // The depth offset is the signed upper 16 bits of units times 3: 0x20000 gives 2, and 2 times 3
  // gives 6.
  EXPECT_EQ(ctx->polygonOffsetDepth, 6);
  glPolygonOffset(-1.25f, -1.5f);
  EXPECT_EQ(ctx->polygonOffsetFactor, -81919);
  EXPECT_EQ(ctx->polygonOffsetUnits, -98303);
  EXPECT_EQ(ctx->polygonOffsetDepth, -2 * 3);  // upper 16 bits, signed
  glPolygonOffset(1e9f, -1e9f);
  // Out-of-range floats saturate to the int32 limits; INT32_MIN's upper 16 bits are -32768, hence
  // the depth offset -32768 times 3.
  EXPECT_EQ(ctx->polygonOffsetFactor, INT32_MAX);
  EXPECT_EQ(ctx->polygonOffsetUnits, INT32_MIN);
  EXPECT_EQ(ctx->polygonOffsetDepth, -32768 * 3);
}

TEST_F(StateTest, DepthRangeClampsAndRemaps) {
  SglContext* ctx = makeCurrent565(8, 8);
  // Near -1.0 and far 2.0 clamp to 0 and 0x10000; the full [0, 1] range leaves the remap off.
  glDepthRangex(-0x10000, 0x20000);
  EXPECT_EQ(ctx->depthNear, 0);
  EXPECT_EQ(ctx->depthFar, 0x10000);
  EXPECT_EQ(ctx->depthRemapActive, 0);
  ctx->rasterStateValid = 1;
  // Any narrower range turns the remap on and invalidates the raster state.
  glDepthRangex(0, 0x8000);
  EXPECT_EQ(ctx->depthRemapActive, 1);
  EXPECT_EQ(ctx->rasterStateValid, 0);
  // Applies the stored slope as a 16.16 multiply with a 64-bit product, then adds the intercept;
  // depth 1.0 is taken as 1 << 30.
  auto remap = [ctx](int64_t z) {
    return ((static_cast<int64_t>(ctx->depthRemapSlope) * z) >> 16) + ctx->depthRemapIntercept;
  };
  // For [0, 0.5], 1 << 30 maps to 1 << 29 and 0 to 0, so the slope is about 0x8000 and the
  // intercept 0.
  EXPECT_EQ(remap(1 << 30), 1 << 29);
  EXPECT_EQ(remap(0), 0);
  glDepthRangex(0x4000, 0xC000);
  // For [0.25, 0.75], 0 maps to a quarter of 1 << 30 (1 << 28) and 1 << 30 to three quarters (3 <<
  // 28).
  EXPECT_EQ(remap(0), 1 << 28);
  EXPECT_EQ(remap(1 << 30), 3 << 28);
  // The same values again change nothing, not even the raster state.
  ctx->rasterStateValid = 1;
  glDepthRangex(0x4000, 0xC000);
  EXPECT_EQ(ctx->rasterStateValid, 1);
  // Returning to the full range turns the remap off again.
  glDepthRangex(0, 0x10000);
  EXPECT_EQ(ctx->depthRemapActive, 0);
}

TEST_F(StateTest, NothingHappensWithoutACurrentContext) {
  SglContext* ctx = makeCurrent565(8, 8);
  // Unbinds the context while ctx still points at it, so its fields can be compared afterwards.
  ASSERT_EQ(eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
  const std::vector<unsigned char> before = snapshot(ctx);
  glEnable(GL_BLEND);
  // Even invalid arguments record nothing without a current context.
  glEnable(0x1234);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDepthFunc(GL_GREATER);
  glBlendFunc(GL_ONE, GL_ONE);
  glViewport(0, 0, -1, 1);
  glScissor(1, 1, 1, 1);
  glHint(0x0C55, 0x11103);
  glColorMask(0, 0, 0, 0);
  glClearColorx(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glPolygonOffset(1, 1);
  glDepthRangex(0, 0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glPopMatrix();
  glLoadIdentity();
  const GLfixed m[16] = {};
  glLoadMatrixx(m);
  glCurrentPaletteMatrixOES(99);
  glLoadPaletteFromModelViewMatrixOES();
  // Both outputs are preset to 7 so the test can detect any write.
  GLfixed mantissa[16] = {7};
  GLint exponent[16] = {7};
  // The query returns 0 and must not touch either array.
  EXPECT_EQ(glQueryMatrixxOES(mantissa, exponent), 0u);
  EXPECT_EQ(mantissa[0], 7);
  EXPECT_EQ(exponent[0], 7);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_TRUE(sameExceptError(before, ctx));
  // Checked on the context itself, since glGetError with no current context cannot see its error
  // field.
  EXPECT_EQ(ctx->error, 0u);
}
