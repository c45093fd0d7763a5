// Throughput of the span stages alone (depth stage, fillers, fog, blend and write), fed with
// hand-built spans over a 320 × 240 RGB565 surface: Mpixels per second for Gouraud, textured
// affine, textured perspective-correct and alpha-blended spans. Two references are measured in
// the same run: a plain per-pixel loop doing the Gouraud case's work (depth LEQUAL with writes,
// RGB565 from interpolated colour), and memset of the colour and depth rows, the store bound.
//
// Usage: bench_spans [frames]   (default 20 frames at a time, for at least 0.1 s per round; the
// best of three rounds counts)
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

// Mpixels per second of this process's CPU time (comparable on a busy machine): passes over the
// surface, row(y) drawing one row, in groups of frames passes until at least 0.1 s have gone.
template <class Row>
double measure(int frames, Row&& row) {
  const std::clock_t start = std::clock();
  int64_t passes = 0;
  double seconds = 0;
  do {
    for (int f = 0; f < frames; ++f) {
      for (int y = 0; y < kHeight; ++y) row(y);
    }
    passes += frames;
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  } while (seconds < 0.1);
  return static_cast<double>(passes) * kWidth * kHeight / seconds / 1e6;
}

// The best of three rounds.
template <class Round>
double best(Round&& round) {
  double b = 0;
  for (int i = 0; i < 3; ++i) b = std::max(b, round());
  return b;
}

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

  return measure(frames, [&](int y) {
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
  });
}

// The Gouraud case written as one plain loop per row: the same depth and colour interpolants,
// depth test LEQUAL with writes, RGB565 from the 8-bit channels.
double runPlainLoop(int32_t* depth, uint16_t* colour, int frames) {
  std::fill(depth, depth + kWidth * kHeight, 0x40000000);
  return measure(frames, [&](int y) {
    int32_t z = 0x100000 + y;
    int32_t r = 0x208000, g = 0xF08000, b = 0x108000;
    int32_t* zRow = depth + y * kWidth;
    uint16_t* cRow = colour + y * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      if (z <= zRow[x]) {
        zRow[x] = z;
        const uint32_t r8 = static_cast<uint32_t>(r >> 16) & 255u;
        const uint32_t g8 = static_cast<uint32_t>(g >> 16) & 255u;
        const uint32_t b8 = static_cast<uint32_t>(b >> 16) & 255u;
        cRow[x] = static_cast<uint16_t>((r8 >> 3) << 11 | (g8 >> 2) << 5 | b8 >> 3);
      }
      z += 0x1000;
      r += 0x8000;
      g -= 0x6000;
      b += 0x4000;
    }
  });
}

// memset of each colour and depth row: what storing the pixels alone costs.
double runMemset(int32_t* depth, uint16_t* colour, int frames) {
  return measure(frames, [&](int y) {
    std::memset(depth + y * kWidth, y & 0x7F, kWidth * sizeof(int32_t));
    std::memset(colour + y * kWidth, y & 0x7F, kWidth * sizeof(uint16_t));
  });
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
  std::printf("span stages, %d x %d RGB565, %d frames at a time, depth LEQUAL with writes\n", kWidth,
              kHeight, frames);
  for (const Case& c : cases) {
    std::printf("  %-34s %8.2f Mpixels/s\n", c.name, best([&] { return runCase(c, &level, frames); }));
  }
  std::vector<int32_t> depth(kWidth * kHeight);
  std::vector<uint16_t> colour(kWidth * kHeight);
  std::printf("references, measured in this run:\n");
  std::printf("  %-34s %8.2f Mpixels/s\n", "plain loop, Gouraud + depth",
              best([&] { return runPlainLoop(depth.data(), colour.data(), frames); }));
  std::printf("  %-34s %8.2f Mpixels/s\n", "memset of colour and depth rows",
              best([&] { return runMemset(depth.data(), colour.data(), frames); }));
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 0;
}
