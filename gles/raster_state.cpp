// The derived raster words and the per-context routines that keep them: capability side effects,
// wrap modes, fog colour and coefficients.
#include <cmath>
#include <cstdlib>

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
  auto channel = [](int32_t c) -> uint32_t {
    return c >= 0xFF01 ? 255u : static_cast<uint32_t>(c >> 8) & 255u;
  };
  return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

void sgl_setUseBackColor(uint8_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx != nullptr) ctx->useBackColor = flag;
}

void sgl_updateFogCoefficients(SglContext* ctx) {
  if (ctx->fogStart == ctx->fogEnd) {
    ctx->fogLinearScale = 0;
    ctx->fogLinearOffset = 0;
  } else {
    const float start = static_cast<float>(ctx->fogStart) / 65536.0f;
    const float end = static_cast<float>(ctx->fogEnd) / 65536.0f;
    const float range = end - start;
    // Close start and end give coefficients beyond 32 bits: they saturate.
    ctx->fogLinearScale = sgl_floatToIntSaturate(-256.0f / range * 65536.0f + 0.5f);
    ctx->fogLinearOffset = sgl_floatToIntSaturate(end / range * 65536.0f + 0.5f);
  }
  ctx->fogColorPacked = sgl_packFogColor(ctx->fogColor);
  ctx->rasterStateValid = 0;
}

int32_t sgl_fogFactor(int32_t z) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return 0;
  const int64_t d = std::llabs(static_cast<int64_t>(z));
  int64_t f;
  switch (ctx->fogMode) {
    case GL_EXP:
    case GL_EXP2: {
      float x = (static_cast<float>(ctx->fogDensity) / 65536.0f) * (static_cast<float>(d) / 65536.0f);
      if (ctx->fogMode == GL_EXP2) x = x * x;
      double e = std::exp(-static_cast<double>(x));
      f = sgl_floatToIntSaturate(e * 65536.0 + 0.5);
      break;
    }
    case GL_LINEAR:
      f = ctx->fogLinearOffset + (((static_cast<int64_t>(ctx->fogLinearScale) * d) >> 16) >> 8);
      break;
    default:
      return kSglOne;
  }
  if (f < 0) f = 0;
  if (f > kSglOne) f = kSglOne;
  return static_cast<int32_t>(kSglOne - f);
}
