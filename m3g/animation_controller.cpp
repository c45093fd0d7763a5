// AnimationController: its settings and the natives of Java AnimationController.
#include "m3g/animation_controller.h"

#include "m3g/glue.h"

namespace vorn::m3g {

void AnimationController::setActiveInterval(int32_t start, int32_t end) {
  if (start > end) return m3g_setPendingException(JavaException::IllegalArgument);
  activeStart = start;
  activeEnd = end;
}

void AnimationController::setWeight(float value) {
  if (value < 0.0f) return m3g_setPendingException(JavaException::IllegalArgument);
  weight = value;
}

void AnimationController::setSpeed(float value, int32_t worldTime) {
  refSequenceTime = getPosition(worldTime);
  refWorldTime = worldTime;
  speed = value;
}

}  // namespace vorn::m3g

// ---- Natives of AnimationController -----------------------------------------------------------------

namespace {
using vorn::m3g::AnimationController;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<AnimationController>;
using glue::Float;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_AnimationController_create() { return glue::staticNative<&AnimationController::create>(); }
int32_t m3g_AnimationController_duplicate() {
  return glue::staticNative<&AnimationController::duplicate, glue::Handle<AnimationController>>();
}
void m3g_AnimationController_finalize() {
  glue::instanceNative<&Object3D::destroy, glue::Finalizing<AnimationController>>();
}
void m3g_AnimationController_setActiveInterval() {
  glue::instanceNative<&AnimationController::setActiveInterval, Self, Int, Int>();
}
int32_t m3g_AnimationController_getActiveIntervalStart() {
  return glue::instanceNative<&AnimationController::getActiveIntervalStart, Self>();
}
int32_t m3g_AnimationController_getActiveIntervalEnd() {
  return glue::instanceNative<&AnimationController::getActiveIntervalEnd, Self>();
}
void m3g_AnimationController_setPosition() {
  glue::instanceNative<&AnimationController::setPosition, Self, Float, Int>();
}
float m3g_AnimationController_getPosition() {
  return glue::instanceNative<&AnimationController::getPosition, Self, Int>();
}
int32_t m3g_AnimationController_getRefWorldTime() {
  return glue::instanceNative<&AnimationController::getRefWorldTime, Self>();
}
void m3g_AnimationController_setSpeed() { glue::instanceNative<&AnimationController::setSpeed, Self, Float, Int>(); }
float m3g_AnimationController_getSpeed() { return glue::instanceNative<&AnimationController::getSpeed, Self>(); }
void m3g_AnimationController_setWeight() { glue::instanceNative<&AnimationController::setWeight, Self, Float>(); }
float m3g_AnimationController_getWeight() { return glue::instanceNative<&AnimationController::getWeight, Self>(); }

}  // extern "C"
