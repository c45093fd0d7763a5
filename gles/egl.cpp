// EGL over memory pixmaps: one display, configurations built from the renderer's native formats,
// pixmap surfaces over caller memory, contexts and make-current. Each call records its outcome
// in the last-error word (except where noted) and returns EGL_FALSE or null on failure.
#include <cstring>
#include <utility>

#include "gles/EGL/egl.h"
#include "gles/sgl_context.h"

namespace {

EglState& eglState() { return sgl_globals.egl; }

void setError(EGLint code) { eglState().lastError = code; }

// A display of 0 always passes; any other must be the initialised one.
bool egl_checkDisplay(EGLDisplay dpy) {
  const EglState& s = eglState();
  if (dpy == nullptr) return true;
  if (!s.initialized) {
    setError(EGL_NOT_INITIALIZED);
    return false;
  }
  if (dpy != s.displayId) {
    setError(EGL_BAD_DISPLAY);
    return false;
  }
  return true;
}

// A configuration handed to a create call must be one of the display's records (null is let
// through: make-current refuses it). Its values are copied into the new record.
bool egl_configValues(EGLConfig config, EglConfigRecord* out) {
  const EglState& s = eglState();
  *out = EglConfigRecord{};
  if (config == nullptr) return true;
  for (int i = 0; i < s.configCount; ++i) {
    if (config == &s.configs[i]) {
      *out = *config;
      return true;
    }
  }
  setError(EGL_BAD_CONFIG);
  return false;
}

bool egl_buildConfigs() {
  EglState& s = eglState();
  SglNativeDisplay display;
  if (sgl_getNativeDisplay(&display) == 0) {
    setError(EGL_BAD_CONFIG);
    return false;
  }
  const int n = sgl_nativePixelFormats(nullptr, 0);
  if (n <= 0) {
    setError(EGL_BAD_CONFIG);
    return false;
  }
  auto* formats = static_cast<SglPixelFormat*>(sgl_malloc(sizeof(SglPixelFormat) * n));
  if (formats == nullptr) {
    setError(EGL_BAD_ALLOC);
    return false;
  }
  const int fetched = sgl_nativePixelFormats(formats, n);
  if (fetched <= 0) {
    sgl_free(formats);
    setError(EGL_BAD_CONFIG);
    return false;
  }
  auto* configs = static_cast<EglConfigRecord*>(sgl_malloc(sizeof(EglConfigRecord) * fetched));
  if (configs == nullptr) {
    sgl_free(formats);
    setError(EGL_BAD_ALLOC);
    return false;
  }
  for (int i = 0; i < fetched; ++i) {
    const SglPixelFormat& f = formats[i];
    EglConfigRecord& c = configs[i];
    c = EglConfigRecord{};
    c.texelType = static_cast<int32_t>(f.pixelType);
    c.glFormat = static_cast<int32_t>(f.glFormat);
    c.bufferSize = f.bitsPerPixel;
    c.redSize = f.redBits;
    c.greenSize = f.greenBits;
    c.blueSize = f.blueBits;
    c.alphaSize = f.alphaBits;
    c.configCaveat = EGL_NONE;
    c.depthSize = f.depthBits;
    c.nativeRenderable = 1;
    c.nativeVisualType = -1;
    c.stencilSize = f.stencilBits;
    c.surfaceType = EGL_PBUFFER_BIT | EGL_PIXMAP_BIT | EGL_WINDOW_BIT;
    c.transparentType = EGL_NONE;
    c.bindToTextureRGB = 1;
    c.bindToTextureRGBA = 1;
    c.minSwapInterval = 1;
    c.maxSwapInterval = 1;
    c.configId = i + 1;
  }
  s.configs = configs;
  s.configCount = fetched;
  sgl_free(formats);
  setError(EGL_SUCCESS);
  return true;
}

// The requested values of eglChooseConfig; EGL_DONT_CARE (-1) skips a test.
struct ConfigRequest {
  EGLint bufferSize = 0, redSize = 0, greenSize = 0, blueSize = 0, alphaSize = 0;
  EGLint depthSize = 0, stencilSize = 0, level = 0, sampleBuffers = 0, samples = 0;
  EGLint surfaceType = EGL_PBUFFER_BIT | EGL_PIXMAP_BIT | EGL_WINDOW_BIT;
  EGLint transparentType = EGL_NONE;
  EGLint configCaveat = EGL_DONT_CARE, nativeRenderable = EGL_DONT_CARE;
  EGLint nativeVisualType = EGL_DONT_CARE;
  EGLint transparentRed = EGL_DONT_CARE, transparentGreen = EGL_DONT_CARE;
  EGLint transparentBlue = EGL_DONT_CARE;
  EGLint bindToTextureRGB = EGL_DONT_CARE, bindToTextureRGBA = EGL_DONT_CARE;
  EGLint minSwapInterval = EGL_DONT_CARE, maxSwapInterval = EGL_DONT_CARE;
  EGLint configId = EGL_DONT_CARE;
  bool hasConfigId = false;
};

// Where each attribute goes; the pbuffer limits and the native visual id are accepted and ignored.
EGLint* requestField(ConfigRequest& r, EGLint attribute) {
  switch (attribute) {
    case EGL_BUFFER_SIZE: return &r.bufferSize;
    case EGL_ALPHA_SIZE: return &r.alphaSize;
    case EGL_BLUE_SIZE: return &r.blueSize;
    case EGL_GREEN_SIZE: return &r.greenSize;
    case EGL_RED_SIZE: return &r.redSize;
    case EGL_DEPTH_SIZE: return &r.depthSize;
    case EGL_STENCIL_SIZE: return &r.stencilSize;
    case EGL_CONFIG_CAVEAT: return &r.configCaveat;
    case EGL_CONFIG_ID: return &r.configId;
    case EGL_LEVEL: return &r.level;
    case EGL_NATIVE_RENDERABLE: return &r.nativeRenderable;
    case EGL_NATIVE_VISUAL_TYPE: return &r.nativeVisualType;
    case EGL_SAMPLES: return &r.samples;
    case EGL_SAMPLE_BUFFERS: return &r.sampleBuffers;
    case EGL_SURFACE_TYPE: return &r.surfaceType;
    case EGL_TRANSPARENT_TYPE: return &r.transparentType;
    case EGL_TRANSPARENT_BLUE_VALUE: return &r.transparentBlue;
    case EGL_TRANSPARENT_GREEN_VALUE: return &r.transparentGreen;
    case EGL_TRANSPARENT_RED_VALUE: return &r.transparentRed;
    case EGL_BIND_TO_TEXTURE_RGB: return &r.bindToTextureRGB;
    case EGL_BIND_TO_TEXTURE_RGBA: return &r.bindToTextureRGBA;
    case EGL_MIN_SWAP_INTERVAL: return &r.minSwapInterval;
    case EGL_MAX_SWAP_INTERVAL: return &r.maxSwapInterval;
    default: return nullptr;
  }
}

bool atLeast(int32_t have, EGLint want) {
  return want == EGL_DONT_CARE || static_cast<uint32_t>(have) >= static_cast<uint32_t>(want);
}
bool equalTo(int32_t have, EGLint want) { return want == EGL_DONT_CARE || have == want; }

bool configMatches(const EglConfigRecord& c, const ConfigRequest& r) {
  if (!equalTo(c.level, r.level)) return false;
  if (!atLeast(c.redSize, r.redSize) || !atLeast(c.greenSize, r.greenSize) ||
      !atLeast(c.blueSize, r.blueSize) || !atLeast(c.alphaSize, r.alphaSize) ||
      !atLeast(c.bufferSize, r.bufferSize) || !atLeast(c.depthSize, r.depthSize) ||
      !atLeast(c.stencilSize, r.stencilSize) || !atLeast(c.sampleBuffers, r.sampleBuffers) ||
      !atLeast(c.samples, r.samples)) {
    return false;
  }
  if (!equalTo(c.configCaveat, r.configCaveat) || !equalTo(c.nativeRenderable, r.nativeRenderable) ||
      !equalTo(c.nativeVisualType, r.nativeVisualType)) {
    return false;
  }
  if (r.surfaceType != EGL_DONT_CARE && (c.surfaceType & r.surfaceType) == 0) return false;
  if (r.transparentType != EGL_DONT_CARE && r.transparentType != EGL_NONE) {
    if (c.transparentType != r.transparentType || !equalTo(c.transparentRed, r.transparentRed) ||
        !equalTo(c.transparentGreen, r.transparentGreen) ||
        !equalTo(c.transparentBlue, r.transparentBlue)) {
      return false;
    }
  }
  if (!equalTo(c.bindToTextureRGB, r.bindToTextureRGB) ||
      !equalTo(c.bindToTextureRGBA, r.bindToTextureRGBA)) {
    return false;
  }
  if (r.minSwapInterval != EGL_DONT_CARE && c.minSwapInterval > r.minSwapInterval) return false;
  if (r.maxSwapInterval != EGL_DONT_CARE && c.maxSwapInterval < r.maxSwapInterval) return false;
  return true;
}

// Colour bits over the components the request asks for (EGL_DONT_CARE counts as asked).
int32_t colorSum(const EglConfigRecord& c, const ConfigRequest& r) {
  int32_t sum = 0;
  if (r.redSize != 0) sum += c.redSize;
  if (r.greenSize != 0) sum += c.greenSize;
  if (r.blueSize != 0) sum += c.blueSize;
  if (r.alphaSize != 0) sum += c.alphaSize;
  return sum;
}

// True when a sorts before b. The key ends in the unique config id, so the order is total.
bool sortsBefore(const EglConfigRecord& a, const EglConfigRecord& b, const ConfigRequest& r) {
  const int32_t sa = colorSum(a, r), sb = colorSum(b, r);
  if (sa != sb) return sa > sb;
  if (a.bufferSize != b.bufferSize) return a.bufferSize < b.bufferSize;
  if (a.sampleBuffers != b.sampleBuffers) return a.sampleBuffers < b.sampleBuffers;
  if (a.depthSize != b.depthSize) return a.depthSize < b.depthSize;
  if (a.stencilSize != b.stencilSize) return a.stencilSize < b.stencilSize;
  if (a.nativeVisualType != b.nativeVisualType) return a.nativeVisualType < b.nativeVisualType;
  return a.configId < b.configId;
}

bool exceeds(int32_t a, int32_t b) { return static_cast<uint32_t>(a) > static_cast<uint32_t>(b); }

}  // namespace

extern "C" {

EGLDisplay eglGetDisplay(NativeDisplayType display_id) {
  const EglState& s = eglState();
  return s.initialized ? s.displayId : display_id;
}

EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor) {
  EglState& s = eglState();
  if (!s.initialized) {
    sgl_portInit();
    s.initialized = 1;
    s.displayId = dpy;
  }
  if (dpy != s.displayId) {
    setError(EGL_BAD_DISPLAY);
    return EGL_FALSE;
  }
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 0;
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

EGLBoolean eglTerminate(EGLDisplay dpy) {
  EglState& s = eglState();
  if (s.initialized) {
    if (dpy != s.displayId) {
      setError(EGL_BAD_DISPLAY);
      return EGL_FALSE;
    }
    sgl_free(s.configs);
    s = EglState{};
    sgl_portTerm(dpy);
  }
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs,
                           EGLint config_size, EGLint* num_config) {
  if (!egl_checkDisplay(dpy)) return EGL_FALSE;
  EglState& s = eglState();
  if (s.configCount == 0 && !egl_buildConfigs()) return EGL_FALSE;
  if (num_config != nullptr) *num_config = 0;

  ConfigRequest request;
  if (attrib_list != nullptr) {
    for (const EGLint* a = attrib_list; a[0] != EGL_NONE; a += 2) {
      const EGLint attribute = a[0];
      if (attribute < EGL_BUFFER_SIZE || attribute > EGL_MAX_SWAP_INTERVAL || attribute == 0x3030) {
        setError(EGL_BAD_ATTRIBUTE);
        return EGL_FALSE;
      }
      if (attribute == EGL_CONFIG_ID) request.hasConfigId = true;
      if (EGLint* field = requestField(request, attribute)) *field = a[1];
    }
  }

  if (request.hasConfigId) {
    for (int i = 0; i < s.configCount; ++i) {
      if (s.configs[i].configId != request.configId) continue;
      // Shortcut: the named config alone; the last error stays as it was.
      if (num_config != nullptr) *num_config = 1;
      if (configs != nullptr && config_size != 0) configs[0] = &s.configs[i];
      return EGL_TRUE;
    }
  }

  auto* matches = static_cast<EglConfigRecord**>(sgl_malloc(sizeof(EglConfigRecord*) * s.configCount));
  if (matches == nullptr) {
    setError(EGL_BAD_ALLOC);
    return EGL_FALSE;
  }
  int count = 0;
  for (int i = 0; i < s.configCount; ++i) {
    if (configMatches(s.configs[i], request)) matches[count++] = &s.configs[i];
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (sortsBefore(*matches[j], *matches[i], request)) std::swap(matches[i], matches[j]);
    }
  }
  int stored = count;
  if (configs != nullptr) {
    stored = config_size < count ? (config_size < 0 ? 0 : config_size) : count;
    for (int i = 0; i < stored; ++i) configs[i] = matches[i];
  }
  if (num_config != nullptr) *num_config = stored;
  sgl_free(matches);
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

EGLSurface eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config, NativePixmapType pixmap,
                                  const EGLint*) {
  if (!egl_checkDisplay(dpy)) return EGL_NO_SURFACE;
  if (pixmap == nullptr) {
    setError(EGL_BAD_NATIVE_PIXMAP);
    return EGL_NO_SURFACE;
  }
  EglConfigRecord values;
  if (!egl_configValues(config, &values)) return EGL_NO_SURFACE;
  auto* surface = static_cast<EglSurfaceRecord*>(sgl_malloc(sizeof(EglSurfaceRecord)));
  if (surface == nullptr) {
    setError(EGL_BAD_ALLOC);
    return EGL_NO_SURFACE;
  }
  const auto width = static_cast<int32_t>(pixmap->width);
  const auto height = static_cast<int32_t>(pixmap->height);
  *surface = EglSurfaceRecord{kEglSurfacePixmap, width, height, 0, 0, width, height,
                              pixmap->pixels, config, 1, values};
  return surface;
}

EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface) {
  if (!egl_checkDisplay(dpy)) return EGL_FALSE;
  if (surface != nullptr) {
    if (!surface->externalPixels) sgl_free(surface->pixels);
    sgl_free(surface);
  }
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext, const EGLint*) {
  if (!egl_checkDisplay(dpy)) return EGL_NO_CONTEXT;
  EglConfigRecord values;
  if (!egl_configValues(config, &values)) return EGL_NO_CONTEXT;
  auto* record = static_cast<EglContextRecord*>(sgl_malloc(sizeof(EglContextRecord)));
  if (record == nullptr) {
    setError(EGL_BAD_ALLOC);
    return EGL_NO_CONTEXT;
  }
  record->handle = sgl_createContext();
  if (record->handle == nullptr) {
    sgl_free(record);
    setError(EGL_BAD_ALLOC);
    return EGL_NO_CONTEXT;
  }
  record->config = config;
  record->configValues = values;
  return record;
}

EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx) {
  if (!egl_checkDisplay(dpy)) return EGL_FALSE;
  if (ctx != nullptr) {
    sgl_destroyContext(ctx->handle);
    sgl_free(ctx);
  }
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx) {
  if (!egl_checkDisplay(dpy)) return EGL_FALSE;
  EglState& s = eglState();
  if (ctx == nullptr) {
    if (draw != nullptr || read != nullptr) {
      setError(EGL_BAD_MATCH);
      return EGL_FALSE;
    }
    s.drawSurface = s.readSurface = nullptr;
    sgl_makeCurrent(nullptr, 0, 0);
    setError(EGL_SUCCESS);
    return EGL_TRUE;
  }
  if (draw == nullptr || read == nullptr) {
    setError(EGL_BAD_MATCH);
    return EGL_FALSE;
  }
  if (draw != read) {
    setError(EGL_BAD_SURFACE);
    return EGL_FALSE;
  }
  if (ctx->config == nullptr || draw->config == nullptr) {
    setError(EGL_BAD_MATCH);
    return EGL_FALSE;
  }
  const EglConfigRecord* cc = &ctx->configValues;
  const EglConfigRecord* sc = &draw->configValues;
  if (exceeds(cc->bufferSize, sc->bufferSize) || exceeds(cc->redSize, sc->redSize) ||
      exceeds(cc->greenSize, sc->greenSize) || exceeds(cc->blueSize, sc->blueSize) ||
      exceeds(cc->alphaSize, sc->alphaSize)) {
    setError(EGL_BAD_SURFACE);
    return EGL_FALSE;
  }
  SglPixelFormat format{};
  format.bitsPerPixel = static_cast<uint8_t>(cc->bufferSize);
  format.redBits = static_cast<uint8_t>(cc->redSize);
  format.greenBits = static_cast<uint8_t>(cc->greenSize);
  format.blueBits = static_cast<uint8_t>(cc->blueSize);
  format.alphaBits = static_cast<uint8_t>(cc->alphaSize);
  format.depthBits = static_cast<uint8_t>(cc->depthSize);
  format.stencilBits = static_cast<uint8_t>(cc->stencilSize);
  const int32_t width = draw->width & 0xFFFF;
  const int32_t height = draw->height & 0xFFFF;
  if (sgl_makeCurrent(ctx->handle, width, height) == 0 ||
      sgl_bindSurfaceToCurrent(draw->pixels, width, height, &format) == 0) {
    setError(EGL_BAD_ALLOC);
    return EGL_FALSE;
  }
  s.drawSurface = draw;
  s.readSurface = read;
  setError(EGL_SUCCESS);
  return EGL_TRUE;
}

}  // extern "C"
