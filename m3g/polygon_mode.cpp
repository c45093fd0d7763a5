// PolygonMode: the natives of Java PolygonMode (the flag bits live in the record, appearance.h).
#include "m3g/appearance.h"
#include "m3g/glue.h"

namespace vorn::m3g {

PolygonMode* PolygonMode::create(const PolygonMode* source) {
  return source != nullptr ? m3g_new<PolygonMode>(*source) : m3g_new<PolygonMode>();
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<PolygonMode>;
using glue::Bool;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_PolygonMode_create() { return glue::staticNative<&PolygonMode::create, glue::HandleWord<PolygonMode>>(); }
void m3g_PolygonMode_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<PolygonMode>>(); }
void m3g_PolygonMode_setCulling() { glue::instanceNative<&PolygonMode::setCulling, Self, Int>(); }
int32_t m3g_PolygonMode_getCulling() { return glue::instanceNative<&PolygonMode::getCulling, Self>(); }
void m3g_PolygonMode_setShading() { glue::instanceNative<&PolygonMode::setShading, Self, Int>(); }
int32_t m3g_PolygonMode_getShading() { return glue::instanceNative<&PolygonMode::getShading, Self>(); }
void m3g_PolygonMode_setWinding() { glue::instanceNative<&PolygonMode::setWinding, Self, Int>(); }
int32_t m3g_PolygonMode_getWinding() { return glue::instanceNative<&PolygonMode::getWinding, Self>(); }
void m3g_PolygonMode_setTwoSidedLightingEnable() {
  glue::instanceNative<&PolygonMode::setTwoSidedLightingEnable, Self, Bool>();
}
int32_t m3g_PolygonMode_isTwoSidedLightingEnabled() {
  return glue::instanceNative<&PolygonMode::isTwoSidedLightingEnabled, Self>();
}
void m3g_PolygonMode_setLocalCameraLightingEnable() {
  glue::instanceNative<&PolygonMode::setLocalCameraLightingEnable, Self, Bool>();
}
int32_t m3g_PolygonMode_isLocalCameraLightingEnabled() {
  return glue::instanceNative<&PolygonMode::isLocalCameraLightingEnabled, Self>();
}
void m3g_PolygonMode_setPerspectiveCorrectionEnable() {
  glue::instanceNative<&PolygonMode::setPerspectiveCorrectionEnable, Self, Bool>();
}
int32_t m3g_PolygonMode_isPerspectiveCorrectionEnabled() {
  return glue::instanceNative<&PolygonMode::isPerspectiveCorrectionEnabled, Self>();
}

}  // extern "C"
