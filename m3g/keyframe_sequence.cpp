// KeyframeSequence: keyframes, valid range and duration, the lazy preparation (validation, spline
// tangents, SQUAD intermediates), the sampling, and the natives of Java KeyframeSequence.
//
// Times are ints from outside; every difference and sum of times is formed in 64 bits (a duration
// near the int range minus a negative time does not fit an int).
#include "m3g/keyframe_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/java_arith.h"
#include "m3g/glue.h"
#include "m3g/quaternion.h"
#include "m3g/values.h"

namespace vorn::m3g {

namespace {

constexpr int32_t kMaxKeyframes = 0xFFFF;  // the count is kept in 16 bits
constexpr int32_t kMaxComponents = 0xFF;   // and the component count in 8

bool validShape(int32_t keyframes, int32_t components, int32_t type) {
  if (keyframes < 1 || keyframes > kMaxKeyframes || components < 1 || components > kMaxComponents) return false;
  if (type < KeyframeSequence::LINEAR || type > KeyframeSequence::STEP) return false;
  const bool quaternions = type == KeyframeSequence::SLERP || type == KeyframeSequence::SQUAD;
  return !quaternions || components == 4;
}

// A time difference as a validity: truncated, saturating at the ends of the int range.
int32_t validityOf(double ms) { return m3g_doubleToInt(ms); }

}  // namespace

KeyframeSequence::KeyframeSequence(const KeyframeSequence& source)
    : Object3D(source),
      duration(source.duration),
      validFirst(source.validFirst),
      validLast(source.validLast),
      repeatLoop(source.repeatLoop),
      needsPrepare(source.needsPrepare) {
  if (source.keyValues == nullptr || m3g_getPendingException() != nullptr) return;
  if (!allocate(source.keyframeCount, source.componentCount, source.interpolation)) return;
  std::memcpy(keyValues, source.keyValues, static_cast<size_t>(blockSize(keyframeCount, componentCount, tangentWidth())));
}

KeyframeSequence::~KeyframeSequence() { m3g_free(keyValues); }

int32_t KeyframeSequence::tangentWidth() const {
  if (interpolation == SPLINE) return componentCount;
  return interpolation == SQUAD ? 4 : 0;
}

int64_t KeyframeSequence::blockSize(int32_t keyframes, int32_t components, int32_t width) {
  return int64_t{keyframes} * (int64_t{components} + 2 * int64_t{width}) * int64_t{sizeof(float)} +
         int64_t{keyframes} * int64_t{sizeof(int32_t)};
}

// The one block of the four arrays, zero-filled, with the shape fields; false with OutOfMemoryError
// pending (the sequence unchanged) when it cannot be had.
bool KeyframeSequence::allocate(int32_t keyframes, int32_t components, int32_t type) {
  const int32_t width = type == SPLINE ? components : (type == SQUAD ? 4 : 0);
  const int64_t size = blockSize(keyframes, components, width);
  void* block = m3g_alloc(static_cast<size_t>(size));
  if (block == nullptr) return false;
  std::memset(block, 0, static_cast<size_t>(size));
  m3g_free(keyValues);
  keyValues = static_cast<float*>(block);
  keyTimes = reinterpret_cast<int32_t*>(keyValues + int64_t{keyframes} * components);
  float* tangents = reinterpret_cast<float*>(keyTimes + keyframes);
  tangentsIn = width == 0 ? nullptr : tangents;
  tangentsOut = width == 0 ? nullptr : tangents + int64_t{keyframes} * width;
  keyframeCount = static_cast<uint16_t>(keyframes);
  componentCount = static_cast<uint8_t>(components);
  interpolation = static_cast<uint8_t>(type);
  return true;
}

KeyframeSequence* KeyframeSequence::create(int32_t keyframes, int32_t components, int32_t type) {
  if (!validShape(keyframes, components, type)) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return nullptr;
  }
  KeyframeSequence* s = m3g_new<KeyframeSequence>();
  if (s == nullptr) return nullptr;
  s->initialize(keyframes, components, type);
  if (m3g_getPendingException() != nullptr) {
    m3g_delete(s);
    return nullptr;
  }
  return s;
}

KeyframeSequence* KeyframeSequence::duplicate(const KeyframeSequence* source) {
  KeyframeSequence* s = source == nullptr ? m3g_new<KeyframeSequence>() : m3g_new<KeyframeSequence>(*source);
  if (s != nullptr && m3g_getPendingException() != nullptr) {
    m3g_delete(s);
    return nullptr;
  }
  return s;
}

void KeyframeSequence::initialize(int32_t keyframes, int32_t components, int32_t type) {
  if (!validShape(keyframes, components, type)) return m3g_setPendingException(JavaException::IllegalArgument);
  if (!allocate(keyframes, components, type)) return;
  duration = 0;
  repeatLoop = 0;
  validFirst = 0;
  validLast = static_cast<uint16_t>(keyframes - 1);
  needsPrepare = 1;
}

void KeyframeSequence::setKeyframe(int32_t index, int32_t time, const PinnedArray<float>* values) {
  if (index < 0 || index >= keyframeCount) return m3g_setPendingException(JavaException::IndexOutOfBounds);
  if (!requireElements(values, componentCount) || time < 0) {
    return m3g_setPendingException(JavaException::IllegalArgument);
  }
  float* v = keyValues + int64_t{index} * componentCount;
  std::copy_n(values->data(), componentCount, v);
  if (interpolation == SLERP || interpolation == SQUAD) m3g_quatNormalize(v);
  keyTimes[index] = time;
  needsPrepare = 1;
}

int32_t KeyframeSequence::getKeyframe(int32_t index, PinnedArray<float>* values) const {
  if (index < 0 || index >= keyframeCount) {
    m3g_setPendingException(JavaException::IndexOutOfBounds);
    return 0;
  }
  if (values != nullptr) {
    if (values->count() < componentCount) {
      m3g_setPendingException(JavaException::IllegalArgument);
      return 0;
    }
    std::copy_n(value(index), componentCount, values->data());
  }
  return keyTimes[index];
}

void KeyframeSequence::setValidRange(int32_t first, int32_t last) {
  if (first < 0 || first >= keyframeCount || last < 0 || last >= keyframeCount) {
    return m3g_setPendingException(JavaException::IndexOutOfBounds);
  }
  validFirst = static_cast<uint16_t>(first);
  validLast = static_cast<uint16_t>(last);
  needsPrepare = 1;
}

void KeyframeSequence::setDuration(int32_t value) {
  duration = value;
  needsPrepare = 1;
}

void KeyframeSequence::setRepeatMode(int32_t mode) {
  repeatLoop = mode == LOOP ? 1 : 0;
  // The end tangents depend on the mode.
  if (needsPrepare == 0 && (interpolation == SPLINE || interpolation == SQUAD)) computeTangents();
}

// ---- Preparation ----------------------------------------------------------------------------------

int32_t KeyframeSequence::successor(int32_t i) const {
  if (i == validLast) return validFirst;
  return i + 1 == keyframeCount ? 0 : i + 1;
}

int32_t KeyframeSequence::predecessor(int32_t i) const {
  if (i == validFirst) return validLast;
  return i == 0 ? keyframeCount - 1 : i - 1;
}

int64_t KeyframeSequence::interval(int32_t i) const {
  if (i != validLast) return int64_t{keyTimes[successor(i)]} - keyTimes[i];
  return int64_t{duration} - keyTimes[validLast] + keyTimes[validFirst];
}

bool KeyframeSequence::prepare() {
  for (int32_t i = validFirst; i != validLast; i = successor(i)) {
    const int32_t next = keyTimes[successor(i)];
    if (next < keyTimes[i] || next > duration) {
      m3g_setPendingException(JavaException::IllegalState);
      return false;
    }
  }
  if (interpolation == SPLINE || interpolation == SQUAD) computeTangents();
  needsPrepare = 0;
  return true;
}

void KeyframeSequence::computeTangents() {
  const int32_t n = componentCount;
  for (int32_t i = validFirst;; i = successor(i)) {
    const int32_t p = predecessor(i);
    const int32_t next = successor(i);
    // The factors that scale the tangents by the lengths of the neighbouring segments; none at the
    // ends of a sequence that does not loop.
    float fIn = 0.0f;
    float fOut = 0.0f;
    const int64_t before = interval(p);
    const int64_t after = interval(i);
    const bool end = repeatLoop == 0 && (i == validFirst || i == validLast);
    if (!end && before + after != 0) {
      const auto sum = static_cast<float>(before + after);
      fIn = static_cast<float>(2 * before) / sum;
      fOut = static_cast<float>(2 * after) / sum;
    }
    if (interpolation == SPLINE) {
      float* in = tangentsIn + int64_t{i} * n;
      float* out = tangentsOut + int64_t{i} * n;
      const float* vp = value(p);
      const float* vn = value(next);
      for (int32_t c = 0; c < n; ++c) {
        in[c] = (vn[c] - vp[c]) * fIn * 0.5f;
        out[c] = (vn[c] - vp[c]) * fOut * 0.5f;
      }
    } else {
      // SQUAD: the intermediate quaternions A (in) and B (out) of keyframe i.
      const float* qp = value(p);
      const float* qi = value(i);
      const float* qn = value(next);
      const float conjP[4] = {-qp[0], -qp[1], -qp[2], qp[3]};
      const float conjI[4] = {-qi[0], -qi[1], -qi[2], qi[3]};
      float rel[4];
      float lp[4];
      float ln[4];
      m3g_quatMultiply(conjP, qi, rel);
      m3g_quatLog(rel, lp);
      m3g_quatMultiply(conjI, qn, rel);
      m3g_quatLog(rel, ln);
      float a[4];
      float b[4];
      for (int c = 0; c < 4; ++c) {
        const float t = (lp[c] + ln[c]) * 0.5f;
        a[c] = (fOut * t - ln[c]) * 0.5f;
        b[c] = (lp[c] - fIn * t) * 0.5f;
      }
      float e[4];
      m3g_quatExp(a, e);
      m3g_quatMultiply(qi, e, tangentsIn + int64_t{i} * 4);
      m3g_quatExp(b, e);
      m3g_quatMultiply(qi, e, tangentsOut + int64_t{i} * 4);
    }
    if (i == validLast) break;
  }
}

// ---- Sampling -------------------------------------------------------------------------------------

void KeyframeSequence::copyValue(int32_t i, float* out) const { std::copy_n(value(i), componentCount, out); }

int32_t KeyframeSequence::sample(float time, float* out) {
  if (duration == 0) {
    m3g_setPendingException(JavaException::IllegalState);
    return kValidForever;
  }
  // Times out of order give no curve to sample: nothing is written, and the animation applies
  // nothing before the native raises the exception.
  if (needsPrepare != 0 && !prepare()) return kValidForever;

  // The time as a double: exact for the float argument and for every int time, so comparisons
  // with keyframe times and the looped times (which can pass the int range) lose nothing.
  double t = time;
  if (repeatLoop != 0) {
    // Whole milliseconds, taken modulo the duration into 0..duration (a negative multiple of the
    // duration, and any time between -1 and 0, maps to the duration itself).
    // (Limited to +-2^62 so that the remainder of the most negative value is never taken.)
    const int64_t whole = std::clamp<int64_t>(jarith::f2l(time), -(int64_t{1} << 62), int64_t{1} << 62);
    const int64_t rem = whole % duration;
    int64_t looped = time >= 0.0f ? rem : duration + rem;
    if (looped < keyTimes[validFirst]) looped += duration;
    t = static_cast<double>(looped);
  } else {
    if (t < keyTimes[validFirst]) {
      copyValue(validFirst, out);
      return validityOf(keyTimes[validFirst] - t);
    }
    if (t >= keyTimes[validLast]) {
      copyValue(validLast, out);
      return kValidForever;
    }
  }

  int32_t a = validFirst;
  while (a != validLast && keyTimes[successor(a)] <= t) a = successor(a);
  const int32_t b = successor(a);
  const auto d = static_cast<float>(t - keyTimes[a]);
  const int64_t span = interval(a);
  // A segment of no length (two keyframes at one time) has no inside: its first keyframe holds.
  if (d < 1e-5f || interpolation == STEP || span <= 0) {
    copyValue(a, out);
    return interpolation == STEP ? validityOf(static_cast<double>(span) - d) : 1;
  }

  const float s = d / static_cast<float>(span);
  const int32_t n = componentCount;
  const float* va = value(a);
  const float* vb = value(b);
  switch (interpolation) {
    case LINEAR:
      for (int32_t c = 0; c < n; ++c) out[c] = (vb[c] - va[c]) * s + va[c];
      break;
    case SLERP:
      m3g_quatSlerp(s, va, vb, out);
      break;
    case SPLINE: {
      const float* t0 = tangentsOut + int64_t{a} * n;
      const float* t1 = tangentsIn + int64_t{b} * n;
      const float s2 = s * s;
      const float s3 = s2 * s;
      for (int32_t c = 0; c < n; ++c) {
        out[c] = (s3 - 2.0f * s2 + s) * t0[c] + (2.0f * s3 - 3.0f * s2 + 1.0f) * va[c] + (3.0f * s2 - 2.0f * s3) * vb[c] +
                 (s3 - s2) * t1[c];
      }
      break;
    }
    default: {  // SQUAD
      float q1[4];
      float q2[4];
      m3g_quatSlerp(s, va, vb, q1);
      m3g_quatSlerp(s, tangentsIn + int64_t{a} * 4, tangentsOut + int64_t{b} * 4, q2);
      m3g_quatSlerp(2.0f * s * (1.0f - s), q1, q2, out);
    }
  }
  return 1;
}

}  // namespace vorn::m3g

// ---- Natives of KeyframeSequence --------------------------------------------------------------------

namespace {
using vorn::m3g::KeyframeSequence;
using vorn::m3g::Object3D;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<KeyframeSequence>;
using glue::Int;
}  // namespace

extern "C" {

int32_t m3g_KeyframeSequence_create() { return glue::staticNative<&KeyframeSequence::create, Int, Int, Int>(); }
int32_t m3g_KeyframeSequence_duplicate() {
  return glue::staticNative<&KeyframeSequence::duplicate, glue::HandleWord<KeyframeSequence>>();
}
void m3g_KeyframeSequence_initialize() { glue::instanceNative<&KeyframeSequence::initialize, Self, Int, Int, Int>(); }
void m3g_KeyframeSequence_finalize() {
  glue::instanceNative<&Object3D::destroy, glue::Finalizing<KeyframeSequence>>();
}
void m3g_KeyframeSequence_setKeyframe() {
  glue::instanceNative<&KeyframeSequence::setKeyframe, Self, Int, Int, glue::In<float>>();
}
int32_t m3g_KeyframeSequence_getKeyframe() {
  return glue::instanceNative<&KeyframeSequence::getKeyframe, Self, Int, glue::Out<float>>();
}
void m3g_KeyframeSequence_setValidRange() { glue::instanceNative<&KeyframeSequence::setValidRange, Self, Int, Int>(); }
void m3g_KeyframeSequence_setDuration() { glue::instanceNative<&KeyframeSequence::setDuration, Self, Int>(); }
void m3g_KeyframeSequence_setRepeatMode() { glue::instanceNative<&KeyframeSequence::setRepeatMode, Self, Int>(); }
int32_t m3g_KeyframeSequence_getValidRangeFirst() {
  return glue::instanceNative<&KeyframeSequence::getValidRangeFirst, Self>();
}
int32_t m3g_KeyframeSequence_getValidRangeLast() {
  return glue::instanceNative<&KeyframeSequence::getValidRangeLast, Self>();
}
int32_t m3g_KeyframeSequence_getKeyframeCount() {
  return glue::instanceNative<&KeyframeSequence::getKeyframeCount, Self>();
}
int32_t m3g_KeyframeSequence_getComponentCount() {
  return glue::instanceNative<&KeyframeSequence::getComponentCount, Self>();
}
int32_t m3g_KeyframeSequence_getInterpolationType() {
  return glue::instanceNative<&KeyframeSequence::getInterpolationType, Self>();
}

}  // extern "C"
