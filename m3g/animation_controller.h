// AnimationController: maps world time to sequence time and weights the tracks it drives.
//
// This header holds the record and what a track asks of it; the controller's natives belong to
// its class.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"

namespace vorn::m3g {

class AnimationController : public Object3D {
 public:
  // start = end means always active.
  bool isActive(int32_t worldTime) const {
    return activeStart == activeEnd || (activeStart <= worldTime && worldTime < activeEnd);
  }
  float getPosition(int32_t worldTime) const {
    return (static_cast<float>(worldTime) - static_cast<float>(refWorldTime)) * speed + refSequenceTime;
  }

  int32_t activeStart = 0;
  int32_t activeEnd = 0;
  float weight = 1.0f;
  float speed = 1.0f;
  int32_t refWorldTime = 0;
  float refSequenceTime = 0.0f;
};

}  // namespace vorn::m3g
