// Sampling of a keyframe sequence, as far as the object model needs it before the keyframe
// sequences are built: such a sequence has no duration set and cannot be sampled.
//
// This file holds only KeyframeSequence::sample, so a test program may link its own sampling in
// its place (the library member is then never pulled in).
#include "m3g/keyframe_sequence.h"

namespace vorn::m3g {

int32_t KeyframeSequence::sample(float, float*) {
  m3g_setPendingException(JavaException::IllegalState);
  return kValidForever;
}

}  // namespace vorn::m3g
