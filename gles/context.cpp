// Renderer contexts: creation with their defaults, destruction, make-current, and the native
// formats and display that EGL builds its configurations from.
#include <cstring>
#include <iterator>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"
#include "gles/sgl_span.h"
#include "gles/sgl_texture.h"
#include "gles/sgl_vertex.h"

SglGlobals sgl_globals;

namespace {

// The formats the renderer draws into: RGB565, and RGB565 with an 8-bit alpha in a 32-bit pixel
// (which reports 24 bits per pixel, the sum of its components).
constexpr SglPixelFormat kNativeFormats[] = {
    {16, 5, 6, 5, 0, 32, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {24, 5, 6, 5, 8, 32, 0, GL_RGBA, 0x8364},
};
static_assert(std::size(kNativeFormats) == 2);

bool handleValid(const SglContextHandle* handle) {
  return handle != nullptr && std::memcmp(handle->magic, kSglContextMagic, 4) == 0;
}

constexpr int32_t kTwoTenths = 13107;  // 0.2

}  // namespace

int sgl_nativePixelFormats(SglPixelFormat* dest, int n) {
  constexpr int count = static_cast<int>(std::size(kNativeFormats));
  if (dest == nullptr) return count;
  int copied = n < count ? (n < 0 ? 0 : n) : count;
  for (int i = 0; i < copied; ++i) dest[i] = kNativeFormats[i];
  return copied;
}

int sgl_getNativeDisplay(SglNativeDisplay* desc) {
  if (desc == nullptr) return 0;
  *desc = SglNativeDisplay{176, 208, 16, 5, 0xF800, 6, 0x07E0, 5, 0x001F, 0, 0};
  return 1;
}

int sgl_initContextDefaults(SglContext* ctx) {
  std::memset(ctx, 0, sizeof(*ctx));
  sgl_setVec4(ctx->lightModelAmbient, kTwoTenths, kTwoTenths, kTwoTenths, kSglOne);
  ctx->colorMaterialFace = GL_FRONT_AND_BACK;
  ctx->colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  ctx->pointSize = kSglOne;
  ctx->lineWidth = kSglOne;
  ctx->shadeModel = GL_SMOOTH;
  ctx->cullFaceMode = GL_BACK;
  ctx->frontFace = GL_CCW;
  ctx->fogMode = GL_EXP;
  ctx->fogDensity = kSglOne;
  ctx->fogEnd = kSglOne;
  ctx->fogLinearScale = 1;
  ctx->alphaFunc = GL_ALWAYS;
  ctx->blendSrc = GL_ONE;
  ctx->blendDst = GL_ZERO;
  ctx->depthWriteMask = 1;
  ctx->depthFunc = GL_LESS;
  ctx->depthFar = kSglOne;
  ctx->depthRemapSlope = kSglOne;
  ctx->logicOp = GL_COPY;
  ctx->perspectiveHint = GL_NICEST;
  ctx->pointSmoothHint = GL_DONT_CARE;
  ctx->lineSmoothHint = GL_DONT_CARE;
  ctx->fogHint = GL_DONT_CARE;
  ctx->generateMipmapHint = GL_DONT_CARE;
  ctx->rasterQualityHint = GL_DONT_CARE;
  ctx->lightingSpeedHint = GL_NICEST;
  ctx->packAlignment = 4;
  ctx->unpackAlignment = 4;
  sgl_initMatrices(ctx);
  sgl_initArrays(ctx);
  sgl_initLights(ctx);
  return 1;
}

void sgl_initArrays(SglContext* ctx) {
  sgl_setVec4(ctx->currentColor, kSglOne, kSglOne, kSglOne, kSglOne);
  sgl_setVec3(ctx->currentNormal, 0, 0, kSglOne);
  for (auto& tc : ctx->currentTexCoord) sgl_setVec4(tc, 0, 0, 0, kSglOne);
  for (auto& a : ctx->arrays) a = SglArray{};
  ctx->arrays[kSglArrayVertex] = SglArray{0, 4, GL_FLOAT, 16, nullptr, 0};
  ctx->arrays[kSglArrayNormal] = SglArray{0, 3, GL_FLOAT, 12, nullptr, 0};
  ctx->arrays[kSglArrayColor] = SglArray{0, 4, GL_FLOAT, 16, nullptr, 0};
  ctx->arraysResolved = 0;
}

int sgl_initRasterState(SglContext* ctx) {
  SglSurface& s = ctx->surface;
  s = SglSurface{};
  for (auto& c : ctx->clearColor) c = 0;
  ctx->clearDepth = kSglOne;
  ctx->depthScale = 0x40000000;
  ctx->depthOffset = 0x20000000;
  ctx->fogColorPacked = sgl_packFogColor(ctx->fogColor);
  ctx->texEnvColorPacked[0] = ctx->texEnvColorPacked[1] = 0;

  ctx->pixelFormat = SglPixelFormat{};
  ctx->surfaceFormat = kSglSurface565;
  ctx->bytesPerPixel = 0;
  ctx->triangleFillMode = 3;
  ctx->rasterFog = 0;
  ctx->texEnvMode[0] = ctx->texEnvMode[1] = 0;
  ctx->depthWrite = 1;
  ctx->depthFuncCode = 0;
  ctx->textureUnitCount = 1;
  ctx->rasterBlend = 0;
  ctx->rasterBlendSrc = GL_ONE;
  ctx->rasterBlendDst = GL_ZERO;
  ctx->colorMask = 15;
  for (auto& unit : ctx->wrapMode) {
    for (auto& w : unit) w = 1;  // repeat
  }
  // Combiner codes: MODULATE 1; sources TEXTURE 1, PREVIOUS 4, CONSTANT 2; operands SRC_COLOR 2,
  // SRC_ALPHA 0; scales 1.0.
  static constexpr uint32_t kCombinerDefaults[16] = {1, 1, 1, 2, 4, 2, 2, 0,
                                                     1, 0, 4, 0, 2, 0, 0x10000, 0x10000};
  for (auto& unit : ctx->combiner) std::memcpy(unit, kCombinerDefaults, sizeof(unit));
  ctx->useBackColor = 0;

  for (auto& t : ctx->textures) t = nullptr;
  ctx->activeTexture = 0;
  ctx->boundTexture[0] = ctx->boundTexture[1] = nullptr;
  ctx->boundTextureName[0] = ctx->boundTextureName[1] = 0;
  ctx->reciprocal[0] = 0;
  for (int i = 1; i < kSglReciprocalEntries; ++i) ctx->reciprocal[i] = 65536 / i;
  sgl_buildReciprocalTables();
  sgl_deriveRasterState(ctx);
  ctx->rasterStateValid = 0;

  SglTexture* fallback = sgl_allocTexture(ctx, 0);
  if (fallback == nullptr) return 0;
  ctx->boundTexture[0] = ctx->boundTexture[1] = fallback;
  return 1;
}

void sgl_freeContextResources(SglContext* ctx) {
  for (auto& t : ctx->textures) {
    if (t == nullptr) continue;
    sgl_freeTextureLevels(t);
    sgl_free(t);
    t = nullptr;
  }
  ctx->boundTexture[0] = ctx->boundTexture[1] = nullptr;
  sgl_free(ctx->surface.depthBuffer);
  ctx->surface.depthBuffer = nullptr;
  ctx->surface.depthCapacity = 0;
}

SglContextHandle* sgl_createContext() {
  auto* handle = static_cast<SglContextHandle*>(sgl_malloc(sizeof(SglContextHandle)));
  if (handle == nullptr) return nullptr;
  std::memcpy(handle->magic, kSglContextMagic, 4);
  handle->context = nullptr;
  auto* ctx = static_cast<SglContext*>(sgl_malloc(sizeof(SglContext)));
  if (ctx == nullptr) {
    sgl_free(handle);
    return nullptr;
  }
  sgl_initContextDefaults(ctx);
  bool arenas = false;
  bool ok = sgl_initRasterState(ctx) != 0;
  if (ok) ok = arenas = sgl_acquireVertexArenas() != 0;
  if (ok) ok = sgl_acquireSpanScratch() != 0;
  if (!ok) {
    if (arenas) sgl_releaseVertexArenas();
    sgl_freeContextResources(ctx);
    sgl_free(ctx);
    sgl_free(handle);
    return nullptr;
  }
  handle->context = ctx;
  return handle;
}

int sgl_destroyContext(SglContextHandle* handle) {
  if (!handleValid(handle)) return 0;
  SglGlobals& g = sgl_globals;
  if (g.currentHandle == handle) g.currentHandle = nullptr;
  if (g.current == handle->context) g.current = nullptr;
  if (handle->context != nullptr) {
    sgl_freeContextResources(handle->context);
    sgl_free(handle->context);
  }
  // A freed handle must not pass the magic test if it is handed in again before it is reused.
  std::memset(handle->magic, 0, 4);
  sgl_free(handle);
  sgl_releaseSpanScratch();
  sgl_releaseVertexArenas();
  return 1;
}

int sgl_makeCurrent(SglContextHandle* handle, int32_t width, int32_t height) {
  SglGlobals& g = sgl_globals;
  if (handle == nullptr) {
    g.currentHandle = nullptr;
    g.current = nullptr;
    return 0;
  }
  if (!handleValid(handle)) return 0;
  g.currentHandle = handle;
  g.current = handle->context;
  SglContext* ctx = g.current;
  if (ctx->viewport[2] == 0 && ctx->viewport[3] == 0) {
    sgl_setVec4(ctx->viewport, 0, 0, width, height);
    sgl_setVec4(ctx->scissorBox, 0, 0, height, width);
    sgl_setVec4(ctx->clipRect, 0, 0, height, width);
  }
  return 1;
}

int sgl_bindSurfaceToCurrent(void* pixels, int32_t width, int32_t height,
                             const SglPixelFormat* format) {
  if (sgl_currentContext() == nullptr) return 0;
  if (sgl_bindSurface(width, height, format) == 0) return 0;
  sgl_setColorBuffer(pixels);
  return 1;
}
