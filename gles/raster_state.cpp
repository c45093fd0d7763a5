// The derived raster words and the per-context routines that keep them: capability side effects,
// wrap modes, the packed fog colour.

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

void sgl_deriveRasterState(SglContext* ctx) {
  ctx->plainWrite = (ctx->rasterFog == 0 && ctx->rasterBlend == 0 && ctx->colorLogicOpEnabled == 0)
                        ? 1 : 0;
  ctx->fragmentWriter = sgl_selectFastBlend(ctx);
  ctx->depthKernelWrite = sgl_selectDepthKernel(ctx->depthWrite, ctx->depthFuncCode, ctx);
  ctx->depthKernelNoWrite = sgl_selectDepthKernel(0, ctx->depthFuncCode, ctx);
  constexpr int32_t kNever = -1;
  constexpr int32_t kAlways = 6;
  bool depthRuns = ctx->depthFuncCode != kNever && !(ctx->depthFuncCode == kAlways && ctx->depthWrite == 0);
  ctx->depthRunFlags = (depthRuns ? 4u : 0u) + (ctx->rasterFog == 1 ? 8u : 0u);
}

void sgl_validateState() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || ctx->rasterStateValid) return;
  sgl_deriveRasterState(ctx);
  ctx->rasterStateValid = 1;
}

void sgl_onCapabilityChange(uint32_t cap, uint32_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  switch (cap) {
    case GL_FOG:
      ctx->rasterFog = flag;
      break;
    case GL_BLEND:
      ctx->rasterBlend = flag;
      break;
    case GL_TEXTURE_2D: {
      ctx->texture2DEnabled[ctx->activeTexture & 1] = static_cast<uint8_t>(flag != 0);
      uint32_t units = 1;
      for (uint32_t u = 0; u < 2; ++u) {
        if (ctx->texture2DEnabled[u]) units = u + 1;
      }
      ctx->textureUnitCount = units;
      break;
    }
    case GL_MULTISAMPLE:
    case GL_SAMPLE_ALPHA_TO_COVERAGE:
    case GL_SAMPLE_ALPHA_TO_ONE:
    case GL_SAMPLE_COVERAGE:
      return;  // no effect on rasterisation, not even a re-derivation
    default:
      break;
  }
  ctx->rasterStateValid = 0;
}

void sgl_setWrapMode(uint32_t unit, uint32_t coordinate, uint32_t mode) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (unit >= 2 || coordinate >= 4) {
    sgl_setInvalidValue();
    return;
  }
  ctx->wrapMode[unit][coordinate] = mode;
  ctx->rasterStateValid = 0;
}

uint32_t sgl_packFogColor(const int32_t* rgba) {
  // The colour is stored unclamped: a negative component is 0, not its low bits.
  auto channel = [](int32_t c) -> uint32_t {
    return c >= 0xFF01 ? 255u : c < 0 ? 0u : static_cast<uint32_t>(c >> 8) & 255u;
  };
  return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

void sgl_setUseBackColor(uint8_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr) ctx->useBackColor = flag;
}
