// FixedMatrix: the engine's 4x4 matrix in 16.16 fixed point, for everything handed to the renderer
// and for the per-vertex work of software skinning.
//
// Same element order as Transform (m[4r + c], column vectors). A product of two 16.16 values is
// the 64-bit product shifted right by 16 (toward minus infinity); sums wrap around in 32 bits.
// identityKnown follows the protocol of Transform. Nothing here raises an exception.
#pragma once

#include <cstdint>

namespace vorn::m3g {

class Transform;

class FixedMatrix {
 public:
  FixedMatrix() { setIdentity(); }

  void fromTransform(const Transform& t);
  void fromFloats(const float* values16);
  void toFloats(float* out16) const;
  void setIdentity();
  bool isIdentity() const;
  bool isAffine() const;
  // Rows 0, 1 and 3 are the identity's (row 2 only affects a third texture coordinate).
  bool isTextureIdentity() const;

  void postMultiply(const FixedMatrix& b);  // this := this x B
  void preMultiply(const FixedMatrix& b);   // this := B x this
  // 1 with this := inverse, or 0 when singular (unchanged). A determinant whose magnitude is
  // below 4 units counts as singular.
  int32_t invert();
  void preScale(int32_t sx, int32_t sy, int32_t sz);
  void preRotateQuat(int32_t qx, int32_t qy, int32_t qz, int32_t qw);
  void preTranslate(int32_t tx, int32_t ty, int32_t tz);
  // The rotation matrix of the normalised quaternion (16.16 components); a quaternion of zero
  // length gives the identity.
  static void quatToMatrix(int32_t qx, int32_t qy, int32_t qz, int32_t qw, FixedMatrix* out);
  // out := a x A + b x B, elementwise (weights 16.16).
  static void blend(FixedMatrix* out, int32_t a, const FixedMatrix& ma, int32_t b, const FixedMatrix& mb);

  void transformPoint(int32_t* p) const;      // p := M (x, y, z, 1), rows 0-2
  void transformDirection(int32_t* v) const;  // v := upper 3x3 of M times v
  void transformVector4(float* v) const;      // in 16.16, converted in and out
  void transformVector4Float(float* x, float* y, float* z, float* w) const;

  // The engine-wide 16.16 column-major buffer holding M transposed.
  const int32_t* toColumnMajor() const;

  int32_t m[16];
  uint8_t identityKnown;
};

}  // namespace vorn::m3g

// The arc cosine of x (16.16) in radians, in 16.16, truncated; x is clamped to [-1.0, 1.0].
void m3g_fixedAcos(int32_t* out, int32_t x);
