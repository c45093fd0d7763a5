// Render targets over EGL pixmap surfaces, the pixel copies, the renderer hints, the dispatch table
// and its redundant-state cache.
#include "m3g/render_target.h"

#include <algorithm>
#include <cstring>

#include "gles/EGL/egl.h"
#include "gles/GLES/gl.h"
#include "gles/sgl_context.h"
#include "m3g/engine.h"
#include "m3g/gl_binding.h"
#include "m3g/gl_dispatch.h"
#include "m3g/scene.h"

using namespace vorn::m3g;

namespace {

struct RenderTargetRecord {
  const void* key;
  EGLConfig configRGB;
  EGLContext contextRGB;
  EGLConfig configRGBA;
  EGLContext contextRGBA;
  EGLSurface surface;
  uint8_t alphaMode;  // 1 while the surface is RGBA
  uint8_t* boundPixels;
  int32_t boundWidth;
  int32_t boundHeight;
  EglNativePixmap pixmap;
  uint8_t* rawBuffer;
  size_t rawSize;
  uint8_t* colorBuffer;
  RenderTargetRecord* next;
};

struct TargetGlobals {
  EGLDisplay display = nullptr;
  RenderTargetRecord* records = nullptr;
  RenderTargetRecord* current = nullptr;  // the record made current last
};

TargetGlobals& targets() {
  static TargetGlobals g;
  return g;
}

RenderTargetRecord* findRecord(const void* key) {
  for (RenderTargetRecord* r = targets().records; r != nullptr; r = r->next)
    if (r->key == key) return r;
  return nullptr;
}

uint8_t* alignedTo64(uint8_t* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  return p + ((64 - (a & 63)) & 63);
}

// The colour buffer of a record for `bytes`: reused while large enough, never shrunk.
bool reserveColorBuffer(RenderTargetRecord* r, size_t bytes) {
  if (bytes + 63 <= r->rawSize) return true;
  auto* raw = static_cast<uint8_t*>(m3g_alloc(bytes + 63));
  if (raw == nullptr) return false;
  m3g_free(r->rawBuffer);
  r->rawBuffer = raw;
  r->rawSize = bytes + 63;
  r->colorBuffer = alignedTo64(raw);
  return true;
}

void chooseConfig(EGLDisplay display, EGLint alpha, EGLConfig* config, EGLContext* context) {
  const EGLint attributes[] = {EGL_RED_SIZE,   5,  EGL_GREEN_SIZE,   6,
                               EGL_BLUE_SIZE,  5,  EGL_ALPHA_SIZE,   alpha,
                               EGL_DEPTH_SIZE, 16, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                               EGL_NONE};
  EGLint count = 0;
  if (eglChooseConfig(display, attributes, config, 1, &count) != EGL_TRUE || count < 1) {
    *config = nullptr;
    return;
  }
  *context = eglCreateContext(display, *config, EGL_NO_CONTEXT, nullptr);
}

// The texture names of a GL context whose deletion waits until that context is current again (a
// context can only be made current on a surface of its own format).
struct PendingDeletes {
  uint32_t names[256];
  int32_t count = 0;
};
PendingDeletes pendingDeletes[2];

// Counts the sets of GL contexts made: a texture name of an earlier set means nothing now.
uint32_t contextGeneration = 0;

void flushPendingDeletes(int32_t contextIndex) {
  PendingDeletes& p = pendingDeletes[contextIndex];
  const GLDispatchTable& gl = m3g_glTable();
  if (p.count > 0 && gl.glDeleteTextures != nullptr) gl.glDeleteTextures(p.count, p.names);
  p.count = 0;
}

}  // namespace

namespace vorn::m3g {

bool clippedTargetRect(const TargetDescriptor& d, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  const int64_t x0 = std::max<int64_t>(d.clipX, 0), y0 = std::max<int64_t>(d.clipY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{d.clipX} + d.clipWidth, d.width);
  const int64_t y1 = std::min<int64_t>(int64_t{d.clipY} + d.clipHeight, d.height);
  if (x1 <= x0 || y1 <= y0) return false;
  *x = static_cast<int32_t>(x0);
  *y = static_cast<int32_t>(y0);
  *w = static_cast<int32_t>(x1 - x0);
  *h = static_cast<int32_t>(y1 - y0);
  return true;
}

}  // namespace vorn::m3g

void m3g_createRenderTarget(const void* key) {
  TargetGlobals& g = targets();
  if (g.records == nullptr) {
    g.display = eglGetDisplay(nullptr);
    eglInitialize(g.display, nullptr, nullptr);
  }
  auto* r = static_cast<RenderTargetRecord*>(m3g_alloc(sizeof(RenderTargetRecord)));
  if (r == nullptr) return;
  if (++contextGeneration == 0) contextGeneration = 1;
  std::memset(r, 0, sizeof *r);
  r->key = key;
  r->next = g.records;
  g.records = r;
  if (!reserveColorBuffer(r, size_t(std::max(m3g_getScreenWidth(), 1)) * size_t(std::max(m3g_getScreenHeight(), 1)) * 2))
    return;
  chooseConfig(g.display, 0, &r->configRGB, &r->contextRGB);
  chooseConfig(g.display, 8, &r->configRGBA, &r->contextRGBA);
  m3g_loadGLFunctions();
}

void m3g_destroyRenderTarget(const void* key) {
  TargetGlobals& g = targets();
  if (g.records == nullptr) return;
  eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  for (RenderTargetRecord** link = &g.records; *link != nullptr; link = &(*link)->next) {
    RenderTargetRecord* r = *link;
    if (r->key != key) continue;
    if (r->surface != nullptr) eglDestroySurface(g.display, r->surface);
    if (r->contextRGB != nullptr) eglDestroyContext(g.display, r->contextRGB);
    if (r->contextRGBA != nullptr) eglDestroyContext(g.display, r->contextRGBA);
    m3g_free(r->rawBuffer);
    *link = r->next;
    if (g.current == r) g.current = nullptr;
    m3g_free(r);
    // The names waiting for their context went with it.
    pendingDeletes[0].count = pendingDeletes[1].count = 0;
    if (g.records == nullptr) eglTerminate(g.display);
    m3g_invalidateGLStateCache();
    return;
  }
}

int32_t m3g_bindRenderTarget(const void* key, const TargetDescriptor& d, int32_t hints) {
  TargetGlobals& g = targets();
  RenderTargetRecord* r = findRecord(key);
  if (r == nullptr) return 0;
  const uint8_t alphaMode = d.format == 100 ? 1 : 0;
  EGLContext context = alphaMode ? r->contextRGBA : r->contextRGB;
  EGLConfig config = alphaMode ? r->configRGBA : r->configRGB;
  if (context == nullptr || config == nullptr) {
    m3g_setPendingException(JavaException::OutOfMemory);
    return 0;
  }
  // The surface is made for one address, size and layout: a change of any of them (the layout
  // decides the buffer's bytes per pixel) needs a new one.
  const bool changed = r->surface == nullptr || r->boundPixels != d.pixels || r->boundWidth != d.width ||
                       r->boundHeight != d.height || r->alphaMode != alphaMode;
  if (changed) {
    if (r->surface != nullptr) {
      eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroySurface(g.display, r->surface);
      r->surface = nullptr;
      r->boundPixels = nullptr;
      r->boundWidth = r->boundHeight = 0;
      if (g.current == r) g.current = nullptr;
    }
    const size_t bytes = size_t(std::max(d.width, 0)) * size_t(std::max(d.height, 0)) * (alphaMode ? 4 : 2);
    if (!reserveColorBuffer(r, bytes)) return 0;
    r->pixmap = EglNativePixmap{r->colorBuffer, 0, static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height)};
    r->surface = eglCreatePixmapSurface(g.display, config, &r->pixmap, nullptr);
    if (r->surface == nullptr || eglMakeCurrent(g.display, r->surface, r->surface, context) != EGL_TRUE) {
      if (r->surface != nullptr) eglDestroySurface(g.display, r->surface);
      r->surface = nullptr;
      m3g_setPendingException(JavaException::OutOfMemory);
      return 0;
    }
    r->boundPixels = d.pixels;
    r->boundWidth = d.width;
    r->boundHeight = d.height;
    r->alphaMode = alphaMode;
    g.current = r;
    m3g_invalidateGLStateCache();
    const GLDispatchTable& gl = m3g_glTable();
    static const GLfixed black[4] = {0, 0, 0, 0};
    gl.glLightModelxv(GL_LIGHT_MODEL_AMBIENT, black);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glClearDepthx(0x10000);
    gl.glEnable(GL_RESCALE_NORMAL);
    gl.glDisable(GL_NORMALIZE);
  } else if (eglMakeCurrent(g.display, r->surface, r->surface, context) != EGL_TRUE) {
    m3g_setPendingException(JavaException::OutOfMemory);
    return 0;
  }
  g.current = r;
  flushPendingDeletes(alphaMode);
  const GLDispatchTable& gl = m3g_glTable();
  ((hints & 0x100) != 0 ? gl.glEnable : gl.glDisable)(GL_DEPTH_TEST);
  ((hints & 4) != 0 ? gl.glEnable : gl.glDisable)(GL_DITHER);
  ((hints & 2) != 0 ? gl.glEnable : gl.glDisable)(GL_MULTISAMPLE);
  gl.glEnable(GL_SCISSOR_TEST);
  return 1;
}

int32_t m3g_makeTargetCurrent(const void* key) {
  TargetGlobals& g = targets();
  RenderTargetRecord* r = findRecord(key);
  if (r == nullptr || r->surface == nullptr) return 0;
  const EGLBoolean ok =
      eglMakeCurrent(g.display, r->surface, r->surface, r->alphaMode ? r->contextRGBA : r->contextRGB);
  if (ok == EGL_TRUE) {
    g.current = r;
    flushPendingDeletes(r->alphaMode);
  }
  return ok;
}

namespace {

// Copies the clip rectangle (cut to the target and to the colour buffer) between the target's
// rows (stride bytes apart) and the colour buffer's (width x bytes apart).
int32_t copyRect(const void* key, const TargetDescriptor& d, bool intoColorBuffer) {
  RenderTargetRecord* r = findRecord(key);
  if (r == nullptr || r->colorBuffer == nullptr || d.pixels == nullptr) return 0;
  // Only a target the surface was made for has a colour buffer of its layout.
  if (r->boundPixels != d.pixels || r->boundWidth != d.width || r->boundHeight != d.height ||
      r->alphaMode != (d.format == 100 ? 1 : 0))
    return 0;
  int32_t x, y, w, h;
  if (!clippedTargetRect(d, &x, &y, &w, &h)) return 1;
  const size_t b = r->alphaMode ? 4 : 2;
  const size_t bufferRow = size_t(d.width) * b;
  const size_t targetRow = size_t(d.stride);
  if (targetRow < bufferRow) return 0;
  const size_t rowBytes = size_t(w) * b;
  for (int32_t row = 0; row < h; ++row) {
    uint8_t* buffer = r->colorBuffer + size_t(y + row) * bufferRow + size_t(x) * b;
    uint8_t* target = d.pixels + size_t(y + row) * targetRow + size_t(x) * b;
    if (intoColorBuffer) {
      std::memcpy(buffer, target, rowBytes);
    } else {
      std::memcpy(target, buffer, rowBytes);
    }
  }
  return 1;
}

}  // namespace

int32_t m3g_copyIntoColorBuffer(const void* key, const TargetDescriptor& d) { return copyRect(key, d, true); }
int32_t m3g_copyOutOfColorBuffer(const void* key, const TargetDescriptor& d) { return copyRect(key, d, false); }

uint8_t* m3g_currentColorBuffer() {
  const RenderTargetRecord* r = targets().current;
  return r == nullptr ? nullptr : r->colorBuffer;
}
int32_t m3g_currentColorBufferWidth() { return targets().current == nullptr ? 0 : targets().current->boundWidth; }
int32_t m3g_currentColorBufferHeight() { return targets().current == nullptr ? 0 : targets().current->boundHeight; }
int32_t m3g_currentColorBufferFormat() {
  const RenderTargetRecord* r = targets().current;
  return r == nullptr ? 0 : (r->alphaMode ? 100 : 99);
}
int32_t m3g_currentGLContextIndex() { return targets().current == nullptr ? 0 : targets().current->alphaMode; }

bool m3g_ensureTextureName(uint32_t* name, uint8_t* contextIndex, uint32_t* generation) {
  const int32_t current = m3g_currentGLContextIndex();
  if (*name != 0 && *generation != 0 && *generation != contextGeneration) *name = 0;  // gone with its context
  if (*name != 0 && *contextIndex != current) {
    m3g_deleteGLTextureIn(*name, *contextIndex);
    *name = 0;
  }
  if (*name != 0) return false;
  m3g_glTable().glGenTextures(1, name);
  *contextIndex = static_cast<uint8_t>(current);
  *generation = contextGeneration;
  return true;
}

void m3g_deleteGLTexture(uint32_t name, int32_t contextIndex, uint32_t generation) {
  if (name == 0 || m3g_currentContext() == nullptr) return;
  if (generation != 0 && generation != contextGeneration) return;
  m3g_deleteGLTextureIn(name, contextIndex);
}

void m3g_deleteGLTextureIn(uint32_t name, int32_t contextIndex) {
  if (name == 0) return;
  const TargetGlobals& g = targets();
  // Without any record the names went with the contexts (tests record the call all the same).
  if (g.records == nullptr || (g.current != nullptr && g.current->alphaMode == contextIndex)) {
    const GLDispatchTable& gl = m3g_glTable();
    if (gl.glDeleteTextures != nullptr) gl.glDeleteTextures(1, &name);
    return;
  }
  PendingDeletes& p = pendingDeletes[contextIndex & 1];
  if (p.count < 256) p.names[p.count++] = name;
}

// ---- Renderer hints -------------------------------------------------------------------------------

void m3g_setRenderQualityHint(int32_t quality) {
  GLenum value;
  switch (quality) {
    case 32: value = 0x11103; break;
    case 64: value = 0x11104; break;
    case 128: value = 0x11108; break;
    case 256: value = 0x11109; break;
    case 512: value = 0x11106; break;
    case 1024: value = 0x11107; break;
    default: return;
  }
  m3g_glTable().glHint(0x0C55, value);
}

void m3g_resetRenderQualityHint() { m3g_glTable().glHint(0x0C55, GL_DONT_CARE); }

void m3g_setLightFlag(uint32_t light, int32_t flag) { sgl_setLightAmbientOnly(light, flag != 0 ? 1 : 0); }

void m3g_setTextureUnitEnabled(int32_t unit, uint8_t enabled) {
  const GLDispatchTable& gl = m3g_glTable();
  gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  if (enabled != 0) {
    ::glEnable(GL_TEXTURE_2D);
  } else {
    ::glDisable(GL_TEXTURE_2D);
  }
}

// ---- The dispatch table and its cache -------------------------------------------------------------

void m3g_loadGLFunctions() {
  m3g_glTable() = m3g_rendererFunctions();
  m3g_installGLStateCache();
}

GLDispatchTable m3g_rendererFunctions() {
  return GLDispatchTable{::glTexEnvxv,       ::glPushMatrix,        ::glFogx,
                      ::glDepthRangex,    ::glPopMatrix,         ::glClientActiveTexture,
                      ::glScissor,        ::glAlphaFuncx,        ::glMultMatrixf,
                      ::glViewport,       ::glPolygonOffset,     ::glMaterialx,
                      nullptr,            ::glVertexPointer,     ::glPixelStorei,
                      ::glActiveTexture,  ::glDisableClientState, ::glEnable,
                      ::glColor4x,        ::glTexEnvx,           ::glTexCoordPointer,
                      ::glBlendFunc,      ::glNormalPointer,     ::glClearDepthx,
                      ::glShadeModel,     ::glFogxv,             ::glTexParameterx,
                      ::glGenTextures,    ::glFogf,              ::glFrontFace,
                      ::glClearColorx,    ::glDrawArrays,        ::glLightModelxv,
                      ::glHint,           ::glLightxv,           ::glGetError,
                      ::glLightx,         ::glLoadMatrixf,       ::glColorMask,
                      ::glLightModelx,    ::glDisable,           ::glEnableClientState,
                      ::glDepthMask,      ::glMaterialxv,        ::glDepthFunc,
                      ::glClear,          m3g_setTextureUnitEnabled, ::glLoadIdentity,
                      ::glCompressedTexImage2D, ::glColorPointer, ::glDeleteTextures,
                      ::glDrawElements,   ::glTexImage2D,        ::glMatrixMode,
                      ::glLoadMatrixx,    ::glCullFace,          ::glBindTexture};
}

namespace {

// The capabilities whose enable state is cached, in the cache's order.
constexpr GLenum kCachedCaps[] = {GL_CULL_FACE, GL_LIGHTING, GL_COLOR_MATERIAL, GL_FOG,   GL_DEPTH_TEST,
                                  GL_ALPHA_TEST, GL_DITHER,  GL_BLEND,          GL_SCISSOR_TEST,
                                  GL_LIGHT0,     GL_LIGHT1,  GL_LIGHT2,         GL_LIGHT3, GL_LIGHT4,
                                  GL_LIGHT5,     GL_LIGHT6,  GL_LIGHT7,         GL_POLYGON_OFFSET_FILL,
                                  GL_RESCALE_NORMAL, GL_MULTISAMPLE};
constexpr int kCapCount = static_cast<int>(std::size(kCachedCaps));

struct StateCache {
  GLDispatchTable next;  // where calls that pass go
  GLclampx depthRange[2];
  GLenum alphaFunc;
  GLclampx alphaRef;
  uint8_t caps[kCapCount];
  GLfixed color[4];
  GLenum shadeModel;
  GLenum frontFace;
  GLfixed clearColor[4];
  GLenum perspectiveHint;
  uint8_t colorMask[4];
  GLenum lightModelName;
  GLfixed lightModelValue;
  uint8_t depthMask;
  GLenum depthFunc;
  uint8_t textureUnit[2];
  GLenum cullFace;
};
StateCache cache;

int capIndex(GLenum cap) {
  for (int i = 0; i < kCapCount; ++i)
    if (kCachedCaps[i] == cap) return i;
  return -1;
}

void cachedDepthRangex(GLclampx n, GLclampx f) {
  if (cache.depthRange[0] == n && cache.depthRange[1] == f) return;
  cache.depthRange[0] = n;
  cache.depthRange[1] = f;
  cache.next.glDepthRangex(n, f);
}
void cachedAlphaFuncx(GLenum func, GLclampx ref) {
  if (cache.alphaFunc == func && cache.alphaRef == ref) return;
  cache.alphaFunc = func;
  cache.alphaRef = ref;
  cache.next.glAlphaFuncx(func, ref);
}
void cachedEnable(GLenum cap) {
  const int i = capIndex(cap);
  if (i >= 0) {
    if (cache.caps[i] == 1) return;
    cache.caps[i] = 1;
  }
  cache.next.glEnable(cap);
}
void cachedDisable(GLenum cap) {
  const int i = capIndex(cap);
  if (i >= 0) {
    if (cache.caps[i] == 0) return;
    cache.caps[i] = 0;
  }
  cache.next.glDisable(cap);
}
void cachedColor4x(GLfixed r, GLfixed g, GLfixed b, GLfixed a) {
  if (cache.color[0] == r && cache.color[1] == g && cache.color[2] == b && cache.color[3] == a) return;
  cache.color[0] = r;
  cache.color[1] = g;
  cache.color[2] = b;
  cache.color[3] = a;
  cache.next.glColor4x(r, g, b, a);
}
void cachedShadeModel(GLenum mode) {
  if (cache.shadeModel == mode) return;
  cache.shadeModel = mode;
  cache.next.glShadeModel(mode);
}
void cachedFrontFace(GLenum mode) {
  if (cache.frontFace == mode) return;
  cache.frontFace = mode;
  cache.next.glFrontFace(mode);
}
void cachedClearColorx(GLclampx r, GLclampx g, GLclampx b, GLclampx a) {
  if (cache.clearColor[0] == r && cache.clearColor[1] == g && cache.clearColor[2] == b && cache.clearColor[3] == a)
    return;
  cache.clearColor[0] = r;
  cache.clearColor[1] = g;
  cache.clearColor[2] = b;
  cache.clearColor[3] = a;
  cache.next.glClearColorx(r, g, b, a);
}
void cachedHint(GLenum target, GLenum mode) {
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) {
    if (cache.perspectiveHint == mode) return;
    cache.perspectiveHint = mode;
  }
  cache.next.glHint(target, mode);
}
void cachedColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  if (cache.colorMask[0] == r && cache.colorMask[1] == g && cache.colorMask[2] == b && cache.colorMask[3] == a)
    return;
  cache.colorMask[0] = r;
  cache.colorMask[1] = g;
  cache.colorMask[2] = b;
  cache.colorMask[3] = a;
  cache.next.glColorMask(r, g, b, a);
}
void cachedLightModelx(GLenum name, GLfixed value) {
  if (cache.lightModelName == name && cache.lightModelValue == value) return;
  cache.lightModelName = name;
  cache.lightModelValue = value;
  cache.next.glLightModelx(name, value);
}
void cachedDepthMask(GLboolean flag) {
  if (cache.depthMask == flag) return;
  cache.depthMask = flag;
  cache.next.glDepthMask(flag);
}
void cachedDepthFunc(GLenum func) {
  if (cache.depthFunc == func) return;
  cache.depthFunc = func;
  cache.next.glDepthFunc(func);
}
void cachedSetTextureUnitEnabled(GLint unit, GLboolean enabled) {
  if (unit >= 0 && unit < 2) {
    if (cache.textureUnit[unit] == enabled) return;
    cache.textureUnit[unit] = enabled;
  }
  cache.next.setTextureUnitEnabled(unit, enabled);
}
void cachedCullFace(GLenum mode) {
  if (cache.cullFace == mode) return;
  cache.cullFace = mode;
  cache.next.glCullFace(mode);
}

}  // namespace

void m3g_installGLStateCache() {
  GLDispatchTable& t = m3g_glTable();
  // Installing twice must not make the filters call themselves.
  if (t.glEnable != cachedEnable) cache.next = t;
  t.glDepthRangex = cachedDepthRangex;
  t.glAlphaFuncx = cachedAlphaFuncx;
  t.glEnable = cachedEnable;
  t.glColor4x = cachedColor4x;
  t.glShadeModel = cachedShadeModel;
  t.glFrontFace = cachedFrontFace;
  t.glClearColorx = cachedClearColorx;
  t.glHint = cachedHint;
  t.glColorMask = cachedColorMask;
  t.glLightModelx = cachedLightModelx;
  t.glDisable = cachedDisable;
  t.glDepthMask = cachedDepthMask;
  t.glDepthFunc = cachedDepthFunc;
  t.setTextureUnitEnabled = cachedSetTextureUnitEnabled;
  t.glCullFace = cachedCullFace;
  m3g_invalidateGLStateCache();
}

void m3g_invalidateGLStateCache() {
  // Whatever GL state is unknown to the cache, the lights in it are unknown too.
  vorn::m3g::globals().lightsInGL = 0;
  GLDispatchTable next = cache.next;
  std::memset(&cache, 0xFF, sizeof cache);
  cache.next = next;
}
