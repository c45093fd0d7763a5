// Shared fixture of the renderer tests: a counting allocator that can fail on demand, and an EGL
// set-up with memory pixmaps that is torn down after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gles/EGL/egl.h"
#include "gles/GLES/gl.h"
#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"

// Counts live blocks and fails the allocation with the given number (1 = the next one), or every
// allocation from then on when failFrom is set.
struct CountingAllocator {
  int64_t live = 0;
  int64_t calls = 0;
  int64_t failAt = 0;    // 0: never
  bool failFrom = false;

  void install();
  static void uninstall();
};

class GlesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  EGLConfig config(int id);  // 1: RGB565, 2: RGB565 + A8
  EGLSurface surface(int configId, void* pixels, int width, int height);
  EGLContext context(int configId);
  // A context made current on a fresh RGB565 surface over pixels16 (width × height).
  SglContext* makeCurrent565(int width, int height);
  EGLint lastError() const { return sgl_globals.egl.lastError; }

  EGLDisplay dpy_ = nullptr;
  CountingAllocator alloc_;
  std::vector<EGLSurface> surfaces_;
  std::vector<EGLContext> contexts_;
  std::vector<EglNativePixmap*> pixmaps_;
  std::vector<uint16_t> pixels16_;
};

// Makes a texture of RGB565 texels (w × h), binds it to the active unit and enables
// GL_TEXTURE_2D there; returns its name.
GLuint bindTexture565(int w, int h, const std::vector<uint16_t>& texels);

// A fixture with one current context on a w × h RGB565 surface whose viewport covers it, and
// pixel access by window position (y down).
class SurfaceTest : public GlesTest {
 protected:
  void openSurface(int w, int h) {
    ctx_ = makeCurrent565(w, h);
    ASSERT_NE(ctx_, nullptr);
    w_ = w;
    h_ = h;
    glViewport(0, 0, w, h);
  }
  uint16_t px(int x, int y) const { return pixels16_[static_cast<size_t>(y) * w_ + x]; }

  SglContext* ctx_ = nullptr;
  int w_ = 0, h_ = 0;
};

// The bytes of a context record, and whether a record still has them all except its error word.
std::vector<unsigned char> snapshot(const SglContext* ctx);
bool sameExceptError(const std::vector<unsigned char>& before, const SglContext* ctx);
