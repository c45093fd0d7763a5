// Throughput of the span stages alone (depth stage, fillers, fog, blend and write), fed with
// hand-built spans over a 320 × 240 RGB565 surface: Mpixels per second for Gouraud, textured
// affine, textured perspective-correct and alpha-blended spans.
//
// Usage: bench_spans [frames]   (default 20 frames per round; the best of three rounds counts)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gles/EGL/egl.h"
#include "gles/GLES/gl.h"
#include "gles/sgl_raster.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int32_t kOne = 0x10000;

struct Case {
  const char* name;
  uint32_t texMode;     // 0 untextured, 2 modulate
  bool perspective;
  bool blend;
};

double runCase(const Case& c, const SglTextureLevel* level, int frames) {
  SglContext* ctx = sgl_currentContext();
  SglSpanScratch* w = sgl_globals.spanScratch;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (c.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  sgl_validateState();
  std::memset(&w->grad, 0, sizeof(w->grad));
  w->texMode = c.texMode;
  w->rasterFlags = 4u | 1u | (c.texMode != 0 ? (c.perspective ? 32u : 16u) : 0u) |
                   (c.blend ? 2u : 0u);
  w->grad.dzdx = 0x1000;
  w->grad.drdx = 0x8000;
  w->grad.dgdx = -0x6000;
  w->grad.dbdx = 0x4000;
  w->grad.dadx = 0x2000;
  w->grad.dsdx[0] = 0x3000;
  w->grad.dtdx[0] = 0x800;
  w->grad.dqdx = -0x40;
  // The perspective coordinates cover about the same texels as the affine ones (s/64, t/64).
  w->grad.dsqdx[0] = 0xC0;
  w->grad.dtqdx[0] = 0x20;
  std::fill(ctx->surface.depthBuffer, ctx->surface.depthBuffer + kWidth * kHeight, 0x40000000);

  // CPU time of this process: the figures stay comparable on a busy machine.
  const std::clock_t start = std::clock();
  int64_t pixels = 0;
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < kHeight; ++y) {
      SglEdge e{};
      e.x = 0;
      e.xRight = kWidth * kOne;
      e.zLeft = 0x100000 + y;
      e.r = 0x208000;
      e.g = 0xF08000;
      e.b = 0x108000;
      e.a = 0x408000;
      e.s[0] = y * 0x2000;
      e.t[0] = y * kOne;
      e.q = kOne;
      e.sq[0] = y * 0x80;
      e.tq[0] = y * 0x400;
      w->rowBase = y * kWidth;
      sgl_rasterSpan(&e, c.texMode != 0 ? level : nullptr);
      pixels += kWidth;
    }
  }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  return static_cast<double>(pixels) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
  static int displayToken;
  EGLDisplay dpy = eglGetDisplay(&displayToken);
  eglInitialize(dpy, nullptr, nullptr);
  const EGLint attribs[] = {EGL_CONFIG_ID, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  eglChooseConfig(dpy, attribs, &config, 1, &n);
  std::vector<uint16_t> pixels(kWidth * kHeight);
  EglNativePixmap pixmap{pixels.data(), 0, kWidth, kHeight};
  EGLSurface surface = eglCreatePixmapSurface(dpy, config, &pixmap, nullptr);
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
  if (n != 1 || surface == nullptr || context == nullptr ||
      eglMakeCurrent(dpy, surface, surface, context) != EGL_TRUE) {
    std::fprintf(stderr, "bench_spans: no EGL context\n");
    return 1;
  }

  // A 64 × 64 RGB565 texture with a pattern, repeating.
  std::vector<uint16_t> texels(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  SglTextureLevel level{};
  level.width = level.height = 64;
  level.log2Width = level.log2Height = 6;
  level.internalFormat = 0x190B;
  level.texelType = 0x8363;
  level.texels = texels.data();

  const Case cases[] = {
      {"Gouraud", 0, false, false},
      {"textured affine (modulate)", 2, false, false},
      {"textured perspective (modulate)", 2, true, false},
      {"blended Gouraud (alpha)", 0, false, true},
      {"blended textured affine (alpha)", 2, false, true},
  };
  std::printf("span stages, %d x %d RGB565, %d frames per case, depth LEQUAL with writes\n", kWidth,
              kHeight, frames);
  // The best of three rounds per case.
  for (const Case& c : cases) {
    double best = 0;
    for (int round = 0; round < 3; ++round) best = std::max(best, runCase(c, &level, frames));
    std::printf("  %-34s %8.2f Mpixels/s\n", c.name, best);
  }
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 0;
}
