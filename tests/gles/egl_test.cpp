// EGL: display, configurations (matching and sorting), pixmap surfaces, contexts, make-current,
// the last-error word and allocation failures.
#include <cstring>
#include <string>

#include "gles/sgl_span.h"
#include "gles/sgl_vertex.h"
#include "tests/gles/gles_fixture.h"

namespace {


std::vector<int> ids(const EGLConfig* configs, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(configs[i]->configId);
  return out;
}

}  // namespace

TEST(EglDisplay, GetDisplayAndTheDisplayCheckBeforeAndAfterInitialize) {
  sgl_globals = SglGlobals{};
  int a = 0, b = 0;
  EXPECT_EQ(eglGetDisplay(&a), &a);  // before initialisation: the argument unchanged
  EGLint n = -5;
  // Display 0 passes the check even before initialisation; any other display fails.
  EXPECT_EQ(eglChooseConfig(nullptr, nullptr, nullptr, 0, &n), EGL_TRUE);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(eglChooseConfig(&a, nullptr, nullptr, 0, &n), EGL_FALSE);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_NOT_INITIALIZED);

  EGLint major = 0, minor = 7;
  EXPECT_EQ(eglInitialize(&a, &major, &minor), EGL_TRUE);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(eglGetDisplay(&b), &a);  // afterwards: the initialised display, whatever is passed
  EXPECT_EQ(eglInitialize(&b, nullptr, nullptr), EGL_FALSE);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_BAD_DISPLAY);
  EXPECT_EQ(eglChooseConfig(&b, nullptr, nullptr, 0, &n), EGL_FALSE);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_BAD_DISPLAY);
  EXPECT_EQ(eglChooseConfig(nullptr, nullptr, nullptr, 0, &n), EGL_TRUE);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_SUCCESS);

  EXPECT_EQ(eglTerminate(&b), EGL_FALSE);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_BAD_DISPLAY);
  EXPECT_EQ(eglTerminate(&a), EGL_TRUE);
  EXPECT_EQ(eglTerminate(&a), EGL_TRUE);  // not initialised: still success
  EXPECT_EQ(sgl_globals.egl.configs, nullptr);
  EXPECT_EQ(eglGetDisplay(&b), &b);
  sgl_globals = SglGlobals{};
}

using EglTest = GlesTest;

TEST_F(EglTest, ConfigRecordsCarryTheNativeFormats) {
  const EglConfigRecord* c1 = config(1);
  const EglConfigRecord* c2 = config(2);
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  // Word by word: texel type, GL format, buffer, R, G, B, A, caveat, depth, level, 3 pbuffer words,
  // renderable, visual id, visual type, sample buffers, samples, stencil, surface type,
  // transparent type and RGB, bind RGB/RGBA, swap min/max, id.
  const int32_t expected1[29] = {0x8363, GL_RGB, 16, 5, 6, 5, 0, 0x3038, 32, 0, 0, 0, 0, 1, 0,
                                 -1, 0, 0, 0, 7, 0x3038, 0, 0, 0, 1, 1, 1, 1, 1};
  int32_t words[29];
  std::memcpy(words, c1, sizeof(words));
  for (int i = 0; i < 29; ++i) EXPECT_EQ(words[i], expected1[i]) << "config 1 word " << i;
  std::memcpy(words, c2, sizeof(words));
  int32_t expected2[29];
  std::memcpy(expected2, expected1, sizeof(expected2));
  expected2[0] = 0x8364;
  expected2[1] = GL_RGBA;
  expected2[2] = 24;  // 5 + 6 + 5 + 8, although the pixels take four bytes
  expected2[6] = 8;
  expected2[28] = 2;
  for (int i = 0; i < 29; ++i) EXPECT_EQ(words[i], expected2[i]) << "config 2 word " << i;
}

struct ChooseCase {
  const char* name;
  std::vector<EGLint> attribs;  // without the closing EGL_NONE
  std::vector<int> expected;    // config ids in order
};

TEST_F(EglTest, ChooseConfigMatchesAndSorts) {
  const ChooseCase cases[] = {
      {"no attributes", {}, {1, 2}},
      {"alpha 8 matches only the alpha config", {EGL_ALPHA_SIZE, 8}, {2}},
      {"alpha 0: equal colour sums, smaller buffer first", {EGL_ALPHA_SIZE, 0}, {1, 2}},
      {"alpha don't care counts alpha bits", {EGL_ALPHA_SIZE, EGL_DONT_CARE}, {2, 1}},
      {"no colour asked: smaller buffer first",
       {EGL_RED_SIZE, 0, EGL_GREEN_SIZE, 0, EGL_BLUE_SIZE, 0}, {1, 2}},
      {"red 5 and alpha 1", {EGL_RED_SIZE, 5, EGL_ALPHA_SIZE, 1}, {2}},
      {"red 6 is more than either has", {EGL_RED_SIZE, 6}, {}},
      {"buffer 17", {EGL_BUFFER_SIZE, 17}, {2}},
      {"depth 32", {EGL_DEPTH_SIZE, 32}, {1, 2}},
      {"depth 33", {EGL_DEPTH_SIZE, 33}, {}},
      {"stencil 1", {EGL_STENCIL_SIZE, 1}, {}},
      {"samples 1", {EGL_SAMPLES, 1}, {}},
      {"sample buffers 1", {EGL_SAMPLE_BUFFERS, 1}, {}},
      {"level 1", {EGL_LEVEL, 1}, {}},
      {"surface type 0 matches nothing", {EGL_SURFACE_TYPE, 0}, {}},
      {"surface type pixmap", {EGL_SURFACE_TYPE, EGL_PIXMAP_BIT}, {1, 2}},
      {"surface type don't care", {EGL_SURFACE_TYPE, EGL_DONT_CARE}, {1, 2}},
      {"caveat none", {EGL_CONFIG_CAVEAT, EGL_NONE}, {1, 2}},
      {"caveat other", {EGL_CONFIG_CAVEAT, 0x3050}, {}},
      {"not native renderable", {EGL_NATIVE_RENDERABLE, 0}, {}},
      {"native visual type -1", {EGL_NATIVE_VISUAL_TYPE, -1}, {1, 2}},
      {"transparent RGB", {EGL_TRANSPARENT_TYPE, EGL_TRANSPARENT_RGB}, {}},
      {"transparent none ignores the values",
       {EGL_TRANSPARENT_TYPE, EGL_NONE, EGL_TRANSPARENT_RED_VALUE, 9}, {1, 2}},
      {"bind to texture RGB 0", {EGL_BIND_TO_TEXTURE_RGB, 0}, {}},
      {"bind to texture RGBA 1", {EGL_BIND_TO_TEXTURE_RGBA, 1}, {1, 2}},
      {"swap interval 1 supported", {EGL_MIN_SWAP_INTERVAL, 1, EGL_MAX_SWAP_INTERVAL, 1}, {1, 2}},
      {"swap interval 0 below the minimum", {EGL_MIN_SWAP_INTERVAL, 0}, {}},
      {"swap interval 2 above the maximum", {EGL_MAX_SWAP_INTERVAL, 2}, {}},
      {"pbuffer limits and visual id are ignored",
       {EGL_MAX_PBUFFER_WIDTH, 9999, EGL_MAX_PBUFFER_HEIGHT, 9999, EGL_MAX_PBUFFER_PIXELS, 1,
        EGL_NATIVE_VISUAL_ID, 77},
       {1, 2}},
      {"config id 2 alone", {EGL_CONFIG_ID, 2}, {2}},
      {"config id shortcut ignores the other attributes", {EGL_ALPHA_SIZE, 8, EGL_CONFIG_ID, 1}, {1}},
      {"unknown config id falls through and is ignored", {EGL_CONFIG_ID, 9, EGL_ALPHA_SIZE, 8}, {2}},
  };
  for (const ChooseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EGLint> attribs = c.attribs;
    attribs.push_back(EGL_NONE);
    EGLConfig out[4] = {};
    EGLint n = -1;
    ASSERT_EQ(eglChooseConfig(dpy_, attribs.data(), out, 4, &n), EGL_TRUE);
    EXPECT_EQ(ids(out, n), c.expected);
    // Without an output array the count of matches comes back.
    EGLint count = -1;
    ASSERT_EQ(eglChooseConfig(dpy_, attribs.data(), nullptr, 0, &count), EGL_TRUE);
    EXPECT_EQ(count, static_cast<EGLint>(c.expected.size()));
  }
}

TEST_F(EglTest, ChooseConfigStoresAtMostConfigSize) {
  EGLConfig out[2] = {};
  EGLint n = -1;
  ASSERT_EQ(eglChooseConfig(dpy_, nullptr, out, 1, &n), EGL_TRUE);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0]->configId, 1);
  EXPECT_EQ(out[1], nullptr);
  ASSERT_EQ(eglChooseConfig(dpy_, nullptr, out, 0, &n), EGL_TRUE);
  EXPECT_EQ(n, 0);
}

TEST_F(EglTest, ChooseConfigRefusesUnknownAttributes) {
  for (EGLint bad : {0x3030, 0x3040, 0x301F, 0x3000, 0x7FFFFFFF}) {
    SCOPED_TRACE(std::to_string(bad));
    const EGLint attribs[] = {EGL_RED_SIZE, 5, bad, 1, EGL_NONE};
    EGLint n = 9;
    EGLConfig out[2] = {};
    EXPECT_EQ(eglChooseConfig(dpy_, attribs, out, 2, &n), EGL_FALSE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(lastError(), EGL_BAD_ATTRIBUTE);
    EXPECT_EQ(out[0], nullptr);
  }
}

TEST_F(EglTest, ConfigIdShortcutAndCreateCallsLeaveTheLastError) {
  const EGLint bad[] = {0x3030, 0, EGL_NONE};
  EGLint n = 0;
  EXPECT_EQ(eglChooseConfig(dpy_, bad, nullptr, 0, &n), EGL_FALSE);
  ASSERT_EQ(lastError(), EGL_BAD_ATTRIBUTE);
  EGLConfig c = config(2);  // the shortcut
  EXPECT_EQ(lastError(), EGL_BAD_ATTRIBUTE);
  uint16_t pixels[4];
  EXPECT_NE(surface(2, pixels, 2, 2), nullptr);
  EXPECT_NE(context(2), nullptr);
  EXPECT_EQ(lastError(), EGL_BAD_ATTRIBUTE);
  EXPECT_NE(c, nullptr);
}

TEST_F(EglTest, PixmapSurfaceRecordsTheCallersPixels) {
  uint16_t pixels[12];
  EGLSurface s = surface(1, pixels, 4, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, 4);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 3);
  EXPECT_EQ(s->zero0, 0);
  EXPECT_EQ(s->zero1, 0);
  EXPECT_EQ(s->width2, 4);
  EXPECT_EQ(s->height2, 3);
  EXPECT_EQ(s->pixels, pixels);
  EXPECT_EQ(s->config->configId, 1);
  EXPECT_EQ(s->externalPixels, 1);
  // Destroying it leaves the caller's pixels alone (the counting allocator would see a free).
  const int64_t live = alloc_.live;
  EXPECT_EQ(eglDestroySurface(dpy_, s), EGL_TRUE);
  surfaces_.clear();
  EXPECT_EQ(alloc_.live, live - 1);
  EXPECT_EQ(eglDestroySurface(dpy_, nullptr), EGL_TRUE);
  EXPECT_EQ(eglDestroyContext(dpy_, nullptr), EGL_TRUE);
}

struct MakeCurrentCase {
  const char* name;
  int contextConfig;  // 0: no context
  int drawConfig;     // 0: no surface
  int readConfig;     // 0: none; -1: another surface of the draw config
  EGLBoolean result;
  EGLint error;
};

TEST_F(EglTest, MakeCurrentChecksContextAndSurfaces) {
  const MakeCurrentCase cases[] = {
      {"16-bit context on 16-bit surface", 1, 1, 1, EGL_TRUE, EGL_SUCCESS},
      {"16-bit context on 24-bit surface", 1, 2, 2, EGL_TRUE, EGL_SUCCESS},
      {"24-bit context on 24-bit surface", 2, 2, 2, EGL_TRUE, EGL_SUCCESS},
      {"24-bit context on 16-bit surface", 2, 1, 1, EGL_FALSE, EGL_BAD_SURFACE},
      {"draw differs from read", 1, 1, -1, EGL_FALSE, EGL_BAD_SURFACE},
      {"context without surfaces", 1, 0, 0, EGL_FALSE, EGL_BAD_MATCH},
      {"context without read surface", 1, 1, 0, EGL_FALSE, EGL_BAD_MATCH},
      {"surfaces without context", 0, 1, 1, EGL_FALSE, EGL_BAD_MATCH},
      {"nothing at all", 0, 0, 0, EGL_TRUE, EGL_SUCCESS},
  };
  uint32_t pixels[16] = {};
  for (const MakeCurrentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EGLContext ctx = c.contextConfig != 0 ? context(c.contextConfig) : EGL_NO_CONTEXT;
    EGLSurface draw = c.drawConfig != 0 ? surface(c.drawConfig, pixels, 4, 4) : EGL_NO_SURFACE;
    EGLSurface read = c.readConfig == -1  ? surface(c.drawConfig, pixels, 4, 4)
                      : c.readConfig != 0 ? draw
                                          : EGL_NO_SURFACE;
    eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    EXPECT_EQ(eglMakeCurrent(dpy_, draw, read, ctx), c.result);
    EXPECT_EQ(lastError(), c.error);
    if (c.result == EGL_TRUE && ctx != nullptr) {
      EXPECT_EQ(sgl_globals.current, ctx->handle->context);
      EXPECT_EQ(sgl_globals.egl.drawSurface, draw);
      EXPECT_EQ(sgl_currentContext()->surface.colorBuffer, pixels);
    } else if (c.result == EGL_TRUE) {
      EXPECT_EQ(sgl_globals.current, nullptr);
      EXPECT_EQ(sgl_globals.egl.drawSurface, nullptr);
    } else {
      EXPECT_EQ(sgl_globals.egl.drawSurface, nullptr);
    }
  }
}

TEST_F(EglTest, FirstMakeCurrentSetsViewportAndScissorLaterOnesKeepThem) {
  std::vector<uint16_t> big(40 * 30), small(10 * 8);
  EGLSurface a = surface(1, big.data(), 40, 30);
  EGLSurface b = surface(1, small.data(), 10, 8);
  EGLContext c = context(1);
  ASSERT_EQ(eglMakeCurrent(dpy_, a, a, c), EGL_TRUE);
  SglContext* ctx = sgl_currentContext();
  EXPECT_EQ(std::vector<int32_t>(ctx->viewport, ctx->viewport + 4), (std::vector<int32_t>{0, 0, 40, 30}));
  // Scissor box and clip rectangle are kept as x, y, height, width.
  EXPECT_EQ(std::vector<int32_t>(ctx->scissorBox, ctx->scissorBox + 4), (std::vector<int32_t>{0, 0, 30, 40}));
  EXPECT_EQ(std::vector<int32_t>(ctx->clipRect, ctx->clipRect + 4), (std::vector<int32_t>{0, 0, 30, 40}));
  ASSERT_EQ(eglMakeCurrent(dpy_, b, b, c), EGL_TRUE);
  EXPECT_EQ(std::vector<int32_t>(ctx->viewport, ctx->viewport + 4), (std::vector<int32_t>{0, 0, 40, 30}));
  EXPECT_EQ(std::vector<int32_t>(ctx->scissorBox, ctx->scissorBox + 4), (std::vector<int32_t>{0, 0, 30, 40}));
  EXPECT_EQ(ctx->surface.width, 10);
  EXPECT_EQ(ctx->surface.height, 8);
}

TEST_F(EglTest, ReleasingOrDestroyingTheCurrentContextLeavesNoneCurrent) {
  SglContext* ctx = makeCurrent565(4, 4);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
  EXPECT_EQ(sgl_currentContext(), nullptr);
  EXPECT_EQ(sgl_globals.currentHandle, nullptr);
  ASSERT_EQ(eglMakeCurrent(dpy_, surfaces_[0], surfaces_[0], contexts_[0]), EGL_TRUE);
  ASSERT_EQ(eglDestroyContext(dpy_, contexts_[0]), EGL_TRUE);
  contexts_.clear();
  EXPECT_EQ(sgl_currentContext(), nullptr);
  EXPECT_EQ(sgl_globals.currentHandle, nullptr);
  // GL calls now do nothing and answer 0.
  glEnable(0x1234);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(EglTest, HandlesWithoutTheMagicAreRefused) {
  EGLContext c = context(1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::memcmp(c->handle->magic, "KXOC", 4), 0);
  SglContextHandle fake{{'K', 'X', 'O', 'D'}, c->handle->context};
  EXPECT_EQ(sgl_makeCurrent(&fake, 4, 4), 0);
  EXPECT_EQ(sgl_currentContext(), nullptr);
  EXPECT_EQ(sgl_destroyContext(&fake), 0);
  EXPECT_EQ(sgl_destroyContext(nullptr), 0);
  EXPECT_EQ(sgl_makeCurrent(c->handle, 4, 4), 1);
  EXPECT_EQ(sgl_makeCurrent(&fake, 4, 4), 0);  // a bad handle changes nothing
  EXPECT_EQ(sgl_currentContext(), c->handle->context);
  EXPECT_EQ(sgl_makeCurrent(nullptr, 0, 0), 0);
  EXPECT_EQ(sgl_currentContext(), nullptr);
}

TEST_F(EglTest, ContextsShareOneSpanBlockAndOneVertexArena) {
  EGLContext a = context(1);
  ASSERT_NE(a, nullptr);
  SglSpanScratch* block = sgl_globals.spanScratch;
  SglVertex* arena = sgl_globals.vertexArena;
  ASSERT_NE(block, nullptr);
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(sgl_globals.indexCache[0], 0);
  EXPECT_EQ(sgl_globals.indexCache[kSglIndexCacheEntries - 1], 0);
  EGLContext b = context(2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sgl_globals.spanScratch, block);
  EXPECT_EQ(sgl_globals.vertexArena, arena);
  EXPECT_EQ(sgl_globals.spanScratchRefs, 2);
  EXPECT_EQ(sgl_globals.arenaRefs, 2);
  eglDestroyContext(dpy_, a);
  EXPECT_EQ(sgl_globals.spanScratch, block);
  EXPECT_EQ(sgl_globals.arenaRefs, 1);
  eglDestroyContext(dpy_, b);
  contexts_.clear();
  EXPECT_EQ(sgl_globals.spanScratch, nullptr);
  EXPECT_EQ(sgl_globals.vertexArena, nullptr);
  EXPECT_EQ(sgl_globals.indexCache, nullptr);
  // Releasing more than was acquired never drives the counts below zero.
  sgl_releaseSpanScratch();
  sgl_releaseVertexArenas();
  EXPECT_EQ(sgl_globals.spanScratchRefs, 0);
  EXPECT_EQ(sgl_globals.arenaRefs, 0);
}

TEST_F(EglTest, EveryAllocationFailureOfContextCreationFreesWhatItTook) {
  config(1);  // configs built before counting
  // Count the allocations of one successful creation, then fail each of them in turn.
  const int64_t before = alloc_.calls;
  EGLContext probe = eglCreateContext(dpy_, config(1), EGL_NO_CONTEXT, nullptr);
  ASSERT_NE(probe, nullptr);
  const int64_t allocations = alloc_.calls - before;
  EXPECT_GE(allocations, 6);  // record, handle, context, default texture, arena, cache, span block
  eglDestroyContext(dpy_, probe);
  const int64_t live = alloc_.live;
  for (int64_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    alloc_.calls = 0;
    alloc_.failAt = k;
    EXPECT_EQ(eglCreateContext(dpy_, config(1), EGL_NO_CONTEXT, nullptr), nullptr);
    EXPECT_EQ(lastError(), EGL_BAD_ALLOC);
    EXPECT_EQ(alloc_.live, live);
    EXPECT_EQ(sgl_globals.spanScratch, nullptr);
    EXPECT_EQ(sgl_globals.vertexArena, nullptr);
  }
  alloc_.failAt = 0;
}

TEST_F(EglTest, AllocationFailuresOfConfigsAndSurfacesReportBadAlloc) {
  for (int64_t k : {1, 2}) {  // the format records, then the config records
    alloc_.calls = 0;
    alloc_.failAt = k;
    EGLint n = 5;
    EXPECT_EQ(eglChooseConfig(dpy_, nullptr, nullptr, 0, &n), EGL_FALSE);
    EXPECT_EQ(lastError(), EGL_BAD_ALLOC);
    EXPECT_EQ(sgl_globals.egl.configCount, 0);
    EXPECT_EQ(alloc_.live, 0);
  }
  alloc_.failAt = 0;
  EGLConfig c = config(1);
  alloc_.calls = 0;
  alloc_.failAt = 1;
  EGLint n = 5;
  EXPECT_EQ(eglChooseConfig(dpy_, nullptr, nullptr, 0, &n), EGL_FALSE);  // the work list
  EXPECT_EQ(lastError(), EGL_BAD_ALLOC);
  alloc_.calls = 0;
  EglNativePixmap pixmap{nullptr, 0, 2, 2};
  EXPECT_EQ(eglCreatePixmapSurface(dpy_, c, &pixmap, nullptr), nullptr);
  EXPECT_EQ(lastError(), EGL_BAD_ALLOC);
  alloc_.failAt = 0;
}

// eglTerminate frees the configurations while contexts and surfaces made from them live on: a
// later make-current (display 0 passes without initialisation) reads the values they kept, and a
// configuration that is no longer the display's is refused at creation.
TEST_F(EglTest, ContextsAndSurfacesOutliveTheConfigurationsOfATerminatedDisplay) {
  static int token;
  EGLDisplay dpy = eglGetDisplay(&token);
  ASSERT_EQ(eglInitialize(dpy, nullptr, nullptr), EGL_TRUE);
  const EGLint attribs[] = {EGL_CONFIG_ID, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  ASSERT_EQ(eglChooseConfig(dpy, attribs, &config, 1, &n), EGL_TRUE);
  std::vector<uint16_t> pixels(16 * 16);
  EglNativePixmap pixmap{pixels.data(), 0, 16, 16};
  EGLSurface surface = eglCreatePixmapSurface(dpy, config, &pixmap, nullptr);
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
  ASSERT_EQ(eglTerminate(dpy), EGL_TRUE);
  EXPECT_EQ(eglMakeCurrent(nullptr, surface, surface, context), EGL_TRUE);
  EXPECT_EQ(eglMakeCurrent(nullptr, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT), EGL_TRUE);
  // The freed record is no configuration of the display any more.
  EXPECT_EQ(eglCreateContext(nullptr, config, EGL_NO_CONTEXT, nullptr), EGL_NO_CONTEXT);
  EXPECT_EQ(sgl_globals.egl.lastError, EGL_BAD_CONFIG);
  EXPECT_EQ(eglDestroyContext(nullptr, context), EGL_TRUE);
  EXPECT_EQ(eglDestroySurface(nullptr, surface), EGL_TRUE);
}
