// Transform: float matrix operations and the operations behind the Java Transform natives.
#include "m3g/transform.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "m3g/fixed_matrix.h"
#include "m3g/glue.h"
#include "m3g/matrix4.h"
#include "m3g/values.h"
#include "m3g/vertex_array.h"

namespace vorn::m3g {

using Float = matrix4::FloatArith;

Transform* Transform::create() { return m3g_new<Transform>(); }

Transform* Transform::duplicate(const Transform* source) {
  return source == nullptr ? create() : m3g_new<Transform>(*source);
}

void Transform::fromFixed(const FixedMatrix& f) {
  f.toFloats(m);
  identityKnown = f.identityKnown;
}

void Transform::setIdentity() {
  matrix4::setIdentity<Float>(m);
  identityKnown = 1;
}

void Transform::setIdentityValues(float* out16) { matrix4::setIdentity<Float>(out16); }

void Transform::setValues(const float* values16) {
  std::memcpy(m, values16, sizeof m);
  identityKnown = 0;
}

void Transform::copyValues(float* out16) const { std::memcpy(out16, m, sizeof m); }

bool Transform::isIdentity() const { return matrix4::isIdentity<Float>(m); }

bool Transform::isIdentityCached() {
  if (identityKnown == 0) identityKnown = isIdentity() ? 1 : 0;
  return identityKnown != 0;
}

bool Transform::isAffine() const { return matrix4::isAffine<Float>(m); }

void Transform::multiply(const Transform& b) {
  if (matrix4::multiplyInPlace<Float>(m, b.m, false)) identityKnown = 0;
}

void Transform::preMultiply(const Transform& b) {
  if (matrix4::multiplyInPlace<Float>(m, b.m, true)) identityKnown = 0;
}

void Transform::multiplyScale(float sx, float sy, float sz) {
  const int rows = isAffine() ? 3 : 4;
  for (int r = 0; r < rows; ++r) {
    m[4 * r] *= sx;
    m[4 * r + 1] *= sy;
    m[4 * r + 2] *= sz;
  }
  identityKnown = 0;
}

void Transform::multiplyTranslation(float tx, float ty, float tz) {
  const int rows = isAffine() ? 3 : 4;
  for (int r = 0; r < rows; ++r) {
    float* row = m + 4 * r;
    row[3] = ((row[0] * tx + row[1] * ty) + row[2] * tz) + row[3];
  }
  identityKnown = 0;
}

void Transform::preScale(float sx, float sy, float sz) {
  const float s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[4 * r + c] *= s[r];
  identityKnown = 0;
}

void Transform::preTranslate(float tx, float ty, float tz) {
  const float t[3] = {tx, ty, tz};
  if (isAffine()) {
    for (int r = 0; r < 3; ++r) m[4 * r + 3] += t[r];
  } else {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[4 * r + c] += t[r] * m[12 + c];
  }
  identityKnown = 0;
}

Quaternion Transform::axisAngleToQuat(float angle, float ax, float ay, float az) {
  const float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(ax * ax + ay * ay + az * az)));
  const float h = angle * 0.008726646f;  // half the angle in radians
  const float s = static_cast<float>(std::sin(static_cast<double>(h)));
  return {(k * ax) * s, (k * ay) * s, (k * az) * s, static_cast<float>(std::cos(static_cast<double>(h)))};
}

Transform Transform::quatToMatrix(float qx, float qy, float qz, float qw) {
  const float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(qx * qx + qy * qy + qz * qz + qw * qw)));
  const float x = qx * k, y = qy * k, z = qz * k, w = qw * k;
  const float x2 = 2 * x, y2 = 2 * y, z2 = 2 * z;
  const float xx = x2 * x, xy = y2 * x, xz = z2 * x, yy = y2 * y, yz = z2 * y, zz = z2 * z;
  const float wx = x2 * w, wy = y2 * w, wz = z2 * w;
  Transform r;
  const float values[16] = {
      1 - (zz + yy), xy - wz,       wy + xz,       0,  //
      wz + xy,       1 - (zz + xx), yz - wx,       0,  //
      xz - wy,       wx + yz,       1 - (yy + xx), 0,  //
      0,             0,             0,             1,
  };
  r.setValues(values);
  return r;
}

void Transform::preRotateQuat(float qx, float qy, float qz, float qw) { preMultiply(quatToMatrix(qx, qy, qz, qw)); }

void Transform::postRotate(float angle, float ax, float ay, float az) {
  if (ax == 0.0f && ay == 0.0f && az == 0.0f) {
    if (angle != 0.0f) m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  const Quaternion q = axisAngleToQuat(angle, ax, ay, az);
  multiply(quatToMatrix(q.x, q.y, q.z, q.w));
}

void Transform::postRotateQuat(float qx, float qy, float qz, float qw) {
  if (qx == 0.0f && qy == 0.0f && qz == 0.0f && qw == 0.0f) {
    m3g_setPendingException(JavaException::IllegalArgument);
    return;
  }
  multiply(quatToMatrix(qx, qy, qz, qw));
}

int32_t Transform::computeInverse() {
  if (!matrix4::invert<Float>(m)) return 0;
  identityKnown = 0;
  return 1;
}

void Transform::invert() {
  if (computeInverse() == 0) m3g_setPendingException(JavaException::Arithmetic);
}

void Transform::transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m[4 * r + c], m[4 * c + r]);
}

void Transform::transformVector4(float& x, float& y, float& z, float& w) const {
  const float in[4] = {x, y, z, w};
  float* out[4] = {&x, &y, &z, &w};
  for (int r = 0; r < 4; ++r) {
    const float* row = m + 4 * r;
    *out[r] = ((row[3] * in[3] + row[2] * in[2]) + row[1] * in[1]) + row[0] * in[0];
  }
}

void Transform::transformVector4(float* v) const { transformVector4(v[0], v[1], v[2], v[3]); }

void Transform::transformFixedPoint(int32_t* p) const {
  const int32_t x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r) {
    const float* row = m + 4 * r;
    const int32_t sum = m3g_wrapAdd(m3g_wrapAdd(m3g_fixedMul(m3g_floatToFixed(row[0]), x), m3g_fixedMul(m3g_floatToFixed(row[1]), y)),
                                    m3g_fixedMul(m3g_floatToFixed(row[2]), z));
    p[r] = m3g_wrapAdd(sum, m3g_floatToFixed(row[3]));
  }
}

namespace {

const float* transposedIntoBuffer(const float* m) {
  float* out = globals().columnMajorBuffer;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m[4 * r + c];
  return out;
}

}  // namespace

const float* Transform::toColumnMajor() const { return transposedIntoBuffer(m); }

const float* Transform::multiplyToColumnMajor(Transform& a, Transform& b) {
  if (a.isIdentityCached()) return transposedIntoBuffer(b.m);
  if (b.isIdentityCached()) return transposedIntoBuffer(a.m);
  float p[16];
  matrix4::product<Float>(a.m, b.m, p);
  return transposedIntoBuffer(p);
}

// ---- The operations behind the natives ------------------------------------------------------------

void Transform::get(PinnedArray<float>* out) const {
  if (requireElements(out, 16)) copyValues(out->data());
}

void Transform::setArray(const PinnedArray<float>* values) {
  if (requireElements(values, 16)) setValues(values->data());
}

void Transform::postMultiply(const Transform* b) {
  if (b == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  multiply(*b);
}

void Transform::setTransform(const Transform* source) {
  if (source == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  assign(*source);
}

void Transform::transformArray(PinnedArray<float>* values) {
  if (values == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  if (values->count() % 4 != 0) return m3g_setPendingException(JavaException::IllegalArgument);
  if (isIdentityCached()) return;
  float* v = values->data();
  for (int32_t i = 0; i < values->count(); i += 4) transformVector4(v + i);
}

void Transform::transformVertexArray(const VertexArray* in, PinnedArray<float>* out, bool w) {
  if (in == nullptr || out == nullptr) return m3g_setPendingException(JavaException::NullPointer);
  const int32_t n = in->vertexCount();
  if (int64_t{out->count()} < 4 * int64_t{n} || in->componentCount() == 4)
    return m3g_setPendingException(JavaException::IllegalArgument);
  const bool identity = isIdentityCached();
  float* o = out->data();
  for (int32_t i = 0; i < n; ++i) {
    float v[4];
    in->getVertexFloat(i, v);
    v[3] = w ? 1.0f : 0.0f;
    if (!identity) transformVector4(v);
    std::memcpy(o + 4 * i, v, sizeof v);
  }
}

}  // namespace vorn::m3g

// ---- Natives of Transform ---------------------------------------------------------------------------

namespace {
using vorn::m3g::Transform;
using vorn::m3g::VertexArray;
namespace glue = vorn::m3g::glue;
using Self = glue::Receiver<Transform, glue::Peer::Transform>;
using TransformArg = glue::Object<Transform, glue::Peer::Transform>;
using glue::Float;
}  // namespace

extern "C" {

int32_t m3g_Transform_create() { return glue::staticNative<&Transform::create>(); }
int32_t m3g_Transform_duplicate() { return glue::staticNative<&Transform::duplicate, glue::HandleWord<Transform>>(); }
void m3g_Transform_finalize() {
  glue::instanceNative<&Transform::finalize, glue::Finalizing<Transform, glue::Peer::Transform>>();
}
void m3g_Transform_get() { glue::instanceNative<&Transform::get, Self, glue::Out<float>>(); }
void m3g_Transform_invert() { glue::instanceNative<&Transform::invert, Self>(); }
void m3g_Transform_postMultiply() { glue::instanceNative<&Transform::postMultiply, Self, TransformArg>(); }
void m3g_Transform_postRotate() { glue::instanceNative<&Transform::postRotate, Self, Float, Float, Float, Float>(); }
void m3g_Transform_postRotateQuat() {
  glue::instanceNative<&Transform::postRotateQuat, Self, Float, Float, Float, Float>();
}
void m3g_Transform_postScale() { glue::instanceNative<&Transform::multiplyScale, Self, Float, Float, Float>(); }
void m3g_Transform_postTranslate() {
  glue::instanceNative<&Transform::multiplyTranslation, Self, Float, Float, Float>();
}
void m3g_Transform_setArray() { glue::instanceNative<&Transform::setArray, Self, glue::In<float>>(); }
void m3g_Transform_setTransform() { glue::instanceNative<&Transform::setTransform, Self, TransformArg>(); }
void m3g_Transform_setIdentity() { glue::instanceNative<&Transform::setIdentity, Self>(); }
void m3g_Transform_transformArray() { glue::instanceNative<&Transform::transformArray, Self, glue::Out<float>>(); }
void m3g_Transform_transformVertexArray() {
  glue::instanceNative<&Transform::transformVertexArray, Self, glue::Object<VertexArray>, glue::Out<float>, glue::Bool>();
}
void m3g_Transform_transpose() { glue::instanceNative<&Transform::transpose, Self>(); }

}  // extern "C"
