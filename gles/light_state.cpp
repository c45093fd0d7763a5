// Light and material records of a context: defaults, the enabled-light count, the choice of the
// lighting evaluator, and the light, light-model and material entry points. Positions and
// directions are captured in eye space when they are given: later modelview changes do not move
// them.
#include <cmath>
#include <initializer_list>

#include "gles/GLES/glext.h"
#include "gles/sgl_context.h"
#include "gles/sgl_fixed.h"

void sgl_initLights(SglContext* ctx) {
  for (int i = 0; i < 8; ++i) {
    SglLight& l = ctx->lights[i];
    l = SglLight{};
    const int32_t on = i == 0 ? kSglOne : 0;  // light 0 is white, the others black
    sgl_setVec4(l.ambient, 0, 0, 0, kSglOne);
    sgl_setVec4(l.diffuse, on, on, on, on);
    sgl_setVec4(l.specular, on, on, on, on);
    sgl_setVec4(l.eyePosition, 0, 0, kSglOne, 0);
    sgl_setVec3(l.eyeDirection, 0, 0, kSglOne);
    sgl_setVec3(l.spotDirection, 0, 0, -kSglOne);
    l.spotExponent = 0;
    l.spotCutoff = 180 * kSglOne;
    l.spotCosine = kSglOne;
    l.constantAttenuation = kSglOne;
  }
  constexpr int32_t k02 = 13107, k08 = 52429;  // 0.2 and 0.8
  for (SglMaterial* m : {&ctx->frontMaterial, &ctx->backMaterial}) {
    sgl_setVec4(m->ambient, k02, k02, k02, kSglOne);
    sgl_setVec4(m->diffuse, k08, k08, k08, kSglOne);
    sgl_setVec4(m->specular, 0, 0, 0, kSglOne);
    sgl_setVec4(m->emission, 0, 0, 0, kSglOne);
    m->shininess = 0;
  }
  ctx->enabledLightCount = 0;
  ctx->enabledLightCountValid = 0;
  sgl_selectLightingEvaluator(ctx);
}

void sgl_selectLightingEvaluator(SglContext* ctx) {
  if (ctx->twoSidedLighting) {
    ctx->lightEvaluator = sgl_lightVertexTwoSided;
  } else if (ctx->lightingSpeedHint == GL_FASTEST) {
    ctx->lightEvaluator = sgl_lightVertexFast;
  } else {
    ctx->lightEvaluator = sgl_lightVertex;
  }
}

void sgl_countEnabledLights() {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || ctx->enabledLightCountValid) return;
  uint32_t count = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (ctx->lights[i].enabled) count = i + 1;
  }
  ctx->enabledLightCount = count;
  ctx->enabledLightCountValid = 1;
}

namespace {

// The light record of a GL_LIGHTi enum, or null (GL_INVALID_ENUM recorded) for any other value.
SglLight* lightOf(SglContext* ctx, GLenum light) {
  if (light < GL_LIGHT0 || light > GL_LIGHT7) {
    sgl_setInvalidEnum();
    return nullptr;
  }
  return &ctx->lights[light - GL_LIGHT0];
}

const int32_t* topModelview(const SglContext* ctx) {
  const SglMatrixStack& s = ctx->stacks[kSglModeModelview];
  return s.matrices + 16 * s.depth;
}

// The materials a face names: front, back or both; false (GL_INVALID_ENUM) for anything else.
bool materialsOf(SglContext* ctx, GLenum face, SglMaterial** first, SglMaterial** second) {
  *second = nullptr;
  switch (face) {
    case GL_FRONT:
      *first = &ctx->frontMaterial;
      return true;
    case GL_BACK:
      *first = &ctx->backMaterial;
      return true;
    case GL_FRONT_AND_BACK:
      *first = &ctx->frontMaterial;
      *second = &ctx->backMaterial;
      return true;
    default:
      sgl_setInvalidEnum();
      return false;
  }
}

void copy4(int32_t* dst, const GLfixed* src) {
  for (int i = 0; i < 4; ++i) dst[i] = src[i];
}

}  // namespace

void sgl_transformLightPosition(SglContext* ctx, int light, const int32_t* p) {
  SglLight& l = ctx->lights[light];
  const int32_t* m = topModelview(ctx);
  l.eyePosition[3] = p[3];
  if (p[3] != 0) {
    // The given w only marks the light as positional: the position is (x, y, z, 1), and the
    // fourth row gives the eye-space w.
    for (int r = 0; r < 4; ++r) {
      int32_t s = m[12 + r];
      for (int c = 0; c < 3; ++c) s = sgl_wrapAdd(s, sgl_fixedMul(m[4 * c + r], p[c]));
      l.eyePosition[r] = s;
    }
  } else {
    sgl_transformVec3(l.eyeDirection, m, p);
    sgl_normalize3(l.eyeDirection);
  }
}

void sgl_setLightAmbientOnly(uint32_t light, uint8_t flag) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || light < GL_LIGHT0 || light > GL_LIGHT7) return;
  ctx->lights[light - GL_LIGHT0].ambientOnly = flag;
}

extern "C" {

void glLightx(GLenum light, GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  SglLight* l = lightOf(ctx, light);
  if (l == nullptr) return;
  switch (pname) {
    case GL_SPOT_EXPONENT:
      if (param < 0 || param > 128 * kSglOne) break;
      l->spotExponent = param;
      return;
    case GL_SPOT_CUTOFF: {
      if ((param < 0 || param > 90 * kSglOne) && param != 180 * kSglOne) break;
      l->spotCutoff = param;
      const float degrees = static_cast<float>(param) / 65536.0f;
      const double c = std::cos(static_cast<double>(degrees) * 3.14159265358979323846 / 180.0);
      l->spotCosine = static_cast<int32_t>(std::floor(c * 65536.0 + 0.5)) - 3;
      return;
    }
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: {
      if (param < 0) break;
      int32_t& field = pname == GL_CONSTANT_ATTENUATION ? l->constantAttenuation
                       : pname == GL_LINEAR_ATTENUATION ? l->linearAttenuation
                                                        : l->quadraticAttenuation;
      field = param;
      return;
    }
    default:
      sgl_setInvalidEnum();
      return;
  }
  sgl_setInvalidValue();
}

void glLightxv(GLenum light, GLenum pname, const GLfixed* params) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || params == nullptr) return;
  SglLight* l = lightOf(ctx, light);
  if (l == nullptr) return;
  switch (pname) {
    case GL_AMBIENT:
      copy4(l->ambient, params);
      return;
    case GL_DIFFUSE:
      copy4(l->diffuse, params);
      return;
    case GL_SPECULAR:
      copy4(l->specular, params);
      return;
    case GL_POSITION:
      sgl_transformLightPosition(ctx, static_cast<int>(light - GL_LIGHT0), params);
      return;
    case GL_SPOT_DIRECTION:
      sgl_transformVec3(l->spotDirection, topModelview(ctx), params);
      // The cone test compares the cosine of the angle with the axis, which needs a unit axis:
      // a direction given longer or shorter, or scaled by the modelview, must not move the cone.
      sgl_normalize3(l->spotDirection);
      return;
    default:
      glLightx(light, pname, params[0]);
      return;
  }
}

void glLightModelx(GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  if (pname != GL_LIGHT_MODEL_TWO_SIDE) {
    sgl_setInvalidEnum();
    return;
  }
  ctx->twoSidedLighting = param != 0;
  sgl_selectLightingEvaluator(ctx);
}

void glLightModelxv(GLenum pname, const GLfixed* params) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || params == nullptr) return;
  if (pname == GL_LIGHT_MODEL_AMBIENT) {
    copy4(ctx->lightModelAmbient, params);
  } else {
    glLightModelx(pname, params[0]);
  }
}

void glMaterialx(GLenum face, GLenum pname, GLfixed param) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr) return;
  SglMaterial *first, *second;
  if (pname != GL_SHININESS) {
    sgl_setInvalidEnum();
    return;
  }
  if (!materialsOf(ctx, face, &first, &second)) return;
  first->shininess = param;
  if (second != nullptr) second->shininess = param;
}

void glMaterialxv(GLenum face, GLenum pname, const GLfixed* params) {
  SglContext* ctx = sgl_currentContext();
  if (ctx == nullptr || params == nullptr) return;
  SglMaterial *first, *second;
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
      break;
    default:
      glMaterialx(face, pname, params[0]);
      return;
  }
  if (!materialsOf(ctx, face, &first, &second)) return;
  for (SglMaterial* m : {first, second}) {
    if (m == nullptr) continue;
    if (pname == GL_AMBIENT || pname == GL_AMBIENT_AND_DIFFUSE) copy4(m->ambient, params);
    if (pname == GL_DIFFUSE || pname == GL_AMBIENT_AND_DIFFUSE) copy4(m->diffuse, params);
    if (pname == GL_SPECULAR) copy4(m->specular, params);
    if (pname == GL_EMISSION) copy4(m->emission, params);
  }
}

}  // extern "C"
