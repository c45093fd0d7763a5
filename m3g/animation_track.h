// AnimationTrack: binds a keyframe sequence to one animatable property of an object, timed and
// weighted by a controller. The track refers to its sequence and controller by plain pointers; its
// Java peer keeps their peers alive.
#pragma once

#include <cstdint>

#include "m3g/keyframe_sequence.h"
#include "m3g/object3d.h"

namespace vorn::m3g {

class AnimationController;

struct TrackContribution {
  float weight;
  float validity;  // ms
};

class AnimationTrack : public Object3D {
 public:
  AnimationTrack(KeyframeSequence* sequence, int32_t property) : sequence(sequence), targetProperty(property) {}

  // A track without a controller; NullPointerException for a null sequence, IllegalArgumentException
  // for a property outside ALPHA..VISIBILITY.
  static AnimationTrack* create(KeyframeSequence* sequence, int32_t property);
  // Completes a track made empty (the loader's): the same checks.
  void initialize(KeyframeSequence* sequence, int32_t property);
  void setController(AnimationController* value) { controller = value; }

  int32_t getTargetProperty() const { return targetProperty; }
  // The sequence's component count (0 without a sequence).
  int32_t componentCount() const { return sequence == nullptr ? 0 : sequence->componentCount; }
  // Adds the sample at worldTime times the controller's weight into accumulator (componentCount
  // floats) and reports the weight and the validity. Without a controller (or a sequence), or
  // outside the controller's active interval, the track adds nothing and weighs 0.
  TrackContribution getContribution(int32_t worldTime, float* accumulator);
  // A copy sharing the sequence and controller, or with null an empty track for the loader; null
  // (with the exception pending) when it cannot be made.
  static AnimationTrack* duplicate(const AnimationTrack* source);

  KeyframeSequence* sequence;                // not owned; null only in an empty track
  AnimationController* controller = nullptr;  // not owned
  int32_t targetProperty;
};

}  // namespace vorn::m3g
