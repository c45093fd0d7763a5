// A double-precision reference for the matrix tests: products, inverses and quaternion rotations
// computed independently of the engine's code.
#pragma once

#include <array>
#include <cmath>

namespace vorn::m3g::testing {

using Mat = std::array<double, 16>;

inline Mat multiply(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

// Gauss-Jordan elimination with partial pivoting.
inline bool invert(const Mat& m, Mat* out) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[4 * i + j] : (j - 4 == i ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0) return false;
    for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[p][j]);
    const double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) (*out)[4 * i + j] = a[i][j + 4];
  return true;
}

// The rotation matrix of a quaternion (normalised here).
inline Mat rotation(double x, double y, double z, double w) {
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  x /= n, y /= n, z /= n, w /= n;
  return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),     0,
          2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     0,
          2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y), 0,
          0,                       0,                       0,                       1};
}

// The rotation by angle degrees about an axis (normalised here).
inline Mat axisRotation(double angle, double ax, double ay, double az) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double h = angle * M_PI / 360.0;
  return rotation(ax / n * std::sin(h), ay / n * std::sin(h), az / n * std::sin(h), std::cos(h));
}

inline double largest(const Mat& m) {
  double v = 0;
  for (double e : m) v = std::fmax(v, std::fabs(e));
  return v;
}

}  // namespace vorn::m3g::testing
