// A track's contribution to the blend of its property.
#include "m3g/animation_track.h"

#include <algorithm>

#include "m3g/animation_controller.h"
#include "m3g/glue.h"

namespace vorn::m3g {

TrackContribution AnimationTrack::getContribution(int32_t worldTime, float* accumulator) {
  // Validities are computed in 64 bits: the distance from a world time to an interval end can
  // exceed the int range.
  if (controller == nullptr) return {0.0f, static_cast<float>(kValidForever)};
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

AnimationTrack* AnimationTrack::duplicate(const AnimationTrack* source) {
  if (source == nullptr) return nullptr;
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
using vorn::m3g::AnimationTrack;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
}  // namespace

extern "C" {

int32_t m3g_AnimationTrack_duplicate() {
  return glue::staticNative<&AnimationTrack::duplicate, glue::Handle<AnimationTrack>>();
}
void m3g_AnimationTrack_finalize() { glue::instanceNative<&Object3D::destroy, glue::Finalizing<AnimationTrack>>(); }

}  // extern "C"
