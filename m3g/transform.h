// Transform: the engine's 4x4 matrix in single-precision float, the peer of the Java Transform and
// the matrix of the whole scene side of the engine.
//
// Values are row-major (m[4r + c] is row r, column c) and points are column vectors multiplied from
// the right, so the translation is m[3], m[7], m[11] and the bottom row m[12..15]. Square roots,
// sines, cosines and arc cosines are computed in double precision and rounded back to float.
//
// identityKnown is 1 when the values are known to be the identity: set by creation, setIdentity
// and the cached identity test, copied by whole-Transform copies, cleared by every operation that
// writes values (even when the result is the identity), left alone by transpose.
#pragma once

#include <cstdint>

#include "m3g/pinned_array.h"

namespace vorn::m3g {

class FixedMatrix;
class VertexArray;

struct Quaternion {
  float x, y, z, w;
};

class Transform {
 public:
  // The identity.
  Transform() { setIdentity(); }
  Transform(const Transform& source) = default;
  Transform& operator=(const Transform& source) = default;

  // A block of its own for a Java peer: the identity, or a copy of source (the identity for null);
  // null with OutOfMemoryError pending.
  static Transform* create();
  static Transform* duplicate(const Transform* source);
  static void finalize(Transform* t) { m3g_delete(t); }

  void assign(const Transform& source) { *this = source; }
  void fromFixed(const FixedMatrix& f);
  void setIdentity();
  static void setIdentityValues(float* out16);
  void setValues(const float* values16);
  void copyValues(float* out16) const;

  bool isIdentity() const;
  bool isIdentityCached();
  bool isAffine() const;

  void multiply(const Transform& b);     // this := this x B
  void preMultiply(const Transform& b);  // this := B x this
  void multiplyScale(float sx, float sy, float sz);
  void multiplyTranslation(float tx, float ty, float tz);
  void preScale(float sx, float sy, float sz);
  void preTranslate(float tx, float ty, float tz);
  void preRotateQuat(float qx, float qy, float qz, float qw);
  // IllegalArgumentException for a zero axis with a non-zero angle; a zero axis with angle 0 does
  // nothing.
  void postRotate(float angle, float ax, float ay, float az);
  // IllegalArgumentException when all four components are 0.
  void postRotateQuat(float qx, float qy, float qz, float qw);

  // 1 with this := inverse, or 0 for a singular matrix (unchanged).
  int32_t computeInverse();
  // ArithmeticException for a singular matrix.
  void invert();
  void transpose();

  void transformVector4(float* v) const;
  void transformVector4(float& x, float& y, float& z, float& w) const;
  // p (16.16) := the upper three rows applied to (x, y, z, 1), in 16.16.
  void transformFixedPoint(int32_t* p) const;

  // The engine-wide column-major buffer holding M transposed, or A x B transposed.
  const float* toColumnMajor() const;
  static const float* multiplyToColumnMajor(Transform& a, Transform& b);

  // The unit quaternion of a rotation by angle degrees about an axis (the axis is not checked).
  static Quaternion axisAngleToQuat(float angle, float ax, float ay, float az);
  // The rotation matrix of the normalised quaternion.
  static Transform quatToMatrix(float qx, float qy, float qz, float qw);

  // The operations behind the Java natives, with their argument checks.
  void get(PinnedArray<float>* out) const;
  void setArray(const PinnedArray<float>* values);
  void postMultiply(const Transform* b);
  void setTransform(const Transform* source);
  void transformArray(PinnedArray<float>* values);
  void transformVertexArray(const VertexArray* in, PinnedArray<float>* out, bool w);

  float m[16];
  uint8_t identityKnown;
};

}  // namespace vorn::m3g
