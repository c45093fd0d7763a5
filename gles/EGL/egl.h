// EGL 1.0 over memory pixmaps, as this renderer offers it: one display, two configurations
// (RGB565, and RGB565 with an 8-bit alpha), pixmap surfaces over caller memory and GL contexts.
// Written for this renderer; the values are those of the public EGL API.
#pragma once

#include <cstdint>

typedef uint32_t EGLBoolean;
typedef int32_t EGLint;
typedef void* EGLDisplay;
typedef void* NativeDisplayType;
typedef struct EglConfigRecord* EGLConfig;
typedef struct EglSurfaceRecord* EGLSurface;
typedef struct EglContextRecord* EGLContext;

// A native pixmap as eglCreatePixmapSurface reads it.
struct EglNativePixmap {
  void* pixels;
  uint32_t unused;
  uint32_t width;
  uint32_t height;
};
typedef EglNativePixmap* NativePixmapType;

inline constexpr EGLBoolean EGL_FALSE = 0;
inline constexpr EGLBoolean EGL_TRUE = 1;
inline constexpr EGLDisplay EGL_DEFAULT_DISPLAY = nullptr;
inline constexpr EGLDisplay EGL_NO_DISPLAY = nullptr;
inline constexpr EGLContext EGL_NO_CONTEXT = nullptr;
inline constexpr EGLSurface EGL_NO_SURFACE = nullptr;
inline constexpr EGLint EGL_DONT_CARE = -1;

// Errors.
inline constexpr EGLint EGL_SUCCESS = 0x3000;
inline constexpr EGLint EGL_NOT_INITIALIZED = 0x3001;
inline constexpr EGLint EGL_BAD_ACCESS = 0x3002;
inline constexpr EGLint EGL_BAD_ALLOC = 0x3003;
inline constexpr EGLint EGL_BAD_ATTRIBUTE = 0x3004;
inline constexpr EGLint EGL_BAD_CONFIG = 0x3005;
inline constexpr EGLint EGL_BAD_CONTEXT = 0x3006;
inline constexpr EGLint EGL_BAD_CURRENT_SURFACE = 0x3007;
inline constexpr EGLint EGL_BAD_DISPLAY = 0x3008;
inline constexpr EGLint EGL_BAD_MATCH = 0x3009;
inline constexpr EGLint EGL_BAD_NATIVE_PIXMAP = 0x300A;
inline constexpr EGLint EGL_BAD_NATIVE_WINDOW = 0x300B;
inline constexpr EGLint EGL_BAD_PARAMETER = 0x300C;
inline constexpr EGLint EGL_BAD_SURFACE = 0x300D;

// Config attributes.
inline constexpr EGLint EGL_BUFFER_SIZE = 0x3020;
inline constexpr EGLint EGL_ALPHA_SIZE = 0x3021;
inline constexpr EGLint EGL_BLUE_SIZE = 0x3022;
inline constexpr EGLint EGL_GREEN_SIZE = 0x3023;
inline constexpr EGLint EGL_RED_SIZE = 0x3024;
inline constexpr EGLint EGL_DEPTH_SIZE = 0x3025;
inline constexpr EGLint EGL_STENCIL_SIZE = 0x3026;
inline constexpr EGLint EGL_CONFIG_CAVEAT = 0x3027;
inline constexpr EGLint EGL_CONFIG_ID = 0x3028;
inline constexpr EGLint EGL_LEVEL = 0x3029;
inline constexpr EGLint EGL_MAX_PBUFFER_HEIGHT = 0x302A;
inline constexpr EGLint EGL_MAX_PBUFFER_PIXELS = 0x302B;
inline constexpr EGLint EGL_MAX_PBUFFER_WIDTH = 0x302C;
inline constexpr EGLint EGL_NATIVE_RENDERABLE = 0x302D;
inline constexpr EGLint EGL_NATIVE_VISUAL_ID = 0x302E;
inline constexpr EGLint EGL_NATIVE_VISUAL_TYPE = 0x302F;
inline constexpr EGLint EGL_SAMPLES = 0x3031;
inline constexpr EGLint EGL_SAMPLE_BUFFERS = 0x3032;
inline constexpr EGLint EGL_SURFACE_TYPE = 0x3033;
inline constexpr EGLint EGL_TRANSPARENT_TYPE = 0x3034;
inline constexpr EGLint EGL_TRANSPARENT_BLUE_VALUE = 0x3035;
inline constexpr EGLint EGL_TRANSPARENT_GREEN_VALUE = 0x3036;
inline constexpr EGLint EGL_TRANSPARENT_RED_VALUE = 0x3037;
inline constexpr EGLint EGL_NONE = 0x3038;
inline constexpr EGLint EGL_BIND_TO_TEXTURE_RGB = 0x3039;
inline constexpr EGLint EGL_BIND_TO_TEXTURE_RGBA = 0x303A;
inline constexpr EGLint EGL_MIN_SWAP_INTERVAL = 0x303B;
inline constexpr EGLint EGL_MAX_SWAP_INTERVAL = 0x303C;

// Surface type bits and transparency.
inline constexpr EGLint EGL_PBUFFER_BIT = 0x0001;
inline constexpr EGLint EGL_PIXMAP_BIT = 0x0002;
inline constexpr EGLint EGL_WINDOW_BIT = 0x0004;
inline constexpr EGLint EGL_TRANSPARENT_RGB = 0x3052;

extern "C" {

EGLDisplay eglGetDisplay(NativeDisplayType display_id);
EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor);
EGLBoolean eglTerminate(EGLDisplay dpy);
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs,
                           EGLint config_size, EGLint* num_config);
EGLSurface eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config, NativePixmapType pixmap,
                                  const EGLint* attrib_list);
EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface);
EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_list,
                            const EGLint* attrib_list);
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx);
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx);

}  // extern "C"
