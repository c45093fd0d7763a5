// Light and material records of a context: defaults, the enabled-light count and the choice of
// the lighting evaluator.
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
