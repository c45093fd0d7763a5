// Transformable: components, composites, orientation in angle-axis form, animation, and the
// operations behind the Java Transformable natives.
#include "m3g/transformable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "m3g/animation_track.h"
#include "m3g/fixed_matrix.h"
#include "m3g/glue.h"
#include "m3g/values.h"

namespace vorn::m3g {

Transformable::Transformable(const Transformable& source) : Object3D(source) {
  if (source.generalMatrix != nullptr) generalMatrix = m3g_new<Transform>(*source.generalMatrix);
  std::copy_n(source.orientation, 4, orientation);
  std::copy_n(source.scaleFactors, 3, scaleFactors);
  std::copy_n(source.translation, 3, translation);
  compositeDirty = 1;
}

Transformable::~Transformable() { m3g_delete(generalMatrix); }

int32_t Transformable::acceptsTrack(const AnimationTrack& track) const {
  const int32_t p = track.getTargetProperty();
  return p == ORIENTATION || p == SCALE || p == TRANSLATION;
}

void Transformable::updateProperty(int32_t property, const float* values, int32_t count, uint8_t* ok) {
  switch (property) {
    case ORIENTATION:
      std::copy_n(values, 4, orientation);
      m3g_quatNormalize(orientation);
      break;
    case SCALE:
      if (count == 1) {
        std::fill_n(scaleFactors, 3, values[0]);
      } else {
        std::copy_n(values, 3, scaleFactors);
      }
      break;
    case TRANSLATION:
      std::copy_n(values, 3, translation);
      break;
    default:
      *ok = 0;
      return;
  }
  invalidateTransform();
}

namespace {

bool isDefaultScale(const float* s) { return !(s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f); }
bool isDefaultOrientation(const float* q) { return !(q[0] != 0.0f || q[1] != 0.0f || q[2] != 0.0f || q[3] != 1.0f); }
bool isDefaultTranslation(const float* t) { return !(t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f); }
bool isZeroAxis(float ax, float ay, float az) { return ax == 0.0f && ay == 0.0f && az == 0.0f; }

}  // namespace

// Built from the right; the steps whose components have their default values are skipped (a NaN
// component always takes its step).
void Transformable::computeComposite(Transform* out) const {
  if (generalMatrix != nullptr) {
    out->assign(*generalMatrix);
  } else {
    out->setIdentity();
  }
  const float* s = scaleFactors;
  const float* q = orientation;
  const float* t = translation;
  if (!isDefaultScale(s)) out->preScale(s[0], s[1], s[2]);
  if (!isDefaultOrientation(q)) out->preRotateQuat(q[0], q[1], q[2], q[3]);
  if (!isDefaultTranslation(t)) out->preTranslate(t[0], t[1], t[2]);
}

void Transformable::computeCompositeFixed(FixedMatrix* out) const {
  if (generalMatrix != nullptr) {
    out->fromFloats(generalMatrix->m);
  } else {
    out->setIdentity();
  }
  const float* s = scaleFactors;
  const float* q = orientation;
  const float* t = translation;
  auto f = m3g_floatToFixed;
  if (!isDefaultScale(s)) out->preScale(f(s[0]), f(s[1]), f(s[2]));
  if (!isDefaultOrientation(q)) out->preRotateQuat(f(q[0]), f(q[1]), f(q[2]), f(q[3]));
  if (!isDefaultTranslation(t)) out->preTranslate(f(t[0]), f(t[1]), f(t[2]));
}

void Transformable::setOrientationAxisAngle(float angle, float ax, float ay, float az) {
  const Quaternion q = Transform::axisAngleToQuat(angle, ax, ay, az);
  orientation[0] = q.x;
  orientation[1] = q.y;
  orientation[2] = q.z;
  orientation[3] = q.w;
  invalidateTransform();
}

void Transformable::setOrientationQuat(const float* q) {
  std::copy_n(q, 4, orientation);
  m3g_quatNormalize(orientation);
  invalidateTransform();
}

void Transformable::getOrientationAxisAngle(float* out) const { quatToAxisAngle(orientation, out); }

void Transformable::quatToAxisAngle(const float* q, float* out) {
  const float len = static_cast<float>(std::sqrt(static_cast<double>(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])));
  if (len > 1e-5f) {
    const float inv = 1.0f / len;
    out[1] = q[0] * inv;
    out[2] = q[1] * inv;
    out[3] = q[2] * inv;
  } else {
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = 1.0f;
  }
  // Rounding can leave w just outside [-1, 1], where the arc cosine is undefined.
  const double w = std::clamp(static_cast<double>(q[3]), -1.0, 1.0);
  out[0] = static_cast<float>(std::acos(w) * static_cast<double>(114.5916f));
}

void Transformable::quatMultiply(const float* a, const float* b, float* out) {
  const float x1 = a[0], y1 = a[1], z1 = a[2], w1 = a[3];
  const float x2 = b[0], y2 = b[1], z2 = b[2], w2 = b[3];
  out[3] = ((w2 * w1 - x2 * x1) - y2 * y1) - z2 * z1;
  out[0] = ((z2 * y1 + w2 * x1) + x2 * w1) - y2 * z1;
  out[1] = ((y2 * w1 - z2 * x1) + x2 * z1) + w2 * y1;
  out[2] = ((y2 * x1 + z2 * w1) - x2 * y1) + w2 * z1;
}

void Transformable::setGeneralMatrix(const Transform* t) {
  if (t == nullptr) {
    m3g_delete(generalMatrix);
    generalMatrix = nullptr;
  } else if (generalMatrix == nullptr) {
    generalMatrix = m3g_new<Transform>(*t);
  } else {
    generalMatrix->assign(*t);
  }
  invalidateTransform();
}

void Transformable::getGeneralMatrix(Transform* out) const {
  if (generalMatrix != nullptr) {
    out->assign(*generalMatrix);
  } else {
    out->setIdentity();
  }
}

void Transformable::setScale(float sx, float sy, float sz) {
  scaleFactors[0] = sx;
  scaleFactors[1] = sy;
  scaleFactors[2] = sz;
  invalidateTransform();
}

void Transformable::scale(float sx, float sy, float sz) {
  scaleFactors[0] *= sx;
  scaleFactors[1] *= sy;
  scaleFactors[2] *= sz;
  invalidateTransform();
}

void Transformable::setTranslation(float tx, float ty, float tz) {
  translation[0] = tx;
  translation[1] = ty;
  translation[2] = tz;
  invalidateTransform();
}

void Transformable::translate(float tx, float ty, float tz) {
  translation[0] += tx;
  translation[1] += ty;
  translation[2] += tz;
  invalidateTransform();
}

void Transformable::readScale(float* out) const { std::copy_n(scaleFactors, 3, out); }
void Transformable::readTranslation(float* out) const { std::copy_n(translation, 3, out); }

void Transformable::readTranslationParts(float* x, float* y, float* z) const {
  *x = translation[0];
  *y = translation[1];
  *z = translation[2];
}

void Transformable::copyFields(const Transformable& source) {
  std::copy_n(source.orientation, 4, orientation);
  if (source.generalMatrix != nullptr) {
    m3g_delete(generalMatrix);
    generalMatrix = m3g_new<Transform>(*source.generalMatrix);
  }
  std::copy_n(source.scaleFactors, 3, scaleFactors);
  invalidateTransform();
  std::copy_n(source.translation, 3, translation);
  invalidateTransform();
  invalidateTransform();
}

// ---- The operations behind the natives ------------------------------------------------------------

void Transformable::getTranslation(PinnedArray<float>* out) const {
  if (requireElements(out, 3)) readTranslation(out->data());
}

void Transformable::getScale(PinnedArray<float>* out) const {
  if (requireElements(out, 3)) readScale(out->data());
}

void Transformable::getOrientation(PinnedArray<float>* out) const {
  if (requireElements(out, 4)) getOrientationAxisAngle(out->data());
}

void Transformable::getCompositeTransform(Transform* out) const {
  if (out == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  computeComposite(out);
}

void Transformable::getTransform(Transform* out) const {
  if (out == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  getGeneralMatrix(out);
}

void Transformable::setTransform(const Transform* t) {
  // A Node's matrix must keep the bottom row (0, 0, 0, 1); a texture may take any matrix.
  if (t != nullptr && (getType() & kTypeNodeBit) != 0 && !t->isAffine())
    return m3g_setPendingException(JavaException::IllegalArgument);
  setGeneralMatrix(t);
}

void Transformable::setOrientation(float angle, float ax, float ay, float az) {
  if (isZeroAxis(ax, ay, az)) {
    if (angle != 0.0f) return m3g_setPendingException(JavaException::IllegalArgument);
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::copy_n(identity, 4, orientation);
    invalidateTransform();
    return;
  }
  setOrientationAxisAngle(angle, ax, ay, az);
}

void Transformable::postRotate(float angle, float ax, float ay, float az) { composeRotation(angle, ax, ay, az, true); }
void Transformable::preRotate(float angle, float ax, float ay, float az) { composeRotation(angle, ax, ay, az, false); }

void Transformable::composeRotation(float angle, float ax, float ay, float az, bool after) {
  if (isZeroAxis(ax, ay, az)) {
    if (angle != 0.0f) m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  const Quaternion q = Transform::axisAngleToQuat(angle, ax, ay, az);
  const float r[4] = {q.x, q.y, q.z, q.w};
  const float current[4] = {orientation[0], orientation[1], orientation[2], orientation[3]};
  if (after) {
    quatMultiply(current, r, orientation);
  } else {
    quatMultiply(r, current, orientation);
  }
  invalidateTransform();
}

}  // namespace vorn::m3g

// ---- Natives of Transformable -----------------------------------------------------------------------

namespace {
using vorn::m3g::Transform;
using vorn::m3g::Transformable;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Transformable>;
using TransformArg = glue::Object<Transform, glue::Peer::Transform>;
using glue::Float;
using Floats = glue::Out<float>;
}  // namespace

extern "C" {

void m3g_Transformable_copy() {
  glue::staticNative<[](Transformable* to, Transformable* from) { to->copyFields(*from); },
                     glue::Handle<Transformable>, glue::Handle<Transformable>>();
}
void m3g_Transformable_getTranslation() { glue::instanceNative<&Transformable::getTranslation, Self, Floats>(); }
void m3g_Transformable_setTranslation() {
  glue::instanceNative<&Transformable::setTranslation, Self, Float, Float, Float>();
}
void m3g_Transformable_translate() { glue::instanceNative<&Transformable::translate, Self, Float, Float, Float>(); }
void m3g_Transformable_getScale() { glue::instanceNative<&Transformable::getScale, Self, Floats>(); }
void m3g_Transformable_setScale() { glue::instanceNative<&Transformable::setScale, Self, Float, Float, Float>(); }
void m3g_Transformable_scale() { glue::instanceNative<&Transformable::scale, Self, Float, Float, Float>(); }
void m3g_Transformable_getCompositeTransform() {
  glue::instanceNative<&Transformable::getCompositeTransform, Self, TransformArg>();
}
void m3g_Transformable_getTransform() { glue::instanceNative<&Transformable::getTransform, Self, TransformArg>(); }
void m3g_Transformable_setTransform() { glue::instanceNative<&Transformable::setTransform, Self, TransformArg>(); }
void m3g_Transformable_getOrientation() { glue::instanceNative<&Transformable::getOrientation, Self, Floats>(); }
void m3g_Transformable_setOrientation() {
  glue::instanceNative<&Transformable::setOrientation, Self, Float, Float, Float, Float>();
}
void m3g_Transformable_postRotate() {
  glue::instanceNative<&Transformable::postRotate, Self, Float, Float, Float, Float>();
}
void m3g_Transformable_preRotate() {
  glue::instanceNative<&Transformable::preRotate, Self, Float, Float, Float, Float>();
}

}  // extern "C"
