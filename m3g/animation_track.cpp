// A track's contribution to the blend of its property.
#include "m3g/animation_track.h"

#include <algorithm>

#include "m3g/animation_controller.h"
#include "m3g/glue.h"

namespace vorn::m3g {

TrackContribution AnimationTrack::getContribution(int32_t worldTime, float* accumulator) {
  // Validities are computed in 64 bits: the distance from a world time to an interval end can
  // exceed the int range.
  if (controller == nullptr || sequence == nullptr) return {0.0f, static_cast<float>(kValidForever)};
  const AnimationController& c = *controller;
  if (!c.isActive(worldTime)) {
    const int64_t untilStart = worldTime < c.activeStart ? int64_t{c.activeStart} - worldTime : kValidForever;
    return {0.0f, static_cast<float>(std::clamp<int64_t>(untilStart, 1, kValidForever))};
  }
  const int32_t n = componentCount();
  float* sample = globals().animSample;
  const int64_t sampled = sequence->sample(c.getPosition(worldTime), sample);
  const int64_t untilEnd = worldTime < c.activeEnd ? int64_t{c.activeEnd} - worldTime : kValidForever;
  const int64_t validity = std::min({sampled, untilEnd, int64_t{kValidForever}});
  for (int32_t i = n - 1; i >= 0; --i) accumulator[i] = sample[i] * c.weight + accumulator[i];
  return {c.weight, static_cast<float>(validity)};
}

}  // namespace vorn::m3g

namespace vorn::m3g {

namespace {
bool checkTrackArguments(const KeyframeSequence* sequence, int32_t property) {
  if (sequence == nullptr) {
    m3g_setPendingException(JavaException::NullPointer);
    return false;
  }
  if (property < kFirstAnimationProperty || property > kLastAnimationProperty) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return false;
  }
  return true;
}
}  // namespace

AnimationTrack* AnimationTrack::create(KeyframeSequence* sequence, int32_t property) {
  if (!checkTrackArguments(sequence, property)) return nullptr;
  return m3g_new<AnimationTrack>(sequence, property);
}

void AnimationTrack::initialize(KeyframeSequence* s, int32_t property) {
  if (!checkTrackArguments(s, property)) return;
  sequence = s;
  targetProperty = property;
}

AnimationTrack* AnimationTrack::duplicate(const AnimationTrack* source) {
  if (source == nullptr) return m3g_new<AnimationTrack>(nullptr, 0);
  AnimationTrack* copy = m3g_new<AnimationTrack>(*source);
  if (copy != nullptr && m3g_getPendingException() != nullptr) {
    m3g_delete(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace vorn::m3g

// ---- Natives of AnimationTrack ----------------------------------------------------------------------

namespace {
using vorn::m3g::AnimationController;
using vorn::m3g::AnimationTrack;
using vorn::m3g::KeyframeSequence;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<AnimationTrack>;
}  // namespace

extern "C" {

int32_t m3g_AnimationTrack_create() {
  return glue::staticNative<&AnimationTrack::create, glue::HandleWord<KeyframeSequence>, glue::Int>();
}
int32_t m3g_AnimationTrack_duplicate() {
  return glue::staticNative<&AnimationTrack::duplicate, glue::HandleWord<AnimationTrack>>();
}
void m3g_AnimationTrack_initialize() {
  glue::instanceNative<&AnimationTrack::initialize, Self, glue::HandleWord<KeyframeSequence>, glue::Int>();
}
void m3g_AnimationTrack_setController() {
  glue::instanceNative<&AnimationTrack::setController, Self, glue::HandleWord<AnimationController>>();
}
int32_t m3g_AnimationTrack_getTargetProperty() {
  return glue::instanceNative<&AnimationTrack::getTargetProperty, Self>();
}
void m3g_AnimationTrack_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<AnimationTrack>>(); }

}  // extern "C"
