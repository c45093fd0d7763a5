// KeyframeSequence: the keyframes of one animation curve, as the animation tracks sample it.
//
// This header holds the record and what a track asks of it; the sequence's own operations
// (creation, keyframes, valid range, preparation and interpolation) belong to its class.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"

namespace vorn::m3g {

class KeyframeSequence : public Object3D {
 public:
  // Writes componentCount values of the curve at a sequence time into out; returns how long the
  // value stays valid (ms, kValidForever for until further notice).
  int32_t sample(float time, float* out);

  // One allocation holding keyValues, keyTimes, tangentsIn and tangentsOut, in that order.
  float* keyValues = nullptr;   // keyframeCount x componentCount
  int32_t* keyTimes = nullptr;  // per keyframe, ms
  float* tangentsIn = nullptr;
  float* tangentsOut = nullptr;
  int32_t duration = 0;  // 0: cannot be sampled
  uint16_t keyframeCount = 0;
  uint16_t validFirst = 0;
  uint16_t validLast = 0;
  uint8_t interpolation = 0;  // LINEAR 176, SLERP 177, SPLINE 178, SQUAD 179, STEP 180
  uint8_t componentCount = 0;
  uint8_t repeatLoop = 0;     // 1 for LOOP, 0 for CONSTANT
  uint8_t needsPrepare = 1;
};

}  // namespace vorn::m3g
