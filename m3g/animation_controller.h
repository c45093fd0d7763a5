// AnimationController: maps world time to sequence time (a reference point and a speed), weights
// the tracks it drives and limits them to an active interval of world time.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"

namespace vorn::m3g {

class AnimationController : public Object3D {
 public:
  static AnimationController* create() { return m3g_new<AnimationController>(); }
  static AnimationController* duplicate(const AnimationController* source) {
    return m3g_new<AnimationController>(*source);
  }

  // start = end means always active.
  bool isActive(int32_t worldTime) const {
    return activeStart == activeEnd || (activeStart <= worldTime && worldTime < activeEnd);
  }
  // IllegalArgumentException (no change) when start > end.
  void setActiveInterval(int32_t start, int32_t end);
  int32_t getActiveIntervalStart() const { return activeStart; }
  int32_t getActiveIntervalEnd() const { return activeEnd; }
  // IllegalArgumentException (no change) for a negative weight.
  void setWeight(float value);
  float getWeight() const { return weight; }
  float getSpeed() const { return speed; }
  int32_t getRefWorldTime() const { return refWorldTime; }
  void setPosition(float sequenceTime, int32_t worldTime) {
    refSequenceTime = sequenceTime;
    refWorldTime = worldTime;
  }
  // The sequence time at a world time.
  float getPosition(int32_t worldTime) const {
    return (static_cast<float>(worldTime) - static_cast<float>(refWorldTime)) * speed + refSequenceTime;
  }
  // A new speed from worldTime on; the position stays continuous there.
  void setSpeed(float value, int32_t worldTime);

  int32_t activeStart = 0;  // world time, ms
  int32_t activeEnd = 0;
  float weight = 1.0f;
  float speed = 1.0f;
  int32_t refWorldTime = 0;
  float refSequenceTime = 0.0f;
};

}  // namespace vorn::m3g
