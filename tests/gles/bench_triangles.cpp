// Throughput of the triangle path: full-screen Gouraud, textured and two-unit combiner layers and
// 2,000 small indexed textured triangles at 240 × 320, on the general path and on the quality
// rasterizers, drawn by this renderer and, in the same run, by Mesa's llvmpipe with one thread
// (the reference helper, LP_NUM_THREADS=1; Mesa draws the quality scenes on its ordinary path).
// Prints milliseconds per frame of each and the ratio (above 1: this renderer is faster). A
// benchmark, not a test: run it from an optimised build.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gles/EGL/egl.h"
#include "gles/GLES/gl.h"
#include "tests/gles/bench_scenes.h"

namespace {

constexpr int kWidth = 240, kHeight = 320;

// Seconds per frame of scene `index` in this renderer, best of three rounds of at least 0.2 s.
double timeOurs(int index) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    int frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::chrono::duration<double> dt{};
    do {
      benchScene(index, kWidth, kHeight);
      ++frames;
      dt = std::chrono::steady_clock::now() - t0;
    } while (dt.count() < 0.2);
    best = std::min(best, dt.count() / frames);
  }
  return best;
}

// Seconds per frame of the same scene in Mesa, best of three runs of the helper.
double timeMesa(int index, int frames) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const std::string command = std::string("LP_NUM_THREADS=1 ") + VORN_MESA_REFERENCE +
                                " --bench " + benchSceneName(index) + " " +
                                std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                                std::to_string(frames);
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (pclose(p) != 0 || seconds <= 0) return -1;
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace

// With scene names as arguments only those scenes run.
int main(int argc, char** argv) {
  static int displayToken;
  EGLDisplay dpy = eglGetDisplay(&displayToken);
  eglInitialize(dpy, nullptr, nullptr);
  const EGLint attribs[] = {EGL_CONFIG_ID, 1, EGL_NONE};  // RGB565
  EGLConfig config = nullptr;
  EGLint n = 0;
  eglChooseConfig(dpy, attribs, &config, 1, &n);
  std::vector<uint16_t> pixels(kWidth * kHeight);
  EglNativePixmap pixmap{pixels.data(), 0, kWidth, kHeight};
  EGLSurface surface = eglCreatePixmapSurface(dpy, config, &pixmap, nullptr);
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
  if (n != 1 || surface == nullptr || context == nullptr ||
      eglMakeCurrent(dpy, surface, surface, context) != EGL_TRUE) {
    std::fprintf(stderr, "bench_triangles: no renderer context\n");
    return 1;
  }
  std::printf("%-32s %10s %12s %8s\n", "scene (240x320)", "vorn ms", "llvmpipe ms", "ratio");
  for (int i = 0; i < benchSceneCount(); ++i) {
    bool wanted = argc < 2;
    for (int a = 1; a < argc; ++a) wanted = wanted || std::strcmp(argv[a], benchSceneName(i)) == 0;
    if (!wanted) continue;
    const double ours = timeOurs(i);
    const int frames = static_cast<int>(0.3 / ours) + 10;
    const double mesa = timeMesa(i, frames);
    if (mesa <= 0) {
      std::printf("%-32s %10.3f %12s\n", benchSceneName(i), ours * 1e3, "failed");
      continue;
    }
    std::printf("%-32s %10.3f %12.3f %8.2f\n", benchSceneName(i), ours * 1e3, mesa * 1e3, mesa / ours);
  }
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 0;
}
