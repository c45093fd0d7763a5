// AnimationTrack: binds a keyframe sequence to one animatable property of an object, timed and
// weighted by a controller.
//
// This header holds the record and what the object model asks of a track: its target property,
// its component count and its contribution to a blend. The track's natives belong to its class.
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

  int32_t getTargetProperty() const { return targetProperty; }
  // The sequence's component count (0 without a sequence).
  int32_t componentCount() const { return sequence == nullptr ? 0 : sequence->componentCount; }
  // Adds the sample at worldTime times the controller's weight into accumulator (componentCount
  // floats) and reports the weight and the validity. Without a controller, or outside its active
  // interval, the track adds nothing and weighs 0.
  TrackContribution getContribution(int32_t worldTime, float* accumulator);
  // A copy sharing the sequence and controller; null (with the exception pending) when it cannot
  // be made.
  static AnimationTrack* duplicate(const AnimationTrack* source);

  KeyframeSequence* sequence;                // not owned
  AnimationController* controller = nullptr;  // not owned
  int32_t targetProperty;
};

}  // namespace vorn::m3g
