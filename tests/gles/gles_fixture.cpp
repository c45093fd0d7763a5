#include "tests/gles/gles_fixture.h"

#include <cstdlib>
#include <cstring>

namespace {

int displayToken;  // its address is the display id of the tests

void* countingAllocate(size_t size, void* user) {
  auto* a = static_cast<CountingAllocator*>(user);
  ++a->calls;
  if ((a->failAt != 0 && a->calls == a->failAt) || (a->failFrom && a->calls >= a->failAt)) {
    return nullptr;
  }
  ++a->live;
  return std::malloc(size == 0 ? 1 : size);
}

void countingRelease(void* p, void* user) {
  auto* a = static_cast<CountingAllocator*>(user);
  --a->live;
  std::free(p);
}

}  // namespace

void CountingAllocator::install() {
  SglAllocator a{countingAllocate, countingRelease, this};
  sgl_setAllocator(&a);
}

void CountingAllocator::uninstall() { sgl_setAllocator(nullptr); }

void GlesTest::SetUp() {
  alloc_.install();
  dpy_ = eglGetDisplay(&displayToken);
  ASSERT_EQ(eglInitialize(dpy_, nullptr, nullptr), EGL_TRUE);
}

void GlesTest::TearDown() {
  alloc_.failAt = 0;
  alloc_.failFrom = false;
  eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  for (EGLContext c : contexts_) eglDestroyContext(dpy_, c);
  for (EGLSurface s : surfaces_) eglDestroySurface(dpy_, s);
  for (EglNativePixmap* p : pixmaps_) delete p;
  eglTerminate(dpy_);
  // Everything the renderer allocated is freed with the last context and by eglTerminate.
  EXPECT_EQ(alloc_.live, 0);
  EXPECT_EQ(sgl_globals.spanScratch, nullptr);
  EXPECT_EQ(sgl_globals.vertexArena, nullptr);
  EXPECT_EQ(sgl_globals.current, nullptr);
  CountingAllocator::uninstall();
  sgl_globals = SglGlobals{};
}

EGLConfig GlesTest::config(int id) {
  const EGLint attribs[] = {EGL_CONFIG_ID, id, EGL_NONE};
  EGLConfig c = nullptr;
  EGLint n = 0;
  EXPECT_EQ(eglChooseConfig(dpy_, attribs, &c, 1, &n), EGL_TRUE);
  EXPECT_EQ(n, 1);
  return c;
}

EGLSurface GlesTest::surface(int configId, void* pixels, int width, int height) {
  auto* pixmap = new EglNativePixmap{pixels, 0, static_cast<uint32_t>(width),
                                     static_cast<uint32_t>(height)};
  pixmaps_.push_back(pixmap);
  EGLSurface s = eglCreatePixmapSurface(dpy_, config(configId), pixmap, nullptr);
  if (s != nullptr) surfaces_.push_back(s);
  return s;
}

EGLContext GlesTest::context(int configId) {
  EGLContext c = eglCreateContext(dpy_, config(configId), EGL_NO_CONTEXT, nullptr);
  if (c != nullptr) contexts_.push_back(c);
  return c;
}

SglContext* GlesTest::makeCurrent565(int width, int height) {
  pixels16_.assign(static_cast<size_t>(width) * height, 0);
  EGLSurface s = surface(1, pixels16_.data(), width, height);
  EGLContext c = context(1);
  EXPECT_EQ(eglMakeCurrent(dpy_, s, s, c), EGL_TRUE);
  return sgl_currentContext();
}

GLuint bindTexture565(int w, int h, const std::vector<uint16_t>& texels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels.data());
  glEnable(GL_TEXTURE_2D);
  return name;
}

std::vector<unsigned char> snapshot(const SglContext* ctx) {
  const auto* p = reinterpret_cast<const unsigned char*>(ctx);
  return std::vector<unsigned char>(p, p + sizeof(SglContext));
}

bool sameExceptError(const std::vector<unsigned char>& before, const SglContext* ctx) {
  const auto* p = reinterpret_cast<const unsigned char*>(ctx);
  const size_t errorEnd = offsetof(SglContext, error) + sizeof(ctx->error);
  return std::memcmp(before.data() + errorEnd, p + errorEnd, sizeof(SglContext) - errorEnd) == 0;
}
