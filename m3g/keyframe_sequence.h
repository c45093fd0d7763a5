// KeyframeSequence: the keyframes of one animation curve (a time and a vector of components per
// keyframe), its interpolation, repeat mode, valid range and duration, and the sampling that the
// animation tracks ask of it.
//
// A sequence is prepared lazily: every change of keyframes, valid range or duration sets
// needsPrepare, and the next sample validates the keyframe times and computes the spline tangents
// or the SQUAD intermediate quaternions once.
#pragma once

#include <cstdint>

#include "m3g/object3d.h"
#include "m3g/pinned_array.h"

namespace vorn::m3g {

class KeyframeSequence : public Object3D {
 public:
  // The Java constants.
  enum Interpolation : uint8_t { LINEAR = 176, SLERP = 177, SPLINE = 178, SQUAD = 179, STEP = 180 };
  enum RepeatMode : int32_t { CONSTANT = 192, LOOP = 193 };

  KeyframeSequence() = default;
  // Duplication: every field and a copy of the whole array block (needsPrepare copied too).
  KeyframeSequence(const KeyframeSequence& source);
  ~KeyframeSequence() override;

  // IllegalArgumentException (null) unless 1 <= keyframeCount <= 65535, 1 <= componentCount <= 255,
  // the interpolation is one of the five and SLERP and SQUAD have 4 components.
  static KeyframeSequence* create(int32_t keyframeCount, int32_t componentCount, int32_t interpolation);
  // A copy of source; with null an empty sequence for the loader, which initialize completes.
  static KeyframeSequence* duplicate(const KeyframeSequence* source);
  // The checks and the allocation of create, on an empty sequence.
  void initialize(int32_t keyframeCount, int32_t componentCount, int32_t interpolation);

  // IndexOutOfBoundsException for an index outside the keyframes; IllegalArgumentException for
  // fewer than componentCount values or a negative time. SLERP and SQUAD keyframes are normalised.
  void setKeyframe(int32_t index, int32_t time, const PinnedArray<float>* values);
  // The time; the values go to `values` when it is given.
  int32_t getKeyframe(int32_t index, PinnedArray<float>* values) const;
  // IndexOutOfBoundsException unless both lie in 0..keyframeCount-1; first > last wraps.
  void setValidRange(int32_t first, int32_t last);
  void setDuration(int32_t value);
  void setRepeatMode(int32_t mode);
  int32_t getComponentCount() const { return componentCount; }
  int32_t getInterpolationType() const { return interpolation; }
  int32_t getKeyframeCount() const { return keyframeCount; }
  int32_t getValidRangeFirst() const { return validFirst; }
  int32_t getValidRangeLast() const { return validLast; }

  // Writes componentCount values of the curve at a sequence time into out; returns how long the
  // value stays valid (ms, kValidForever for until further notice). IllegalStateException for a
  // duration of 0 or keyframe times out of order (or beyond the duration) within the valid range;
  // out is then left untouched.
  int32_t sample(float time, float* out);

  // One allocation holding keyValues, keyTimes, tangentsIn and tangentsOut, in that order.
  float* keyValues = nullptr;   // keyframeCount x componentCount
  int32_t* keyTimes = nullptr;  // per keyframe, ms
  float* tangentsIn = nullptr;  // SPLINE: incoming tangents; SQUAD: the quaternions A
  float* tangentsOut = nullptr; // SPLINE: outgoing tangents; SQUAD: the quaternions B
  int32_t duration = 0;  // 0: cannot be sampled
  uint16_t keyframeCount = 0;
  uint16_t validFirst = 0;
  uint16_t validLast = 0;
  uint8_t interpolation = 0;
  uint8_t componentCount = 0;
  uint8_t repeatLoop = 0;  // 1 for LOOP, 0 for CONSTANT
  uint8_t needsPrepare = 1;

 private:
  // Floats per keyframe in each tangent array: componentCount (SPLINE), 4 (SQUAD) or 0.
  int32_t tangentWidth() const;
  static int64_t blockSize(int32_t keyframeCount, int32_t componentCount, int32_t tangentWidth);
  bool allocate(int32_t keyframes, int32_t components, int32_t type);

  int32_t successor(int32_t i) const;
  int32_t predecessor(int32_t i) const;
  // The time from keyframe i to its successor; from validLast it wraps through the duration.
  int64_t interval(int32_t i) const;
  const float* value(int32_t i) const { return keyValues + static_cast<int64_t>(i) * componentCount; }

  // Validation and tangents; false (IllegalStateException pending) when the times are not ordered.
  bool prepare();
  void computeTangents();
  void copyValue(int32_t i, float* out) const;
};

}  // namespace vorn::m3g

