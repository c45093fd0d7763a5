// The reference helper of the renderer tests: draws the golden scenes with Mesa's OpenGL ES 1.1
// (llvmpipe through an EGL surfaceless display, an RGB565 pbuffer with a 32-bit depth buffer).
// It is a program of its own because Mesa and this renderer export the same GL names.
//
//   gles_mesa_reference SCENE WIDTH HEIGHT
//       writes the scene's pixels to standard output: RGB565, rows top-down, little-endian.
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
#include "tests/gles/scenes.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "gles_mesa_reference: %s (EGL error 0x%x)\n", what, eglGetError());
  return 2;
}

// Finds an RGB565 pbuffer config with a 32-bit depth buffer for OpenGL ES 1.
EGLConfig pick565(EGLDisplay dpy) {
  EGLint n = 0;
  eglGetConfigs(dpy, nullptr, 0, &n);
  std::vector<EGLConfig> configs(static_cast<size_t>(n));
  eglGetConfigs(dpy, configs.data(), n, &n);
  for (EGLConfig c : configs) {
    EGLint r, g, b, a, d, surface, renderable;
    eglGetConfigAttrib(dpy, c, EGL_RED_SIZE, &r);
    eglGetConfigAttrib(dpy, c, EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(dpy, c, EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(dpy, c, EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(dpy, c, EGL_DEPTH_SIZE, &d);
    eglGetConfigAttrib(dpy, c, EGL_SURFACE_TYPE, &surface);
    eglGetConfigAttrib(dpy, c, EGL_RENDERABLE_TYPE, &renderable);
    if (r == 5 && g == 6 && b == 5 && a == 0 && d == 32 && (surface & EGL_PBUFFER_BIT) &&
        (renderable & EGL_OPENGL_ES_BIT)) {
      return c;
    }
  }
  return nullptr;
}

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
  if (!bench && argc != 4) {
    std::fprintf(stderr, "usage: gles_mesa_reference [--bench] SCENE WIDTH HEIGHT [FRAMES]\n");
    return 2;
  }
  const char* scene = argv[bench ? 2 : 1];
  const int width = std::atoi(argv[bench ? 3 : 2]);
  const int height = std::atoi(argv[bench ? 4 : 3]);
  const int frames = bench ? std::atoi(argv[5]) : 0;
  const int index = bench ? benchSceneIndex(scene) : findScene(scene);
  if (index < 0 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "gles_mesa_reference: unknown scene or size\n");
    return 2;
  }

  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return fail("no eglGetPlatformDisplayEXT");
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return fail("no display");
  EGLConfig config = pick565(dpy);
  if (config == nullptr) return fail("no RGB565 config with a 32-bit depth buffer");
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(dpy, config, surfaceAttribs);
  if (surface == EGL_NO_SURFACE) return fail("no pbuffer");
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) return fail("no context");
  if (!eglMakeCurrent(dpy, surface, surface, context)) return fail("make current");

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
    // GL rows run bottom-up; the 8-bit channels are widened from the 565 buffer, so their top
    // bits are the stored ones.
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + 4 * x;
        out[static_cast<size_t>(y) * width + x] =
            static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
      }
    }
    std::fwrite(out.data(), 2, out.size(), stdout);
  }
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, context);
  eglDestroySurface(dpy, surface);
  eglTerminate(dpy);
  return 0;
}
