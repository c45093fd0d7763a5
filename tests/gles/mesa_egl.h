// What the Mesa reference programs share: Mesa's surfaceless EGL display with OpenGL ES bound, and
// the choice of a pbuffer config with exact channel sizes and a 32-bit depth buffer.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <vector>

namespace vorn_test {

// The initialised surfaceless display with the OpenGL ES API bound; EGL_NO_DISPLAY when there is
// none. `what` names the step that failed.
inline EGLDisplay openMesaDisplay(const char** what) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    *what = "no eglGetPlatformDisplayEXT";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
    *what = "no display";
    return EGL_NO_DISPLAY;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  return dpy;
}

// A pbuffer config for OpenGL ES 1 with exactly these channel sizes and a 32-bit depth buffer, or
// nullptr.
inline EGLConfig pickMesaConfig(EGLDisplay dpy, EGLint red, EGLint green, EGLint blue, EGLint alpha) {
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
    if (r == red && g == green && b == blue && a == alpha && d == 32 && (surface & EGL_PBUFFER_BIT) &&
        (renderable & EGL_OPENGL_ES_BIT)) {
      return c;
    }
  }
  return nullptr;
}

}  // namespace vorn_test
