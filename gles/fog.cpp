// Fog: the entry points, the linear-fog coefficients and the fog amount of an eye-space depth.
//
// Linear fog is f = (end - |z|) / (end - start), evaluated per vertex as
// f = fogLinearOffset + ((fogLinearScale × |z|) >> 16 >> 8) with scale = -256 × 65536 / (end -
// start) and offset = 65536 × end / (end - start). The fog amount is 1.0 - clamp(f, 0, 1.0).
#include <cmath>
#include <cstdlib>

#include "gles/GLES/gl.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

namespace {

bool isFogMode(int64_t mode) { return mode == GL_EXP || mode == GL_EXP2 || mode == GL_LINEAR; }

}  // namespace

void sgl_updateFogCoefficients(SglContext* ctx) {
  if (ctx->fogStart == ctx->fogEnd) {
    ctx->fogLinearScale = 0;
    ctx->fogLinearOffset = 0;
  } else {
    const float start = static_cast<float>(ctx->fogStart) / 65536.0f;
    float end = static_cast<float>(ctx->fogEnd) / 65536.0f;
    float range = end - start;
    // Both coefficients must fit 32 bits: the scale needs |range| of at least 1/128, the offset
    // |range| of at least about |end| / 32768. A closer end is moved away from the start to that
    // distance: the fog still begins exactly at the start and becomes full 1/128 later (or a
    // little more far away), instead of wrapping.
    const float least = std::fmax(1.0f / 128.0f, std::fabs(start) / 32000.0f);
    if (std::fabs(range) < least) {
      range = range < 0.0f ? -least : least;
      end = start + range;
    }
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
      const double e = std::exp(-static_cast<double>(x));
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

extern "C" {

void glFogx(GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  const float copy = static_cast<float>(param) / 65536.0f;
  switch (pname) {
    case GL_FOG_DENSITY:
      if (param < 0) {
        sgl_setInvalidValue();
        return;
      }
      ctx->fogDensity = param;
      ctx->fogDensityFloat = copy;
      break;
    case GL_FOG_START:
      ctx->fogStart = param;
      ctx->fogStartFloat = copy;
      break;
    case GL_FOG_END:
      ctx->fogEnd = param;
      ctx->fogEndFloat = copy;
      break;
    case GL_FOG_MODE:
      if (!isFogMode(param)) {
        sgl_setInvalidEnum();
        return;
      }
      ctx->fogMode = static_cast<uint32_t>(param);
      break;
    default:
      sgl_setInvalidEnum();
      return;
  }
  sgl_updateFogCoefficients(ctx);
}

void glFogf(GLenum pname, GLfloat param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  switch (pname) {
    case GL_FOG_DENSITY:
      if (param < 0.0f) {
        sgl_setInvalidValue();
        return;
      }
      ctx->fogDensity = sgl_floatToFixed(param);
      ctx->fogDensityFloat = param;
      break;
    case GL_FOG_START:
      ctx->fogStart = sgl_floatToFixed(param);
      ctx->fogStartFloat = param;
      break;
    case GL_FOG_END:
      ctx->fogEnd = sgl_floatToFixed(param);
      ctx->fogEndFloat = param;
      break;
    case GL_FOG_MODE: {
      const int32_t mode = sgl_floatToIntSaturate(param);  // toward zero
      if (!isFogMode(mode)) {
        sgl_setInvalidEnum();
        return;
      }
      ctx->fogMode = static_cast<uint32_t>(mode);
      break;
    }
    default:
      sgl_setInvalidEnum();
      return;
  }
  sgl_updateFogCoefficients(ctx);
}

void glFogxv(GLenum pname, const GLfixed* params) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || params == nullptr) return;
  if (pname == GL_FOG_COLOR) {
    sgl_setVec4(ctx->fogColor, params[0], params[1], params[2], params[3]);  // not clamped
    sgl_updateFogCoefficients(ctx);
  } else {
    glFogx(pname, params[0]);  // updates the coefficients when it changes something
  }
}

}  // extern "C"
