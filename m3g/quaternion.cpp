#include "m3g/quaternion.h"

#include <cmath>

void m3g_quatNormalize(float* q) {
  const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (!(squared > 1e-5f)) {
    q[0] = 0.0f;
    q[1] = 0.0f;
    q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  const double k = 1.0 / std::sqrt(static_cast<double>(squared));
  for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(q[i] * k);
}

void m3g_quatMultiply(const float* a, const float* b, float* out) {
  const float ax = a[0], ay = a[1], az = a[2], aw = a[3];
  const float bx = b[0], by = b[1], bz = b[2], bw = b[3];
  out[0] = aw * bx + ax * bw + ay * bz - az * by;
  out[1] = aw * by - ax * bz + ay * bw + az * bx;
  out[2] = aw * bz + ax * by - ay * bx + az * bw;
  out[3] = aw * bw - ax * bx - ay * by - az * bz;
}

namespace {
// The length of the vector part, the root taken in double precision.
float vectorLength(const float* q) {
  return static_cast<float>(std::sqrt(static_cast<double>(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])));
}
}  // namespace

void m3g_quatLog(const float* q, float* out) {
  const float len = vectorLength(q);
  if (!(len > 1e-5f)) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  const auto k = static_cast<float>(std::atan2(static_cast<double>(len), static_cast<double>(q[3]))) / len;
  out[0] = q[0] * k;
  out[1] = q[1] * k;
  out[2] = q[2] * k;
  out[3] = 0.0f;
}

void m3g_quatExp(const float* v, float* out) {
  const float len = vectorLength(v);
  if (!(len > 1e-5f)) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return;
  }
  const auto k = static_cast<float>(std::sin(static_cast<double>(len))) / len;
  out[0] = v[0] * k;
  out[1] = v[1] * k;
  out[2] = v[2] * k;
  out[3] = static_cast<float>(std::cos(static_cast<double>(len)));
}

void m3g_quatSlerp(float t, const float* q0, const float* q1, float* out) {
  const float c = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  if (!(c + 1.0f > 1e-5f)) {
    // Opposite quaternions: turn towards a quaternion perpendicular to q0 instead (pi/2 is the
    // float 0x3FC90FD8).
    constexpr float kHalfPi = 1.570796f;
    const float r[4] = {-q0[1], q0[0], -q0[3], q0[2]};
    const auto s0 = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * kHalfPi)));
    const auto s1 = static_cast<float>(std::sin(static_cast<double>(t * kHalfPi)));
    for (int i = 0; i < 3; ++i) out[i] = q0[i] * s0 + r[i] * s1;
    out[3] = r[3];
    return;
  }
  float s0 = 1.0f - t;
  float s1 = t;
  if (1.0f - c > 1e-5f) {
    const double omega = std::acos(static_cast<double>(c));
    const double inverseSin = 1.0 / std::sin(omega);
    s0 = static_cast<float>(std::sin(static_cast<double>(1.0f - t) * omega) * inverseSin);
    s1 = static_cast<float>(std::sin(static_cast<double>(t) * omega) * inverseSin);
  }
  for (int i = 0; i < 4; ++i) out[i] = q0[i] * s0 + q1[i] * s1;
}
