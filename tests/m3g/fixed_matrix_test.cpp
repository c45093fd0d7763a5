// FixedMatrix: worked 16.16 values, singular and nearly singular inverses, quaternions, and
// products, inverses and rotations against a double-precision reference.
#include <cmath>
#include <limits>

#include "m3g/fixed_matrix.h"
#include "m3g/transform.h"
#include "m3g/values.h"
#include "tests/m3g/m3g_fixture.h"
#include "tests/m3g/matrix_reference.h"

namespace vorn::m3g {
namespace {

using testing::Mat;
using FixedMatrixTest = testing::M3gTest;

constexpr int32_t kOne = 0x10000;

FixedMatrix fromValues(const std::vector<int32_t>& v) {
  FixedMatrix f;
  std::copy(v.begin(), v.end(), f.m);
  f.identityKnown = 0;
  return f;
}
FixedMatrix diagonal(int32_t a, int32_t b, int32_t c, int32_t d) {
  return fromValues({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}
std::vector<int32_t> values(const FixedMatrix& f) { return std::vector<int32_t>(f.m, f.m + 16); }
Mat toMat(const FixedMatrix& f) {
  Mat m;
  for (int i = 0; i < 16; ++i) m[i] = f.m[i] / 65536.0;
  return m;
}
FixedMatrix fromMat(const Mat& m) {
  float v[16];
  for (int i = 0; i < 16; ++i) v[i] = static_cast<float>(m[i]);
  FixedMatrix f;
  f.fromFloats(v);
  return f;
}
// Every element within tolerance (in units of the value, not of 16.16).
::testing::AssertionResult near(const FixedMatrix& f, const Mat& ref, double tolerance) {
  for (int i = 0; i < 16; ++i) {
    const double v = f.m[i] / 65536.0;
    if (!(std::fabs(v - ref[i]) <= tolerance))
      return ::testing::AssertionFailure() << "element " << i << ": " << v << " vs " << ref[i];
  }
  return ::testing::AssertionSuccess();
}

TEST_F(FixedMatrixTest, ConversionsOfWorkedValues) {
  float v[16] = {1.5f, -1.5f, 0.5f, -0.0000153f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()};
  FixedMatrix f;
  f.fromFloats(v);
  EXPECT_EQ(f.m[0], 0x18000);
  EXPECT_EQ(f.m[1], -0x18000);
  EXPECT_EQ(f.m[2], 0x8000);
  EXPECT_EQ(f.m[3], -1);
  EXPECT_EQ(f.m[4], 0x7FFFFFFF);  // beyond 16.16: saturated, not undefined
  EXPECT_EQ(f.m[5], std::numeric_limits<int32_t>::min());
  EXPECT_EQ(f.m[6], 0);
  float back[16];
  f.toFloats(back);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(m3g_fixedMul(-1, 0x8000), -1);
  Transform t;
  t.fromFixed(f);
  EXPECT_EQ(t.m[1], -1.5f);
}

TEST_F(FixedMatrixTest, InverseOfADiagonal) {
  FixedMatrix f = diagonal(0x20000, 0x40000, 0x8000, kOne);
  EXPECT_EQ(f.invert(), 1);
  EXPECT_EQ(values(f), values(diagonal(0x8000, 0x4000, 0x20000, kOne)));
  FixedMatrix p = diagonal(0x20000, 0x40000, 0x8000, 0x20000);  // the general path
  EXPECT_EQ(p.invert(), 1);
  EXPECT_EQ(values(p), values(diagonal(0x8000, 0x4000, 0x20000, 0x8000)));
}

TEST_F(FixedMatrixTest, DeterminantsBelowFourUnitsAreSingular) {
  // diag(d, 1, 1, 1) has the determinant d (in 16.16 units). 2^30 / (d >> 2) has no value for
  // |d| < 4; the smallest invertible one is 4, whose inverse is exactly 16384.0.
  for (int32_t d : {0, 1, 2, 3, -1, -2, -3}) {
    for (int32_t row3z : {0, kOne}) {  // bottom row (0, 0, 0, 1): affine path; (0, 0, 1, 1): general
      FixedMatrix f = diagonal(d, kOne, kOne, kOne);
      f.m[14] = row3z;
      const std::vector<int32_t> before = values(f);
      EXPECT_EQ(f.invert(), 0) << d;
      EXPECT_EQ(values(f), before) << d;
    }
  }
  FixedMatrix four = diagonal(4, kOne, kOne, kOne);
  EXPECT_EQ(four.invert(), 1);
  EXPECT_EQ(four.m[0], 16384 * kOne);
  FixedMatrix minusFour = diagonal(-4, kOne, kOne, kOne);
  EXPECT_EQ(minusFour.invert(), 1);
  EXPECT_EQ(minusFour.m[0], -16384 * kOne);
}

TEST_F(FixedMatrixTest, IdentityTests) {
  FixedMatrix f;
  EXPECT_TRUE(f.isIdentity());
  EXPECT_EQ(f.identityKnown, 1);
  f.m[10] = 2 * kOne;
  f.m[11] = kOne;
  EXPECT_FALSE(f.isIdentity());
  EXPECT_TRUE(f.isTextureIdentity());
  f.m[7] = 1;
  EXPECT_FALSE(f.isTextureIdentity());
}

TEST_F(FixedMatrixTest, ArcCosine) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 102943}, {kOne, 0}, {-kOne, 205887}, {0x8000, 68629}, {0x20000, 0}, {-0x7FFFFFFF, 205887}};
  for (const auto& [x, expected] : cases) {
    int32_t out = -1;
    m3g_fixedAcos(&out, x);
    EXPECT_EQ(out, expected) << x;
  }
}

TEST_F(FixedMatrixTest, AZeroQuaternionGivesTheIdentity) {
  FixedMatrix r;
  FixedMatrix::quatToMatrix(0, 0, 0, 0, &r);
  EXPECT_TRUE(r.isIdentity());
  FixedMatrix m = diagonal(2 * kOne, 3 * kOne, kOne, kOne);
  const std::vector<int32_t> before = values(m);
  m.preRotateQuat(0, 0, 0, 0);
  EXPECT_EQ(values(m), before);
  // Squares that wrap around 32 bits give no rotation either.
  FixedMatrix::quatToMatrix(0x7FFFFFFF, 0x7FFFFFFF, 0, 0, &r);
  EXPECT_TRUE(r.isIdentity());
}

TEST_F(FixedMatrixTest, PreTranslatingAProjectiveMatrixAddsRowThree) {
  FixedMatrix m = fromValues({kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0, kOne, 2 * kOne, 0, kOne});
  m.preTranslate(kOne, 2 * kOne, 3 * kOne);
  EXPECT_EQ(values(m), (std::vector<int32_t>{2 * kOne, 2 * kOne, 0, kOne, 2 * kOne, 5 * kOne, 0, 2 * kOne,
                                             3 * kOne, 6 * kOne, kOne, 3 * kOne, kOne, 2 * kOne, 0, kOne}));
}

TEST_F(FixedMatrixTest, AgreesWithTheDoubleReference) {
  testing::Random rnd(118);
  for (int i = 0; i < 400; ++i) {
    const bool projective = i % 2 == 1;
    Mat a = testing::axisRotation(rnd.uniform(-180, 180), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(0.1, 1));
    for (int r = 0; r < 3; ++r) {
      const double s = rnd.uniform(0.5, 2.0);
      for (int c = 0; c < 3; ++c) a[4 * r + c] *= s;
      a[4 * r + 3] = rnd.uniform(-10, 10);
    }
    if (projective) {
      for (int c = 0; c < 3; ++c) a[12 + c] = rnd.uniform(-0.3, 0.3);
      a[15] = rnd.uniform(1, 2);
    }
    const Mat b = testing::axisRotation(rnd.uniform(-180, 180), 0.3, -0.5, 0.8);
    const FixedMatrix fa = fromMat(a), fb = fromMat(b);
    const Mat ra = toMat(fa), rb = toMat(fb);  // the exact values the engine starts from

    FixedMatrix ab = fa;
    ab.postMultiply(fb);
    EXPECT_TRUE(near(ab, testing::multiply(ra, rb), 4 * 16.0 / 65536)) << i;
    FixedMatrix ba = fa;
    ba.preMultiply(fb);
    EXPECT_TRUE(near(ba, testing::multiply(rb, ra), 4 * 16.0 / 65536)) << i;

    Mat inverse;
    ASSERT_TRUE(testing::invert(ra, &inverse));
    FixedMatrix inv = fa;
    ASSERT_EQ(inv.invert(), 1) << i;
    // The reciprocal 2^30 / (det >> 2) keeps about 14 bits of a determinant near 1.
    EXPECT_TRUE(near(inv, inverse, 5e-3 * std::fmax(1.0, testing::largest(inverse)))) << i;

    int32_t p[3] = {m3g_floatToFixed(float(rnd.uniform(-5, 5))), m3g_floatToFixed(float(rnd.uniform(-5, 5))), 0x18000};
    double q[3];
    for (int r = 0; r < 3; ++r)
      q[r] = ra[4 * r] * p[0] / 65536.0 + ra[4 * r + 1] * p[1] / 65536.0 + ra[4 * r + 2] * p[2] / 65536.0 + ra[4 * r + 3];
    fa.transformPoint(p);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(p[r] / 65536.0, q[r], 4.0 / 65536) << i;

    int32_t quat[4];
    for (int32_t& c : quat) c = m3g_floatToFixed(float(rnd.uniform(-1, 1)));
    FixedMatrix rot;
    FixedMatrix::quatToMatrix(quat[0], quat[1], quat[2], quat[3], &rot);
    const testing::Mat expected = testing::rotation(quat[0] / 65536.0, quat[1] / 65536.0, quat[2] / 65536.0, quat[3] / 65536.0);
    // The squared length is a sum of four truncated 16.16 squares: a short quaternion's length is
    // known to a few units of its square only.
    double squareUnits = 0;
    for (int32_t c : quat) squareUnits += double(c) * c / 65536.0;
    EXPECT_TRUE(near(rot, expected, 1e-4 + 8.0 / squareUnits)) << i;
  }
}

TEST_F(FixedMatrixTest, BlendAndColumnMajor) {
  FixedMatrix a = diagonal(kOne, kOne, kOne, kOne), b = diagonal(3 * kOne, kOne, -kOne, kOne);
  FixedMatrix out;
  FixedMatrix::blend(&out, 0x8000, a, 0x8000, b);
  EXPECT_EQ(values(out), values(diagonal(2 * kOne, kOne, 0, kOne)));
  EXPECT_EQ(out.identityKnown, 0);
  FixedMatrix t = fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const int32_t* cm = t.toColumnMajor();
  EXPECT_EQ(std::vector<int32_t>(cm, cm + 16),
            (std::vector<int32_t>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
}

}  // namespace
}  // namespace vorn::m3g
