// A stand-in for the keyframe sequence's sampling in the object-model tests: the curve is constant,
// its value the first keyframe's values and its validity the sequence's duration. The real sampling
// is tested with the keyframe sequences themselves.
#include "m3g/keyframe_sequence.h"

#include <algorithm>

namespace vorn::m3g {

int32_t KeyframeSequence::sample(float, float* out) {
  std::copy_n(keyValues, componentCount, out);
  return duration;
}

}  // namespace vorn::m3g
