// CompositingMode: the blending code, alpha threshold, depth offset and write enables, and the
// natives of Java CompositingMode.
#include "m3g/appearance.h"
#include "m3g/glue.h"
#include "m3g/scene.h"
#include "m3g/values.h"

namespace vorn::m3g {

void CompositingMode::setBlending(int32_t mode) {
  const int32_t code = mode >= ALPHA && mode <= MODULATE_X2 ? mode - ALPHA + 1 : 0;
  compositingFlags = (compositingFlags & ~7) | code;
  // Blending decides the opaque/blended split of the render queues.
  m3g_markSceneChanged();
}

int32_t CompositingMode::getBlending() const {
  static constexpr int32_t kModes[] = {REPLACE, ALPHA, ALPHA_ADD, MODULATE};
  const int32_t code = blendingCode();
  return code < 4 ? kModes[code] : MODULATE_X2;
}

void CompositingMode::setAlphaThreshold(float threshold) {
  alphaThreshold = m3g_floatToInt(threshold * 65536.0f);
  compositingFlags = alphaThreshold != 0 ? compositingFlags | kAlphaTestBit : compositingFlags & ~kAlphaTestBit;
}

float CompositingMode::getAlphaThreshold() const { return static_cast<float>(alphaThreshold) * 1.52587890625e-05f; }

void CompositingMode::setDepthOffset(float factor, float units) {
  depthOffsetFactor = factor;
  depthOffsetUnits = units;
  const bool off = factor == 0.0f && units == 0.0f;
  compositingFlags = off ? compositingFlags & ~kDepthOffsetBit : compositingFlags | kDepthOffsetBit;
}

}  // namespace vorn::m3g

namespace {
using namespace vorn::m3g;
using Self = glue::Receiver<CompositingMode>;
using glue::Bool;
using glue::Float;
}  // namespace

extern "C" {

int32_t m3g_CompositingMode_create() { return glue::staticNative<&CompositingMode::create>(); }
int32_t m3g_CompositingMode_duplicate() {
  return glue::staticNative<&CompositingMode::duplicate, glue::Handle<CompositingMode>>();
}
void m3g_CompositingMode_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<CompositingMode>>(); }
void m3g_CompositingMode_setBlending() { glue::instanceNative<&CompositingMode::setBlending, Self, glue::Int>(); }
int32_t m3g_CompositingMode_getBlending() { return glue::instanceNative<&CompositingMode::getBlending, Self>(); }
void m3g_CompositingMode_setAlphaThreshold() {
  glue::instanceNative<&CompositingMode::setAlphaThreshold, Self, Float>();
}
float m3g_CompositingMode_getAlphaThreshold() {
  return glue::instanceNative<&CompositingMode::getAlphaThreshold, Self>();
}
void m3g_CompositingMode_setDepthOffset() { glue::instanceNative<&CompositingMode::setDepthOffset, Self, Float, Float>(); }
float m3g_CompositingMode_getDepthOffsetFactor() {
  return glue::instanceNative<&CompositingMode::getDepthOffsetFactor, Self>();
}
float m3g_CompositingMode_getDepthOffsetUnits() {
  return glue::instanceNative<&CompositingMode::getDepthOffsetUnits, Self>();
}
void m3g_CompositingMode_setAlphaWriteEnable() {
  glue::instanceNative<&CompositingMode::setAlphaWriteEnable, Self, Bool>();
}
int32_t m3g_CompositingMode_isAlphaWriteEnabled() {
  return glue::instanceNative<&CompositingMode::isAlphaWriteEnabled, Self>();
}
void m3g_CompositingMode_setColorWriteEnable() {
  glue::instanceNative<&CompositingMode::setColorWriteEnable, Self, Bool>();
}
int32_t m3g_CompositingMode_isColorWriteEnabled() {
  return glue::instanceNative<&CompositingMode::isColorWriteEnabled, Self>();
}
void m3g_CompositingMode_setDepthWriteEnable() {
  glue::instanceNative<&CompositingMode::setDepthWriteEnable, Self, Bool>();
}
int32_t m3g_CompositingMode_isDepthWriteEnabled() {
  return glue::instanceNative<&CompositingMode::isDepthWriteEnabled, Self>();
}
void m3g_CompositingMode_setDepthTestEnable() {
  glue::instanceNative<&CompositingMode::setDepthTestEnable, Self, Bool>();
}
int32_t m3g_CompositingMode_isDepthTestEnabled() {
  return glue::instanceNative<&CompositingMode::isDepthTestEnabled, Self>();
}

}  // extern "C"
