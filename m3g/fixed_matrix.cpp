// FixedMatrix: 16.16 matrix operations.
#include "m3g/fixed_matrix.h"

#include <cmath>

#include "m3g/engine.h"
#include "m3g/matrix4.h"
#include "m3g/transform.h"
#include "m3g/values.h"

namespace vorn::m3g {

using Fixed = matrix4::FixedArith;

void FixedMatrix::fromTransform(const Transform& t) {
  fromFloats(t.m);
  identityKnown = t.identityKnown;
}

void FixedMatrix::fromFloats(const float* values16) {
  for (int i = 0; i < 16; ++i) m[i] = m3g_floatToFixed(values16[i]);
  identityKnown = 0;
}

void FixedMatrix::toFloats(float* out16) const {
  for (int i = 0; i < 16; ++i) out16[i] = m3g_fixedToFloat(m[i]);
}

void FixedMatrix::setIdentity() {
  matrix4::setIdentity<Fixed>(m);
  identityKnown = 1;
}

bool FixedMatrix::isIdentity() const { return matrix4::isIdentity<Fixed>(m); }
bool FixedMatrix::isAffine() const { return matrix4::isAffine<Fixed>(m); }

bool FixedMatrix::isTextureIdentity() const {
  return m[0] == 0x10000 && m[1] == 0 && m[2] == 0 && m[3] == 0 &&  //
         m[4] == 0 && m[5] == 0x10000 && m[6] == 0 && m[7] == 0 &&  //
         m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 0x10000;
}

void FixedMatrix::postMultiply(const FixedMatrix& b) {
  if (matrix4::multiplyInPlace<Fixed>(m, b.m, false)) identityKnown = 0;
}

void FixedMatrix::preMultiply(const FixedMatrix& b) {
  if (matrix4::multiplyInPlace<Fixed>(m, b.m, true)) identityKnown = 0;
}

int32_t FixedMatrix::invert() {
  if (!matrix4::invert<Fixed>(m)) return 0;
  identityKnown = 0;
  return 1;
}

void FixedMatrix::preScale(int32_t sx, int32_t sy, int32_t sz) {
  const int32_t s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[4 * r + c] = m3g_fixedMul(m[4 * r + c], s[r]);
  identityKnown = 0;
}

void FixedMatrix::preTranslate(int32_t tx, int32_t ty, int32_t tz) {
  const int32_t t[3] = {tx, ty, tz};
  if (isAffine()) {
    for (int r = 0; r < 3; ++r) m[4 * r + 3] = m3g_wrapAdd(m[4 * r + 3], t[r]);
  } else {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[4 * r + c] = m3g_wrapAdd(m[4 * r + c], m3g_fixedMul(t[r], m[12 + c]));
  }
  identityKnown = 0;
}

void FixedMatrix::quatToMatrix(int32_t qx, int32_t qy, int32_t qz, int32_t qw, FixedMatrix* out) {
  const int32_t s = m3g_wrapAdd(m3g_wrapAdd(m3g_fixedMul(qx, qx), m3g_fixedMul(qy, qy)),
                                m3g_wrapAdd(m3g_fixedMul(qz, qz), m3g_fixedMul(qw, qw)));
  // A quaternion of zero length (or one whose squares wrapped negative) has no rotation to give.
  if (s <= 0) {
    out->setIdentity();
    out->identityKnown = 0;
    return;
  }
  const float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(s) * (1.0 / 65536.0)));
  const int32_t x = m3g_floatToInt(static_cast<float>(qx) * k);
  const int32_t y = m3g_floatToInt(static_cast<float>(qy) * k);
  const int32_t z = m3g_floatToInt(static_cast<float>(qz) * k);
  const int32_t w = m3g_floatToInt(static_cast<float>(qw) * k);
  const int32_t x2 = m3g_wrapAdd(x, x), y2 = m3g_wrapAdd(y, y), z2 = m3g_wrapAdd(z, z);
  const int32_t xx = m3g_fixedMul(x2, x), yy = m3g_fixedMul(y2, y), zz = m3g_fixedMul(z2, z);
  const int32_t xy = m3g_fixedMul(y2, x), xz = m3g_fixedMul(z2, x), yz = m3g_fixedMul(z2, y);
  const int32_t wx = m3g_fixedMul(x2, w), wy = m3g_fixedMul(y2, w), wz = m3g_fixedMul(z2, w);
  int32_t* o = out->m;
  o[0] = m3g_wrapSub(0x10000, m3g_wrapAdd(zz, yy));
  o[1] = m3g_wrapSub(xy, wz);
  o[2] = m3g_wrapAdd(wy, xz);
  o[3] = 0;
  o[4] = m3g_wrapAdd(wz, xy);
  o[5] = m3g_wrapSub(0x10000, m3g_wrapAdd(zz, xx));
  o[6] = m3g_wrapSub(yz, wx);
  o[7] = 0;
  o[8] = m3g_wrapSub(xz, wy);
  o[9] = m3g_wrapAdd(wx, yz);
  o[10] = m3g_wrapSub(0x10000, m3g_wrapAdd(yy, xx));
  o[11] = 0;
  o[12] = 0;
  o[13] = 0;
  o[14] = 0;
  o[15] = 0x10000;
  out->identityKnown = 0;
}

void FixedMatrix::preRotateQuat(int32_t qx, int32_t qy, int32_t qz, int32_t qw) {
  FixedMatrix r;
  quatToMatrix(qx, qy, qz, qw, &r);
  preMultiply(r);
}

void FixedMatrix::blend(FixedMatrix* out, int32_t a, const FixedMatrix& ma, int32_t b, const FixedMatrix& mb) {
  for (int i = 0; i < 16; ++i) out->m[i] = m3g_wrapAdd(m3g_fixedMul(a, ma.m[i]), m3g_fixedMul(b, mb.m[i]));
  out->identityKnown = 0;
}

void FixedMatrix::transformPoint(int32_t* p) const {
  const int32_t x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r) {
    const int32_t* row = m + 4 * r;
    p[r] = m3g_wrapAdd(m3g_wrapAdd(m3g_wrapAdd(m3g_fixedMul(row[0], x), m3g_fixedMul(row[1], y)), m3g_fixedMul(row[2], z)), row[3]);
  }
}

void FixedMatrix::transformDirection(int32_t* v) const {
  const int32_t x = v[0], y = v[1], z = v[2];
  for (int r = 0; r < 3; ++r) {
    const int32_t* row = m + 4 * r;
    v[r] = m3g_wrapAdd(m3g_wrapAdd(m3g_fixedMul(row[0], x), m3g_fixedMul(row[1], y)), m3g_fixedMul(row[2], z));
  }
}

void FixedMatrix::transformVector4(float* v) const {
  int32_t f[4];
  for (int i = 0; i < 4; ++i) f[i] = m3g_floatToFixed(v[i]);
  for (int r = 0; r < 4; ++r) {
    const int32_t* row = m + 4 * r;
    const int32_t sum = m3g_wrapAdd(m3g_wrapAdd(m3g_fixedMul(row[0], f[0]), m3g_fixedMul(row[1], f[1])),
                                    m3g_wrapAdd(m3g_fixedMul(row[2], f[2]), m3g_fixedMul(row[3], f[3])));
    v[r] = m3g_fixedToFloat(sum);
  }
}

void FixedMatrix::transformVector4Float(float* x, float* y, float* z, float* w) const {
  const float in[4] = {*x, *y, *z, *w};
  float* out[4] = {x, y, z, w};
  for (int r = 0; r < 4; ++r) {
    const int32_t* row = m + 4 * r;
    const float sum = ((static_cast<float>(row[3]) * in[3] + static_cast<float>(row[2]) * in[2]) +
                       static_cast<float>(row[1]) * in[1]) +
                      static_cast<float>(row[0]) * in[0];
    *out[r] = sum * 1.5258789e-5f;
  }
}

const int32_t* FixedMatrix::toColumnMajor() const {
  int32_t* out = globals().fixedColumnMajorBuffer;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m[4 * r + c];
  return out;
}

}  // namespace vorn::m3g

void m3g_fixedAcos(int32_t* out, int32_t x) {
  // Outside [-1, 1] the arc cosine is undefined; rounding error puts arguments just outside.
  const double v = std::fmin(1.0, std::fmax(-1.0, static_cast<double>(m3g_fixedToFloat(x))));
  *out = m3g_doubleToInt(std::acos(v) * 65536.0);
}
