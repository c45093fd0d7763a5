// The reference helper of the renderer tests: draws the golden scenes with Mesa's OpenGL ES 1.1
// (llvmpipe through an EGL surfaceless display, an RGB565 pbuffer with a 32-bit depth buffer).
// It is a program of its own because Mesa and this renderer export the same GL names.
//
//   gles_mesa_reference WIDTH HEIGHT SCENE...
//       draws each scene in a fresh context and writes its pixels to standard output, rows
//       top-down, little-endian: RGB565 words for scenes on RGB565 surfaces; for scenes on surfaces
//       with alpha (an RGBA8888 pbuffer) 32-bit words laid out as the renderer's RGB565 + A8 pixels
//       (RGB565 in bits 0-15, alpha in bits 16-23).
//   gles_mesa_reference --bench SCENE WIDTH HEIGHT FRAMES
//       draws the scene FRAMES times (after one warm-up frame) and prints the seconds per frame.
//   gles_mesa_reference --list
//       prints the scene names, one a line.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gles/bench_scenes.h"
#include "tests/gles/mesa_egl.h"
#include "tests/gles/scenes.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "gles_mesa_reference: %s (EGL error 0x%x)\n", what, eglGetError());
  return 2;
}

// A pbuffer and the config it was made with.
struct Target {
  EGLConfig config = nullptr;
  EGLSurface surface = EGL_NO_SURFACE;
};

int findScene(const std::string& name) {
  const auto& list = sceneList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const SceneInfo& s : sceneList()) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  const bool bench = argc == 6 && std::strcmp(argv[1], "--bench") == 0;
  if (!bench && argc < 4) {
    std::fprintf(stderr,
                 "usage: gles_mesa_reference WIDTH HEIGHT SCENE...\n"
                 "       gles_mesa_reference --bench SCENE WIDTH HEIGHT FRAMES\n");
    return 2;
  }
  const int width = std::atoi(argv[bench ? 3 : 1]);
  const int height = std::atoi(argv[bench ? 4 : 2]);
  const int frames = bench ? std::atoi(argv[5]) : 0;
  std::vector<int> scenes;
  if (bench) {
    scenes.push_back(benchSceneIndex(argv[2]));
  } else {
    for (int i = 3; i < argc; ++i) scenes.push_back(findScene(argv[i]));
  }
  for (int index : scenes) {
    if (index < 0 || width <= 0 || height <= 0) {
      std::fprintf(stderr, "gles_mesa_reference: unknown scene or size\n");
      return 2;
    }
  }

  const char* what = nullptr;
  EGLDisplay dpy = vorn_test::openMesaDisplay(&what);
  if (dpy == EGL_NO_DISPLAY) return fail(what);
  Target targets[2];  // RGB565, RGBA8888
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};

  for (int index : scenes) {
    const bool alpha = !bench && sceneList()[static_cast<size_t>(index)].alphaSurface;
    Target& t = targets[alpha ? 1 : 0];
    if (t.surface == EGL_NO_SURFACE) {
      t.config = alpha ? vorn_test::pickMesaConfig(dpy, 8, 8, 8, 8) : vorn_test::pickMesaConfig(dpy, 5, 6, 5, 0);
      if (t.config == nullptr) return fail("no config with a 32-bit depth buffer");
      t.surface = eglCreatePbufferSurface(dpy, t.config, surfaceAttribs);
      if (t.surface == EGL_NO_SURFACE) return fail("no pbuffer");
    }
    // A fresh context per scene: every scene starts from the default state.
    EGLContext context = eglCreateContext(dpy, t.config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) return fail("no context");
    if (!eglMakeCurrent(dpy, t.surface, t.surface, context)) return fail("make current");
    if (bench) {
      benchScene(index, width, height);  // warm-up: compiles llvmpipe's shaders
      glFinish();
      const auto t0 = std::chrono::steady_clock::now();
      for (int f = 0; f < frames; ++f) benchScene(index, width, height);
      glFinish();
      const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
      std::printf("%.9f\n", dt.count() / frames);
    } else {
      drawScene(index, width, height);
      std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      if (glGetError() != GL_NO_ERROR) return fail("GL error");
      // GL rows run bottom-up. From the RGB565 buffer the 8-bit channels are widened, so their
      // top bits are the stored ones; from RGBA8888 red, green and blue keep their top 5, 6 and 5
      // bits, as the renderer stores them.
      std::vector<uint32_t> out(static_cast<size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = row + 4 * x;
          out[static_cast<size_t>(y) * width + x] =
              static_cast<uint32_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)) |
              (alpha ? static_cast<uint32_t>(p[3]) << 16 : 0u);
        }
      }
      if (alpha) {
        std::fwrite(out.data(), 4, out.size(), stdout);
      } else {
        std::vector<uint16_t> out16(out.begin(), out.end());
        std::fwrite(out16.data(), 2, out16.size(), stdout);
      }
    }
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, context);
  }
  for (Target& t : targets) {
    if (t.surface != EGL_NO_SURFACE) eglDestroySurface(dpy, t.surface);
  }
  eglTerminate(dpy);
  return 0;
}
