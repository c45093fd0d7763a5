// Fixed-point routines: worked values, tables against their formulas, and the integer routines
// against double-precision references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "gles/sgl_fixed.h"

namespace {

constexpr int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

}  // namespace

TEST(FixedSqrt, WorkedValuesAndEdges) {
  EXPECT_EQ(sgl_fixedSqrt(0x10000), 0xFFFF);   // sqrt(1.0)
  EXPECT_EQ(sgl_fixedSqrt(0x40000), 0x1FFFF);  // sqrt(4.0)
  EXPECT_EQ(sgl_fixedSqrt(0), 255);
  EXPECT_EQ(sgl_fixedSqrt(-5), 255);
  EXPECT_EQ(sgl_fixedSqrt(INT32_MIN), 255);
}

TEST(FixedSqrt, IsTheLargestRootBelowTheValue) {
  // res × 256 + 255 where res is the largest integer with res² < x, across all three start bits.
  for (int64_t x = 1; x <= INT32_MAX; x = x * 3 / 2 + 1) {
    const int32_t r = sgl_fixedSqrt(static_cast<int32_t>(x));
    const int64_t res = (r - 255) / 256;
    ASSERT_EQ((r - 255) % 256, 0) << x;
    ASSERT_LT(res * res, x) << x;
    ASSERT_GE((res + 1) * (res + 1), x) << x;
  }
}

TEST(FixedInvSqrt, WorkedValuesAndAccuracy) {
  EXPECT_EQ(sgl_fixedInvSqrt(fx(4.0)), 0x7FFF);
  EXPECT_EQ(sgl_fixedInvSqrt(fx(2.0)), 0xB505);
  EXPECT_EQ(sgl_fixedInvSqrt(fx(0.25)), 0x20000);
  EXPECT_EQ(sgl_fixedInvSqrt(0), 0x7FFFFFFF);
  EXPECT_EQ(sgl_fixedInvSqrt(0x10000), 0x10000);
  // Three Newton steps from the table seed land within a few units of 1/sqrt(x) over the range
  // the lighting uses (1/256 .. 256).
  for (int32_t x = 0x100; x <= 0x1000000; x += x / 7 + 1) {
    const double expected = 65536.0 / std::sqrt(x / 65536.0);
    EXPECT_NEAR(sgl_fixedInvSqrt(x), expected, expected * 2e-4 + 3) << x;
  }
}

TEST(FixedPow, WorkedValues) {
  EXPECT_EQ(sgl_fixedPow(0x8000, fx(2.0)), 0x4000);  // 0.5^2
  EXPECT_EQ(sgl_fixedPow(58982, fx(10.0)), 0x5946);  // 0.9^10
  EXPECT_EQ(sgl_fixedPow(0x8000, fx(40.0)), 0);      // 0.5^40: -log2 reaches 32
  EXPECT_EQ(sgl_fixedPow(0x8000, 0), 0x10000);       // y = 0
  EXPECT_EQ(sgl_fixedPow(0x10000, fx(7.0)), 0x10000);
  EXPECT_EQ(sgl_fixedPow(0, fx(3.0)), 0);
}

TEST(FixedPow, FollowsTheRealPowerAndSaturates) {
  for (int32_t x = 0x100; x < 0x10000; x += 0x3FB) {
    for (double y : {0.5, 1.0, 3.0, 16.0, 100.0}) {
      const double expected = std::pow(x / 65536.0, y) * 65536.0;
      EXPECT_NEAR(sgl_fixedPow(x, fx(y)), expected, expected * 0.01 + 4) << x << " ^ " << y;
    }
  }
  // An exponent too large for 32-bit arithmetic still gives 0, a negative one saturates at 1.0.
  EXPECT_EQ(sgl_fixedPow(0x4000, INT32_MAX), 0);
  EXPECT_EQ(sgl_fixedPow(0x8000, -fx(2.0)), 0x10000);
}

TEST(FixedTables, MatchTheirFormulas) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sgl_invSqrtSeeds[i], static_cast<uint16_t>(std::floor(65536.0 / std::sqrt(2 + i / 4.0))));
  }
  for (int i = 1; i < 32; ++i) {
    EXPECT_EQ(sgl_log2Table[i], static_cast<uint16_t>(std::floor(65536.0 * (1 - std::log2(1 + i / 32.0)))));
  }
  EXPECT_EQ(sgl_log2Table[0], 65535);
  EXPECT_EQ(sgl_log2Table[32], 0);
  for (int j = 1; j < 8; ++j) {
    EXPECT_EQ(sgl_exp2Table[j], static_cast<uint16_t>(std::floor(65536.0 * std::exp2(-j / 8.0))));
  }
  EXPECT_EQ(sgl_exp2Table[0], 65535);
  EXPECT_EQ(sgl_exp2Table[8], 32768);
}

TEST(FixedConversion, FloatToFixedRoundsAndSaturates) {
  struct Case {
    float in;
    int32_t out;
  };
  const Case cases[] = {
      {1.0f, 0x10000},
      {-1.25f, -81919},  // -81919.5 truncated toward zero
      {0.5f / 65536.0f, 1},
      {-0.5f / 65536.0f, 0},
      {32767.0f, 32767 * 65536},
      {32767.5f, INT32_MAX},  // above 32767.0
      {40000.0f, INT32_MAX},
      {-32768.0f, -2147483647},
      {-40000.0f, INT32_MIN},
      {std::numeric_limits<float>::infinity(), INT32_MAX},
      {-std::numeric_limits<float>::infinity(), INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sgl_floatToFixed(c.in), c.out) << c.in;
  EXPECT_EQ(sgl_floatToIntSaturate(3e9), INT32_MAX);
  EXPECT_EQ(sgl_floatToIntSaturate(-3e9), INT32_MIN);
  EXPECT_EQ(sgl_floatToIntSaturate(-2.9), -2);
  EXPECT_EQ(sgl_floatToIntSaturate(std::nan("")), 0);
}

TEST(FixedArithmetic, ProductsReciprocalsAndPowersOfTwo) {
  EXPECT_EQ(sgl_fixedMulRound(fx(-1.5), 1), -1);       // -1.5 units toward zero
  EXPECT_EQ(sgl_fixedMulRound(-3, 0x8000), -1);        // -1.5 units → -1
  EXPECT_EQ(sgl_fixedMul(-3, 0x8000), -2);             // arithmetic shift: toward minus infinity
  EXPECT_EQ(sgl_fixedMulRound(3, 0x8000), 1);
  EXPECT_EQ(sgl_fixedMulRound(fx(2.0), fx(-3.0)), fx(-6.0));
  EXPECT_EQ(sgl_fixedRecip(fx(2.0)), 0x8000);
  EXPECT_EQ(sgl_fixedRecip(3), 0x7FFFFFFF);            // d >> 2 is 0
  const int32_t a[4] = {fx(1.0), fx(2.0), fx(-1.0), fx(0.5)};
  const int32_t b[4] = {fx(3.0), fx(0.5), fx(4.0), fx(2.0)};
  EXPECT_EQ(sgl_dot4(a, b), fx(1.0));
  struct Log2Case {
    uint32_t n;
    int k;
  };
  for (Log2Case c : {Log2Case{1, 0}, {2, 1}, {3, 0}, {4, 2}, {512, 9}, {1024, 10}, {2048, 0}, {0, 0}}) {
    EXPECT_EQ(sgl_log2PowerOfTwo(c.n), c.k) << c.n;
  }
  // The line through (1, 10) and (3, 20) at x = 2 is 15.
  EXPECT_EQ(sgl_lerpAtParam(fx(2.0), fx(1.0), fx(10.0), fx(3.0), fx(20.0)), fx(15.0));
}

TEST(FixedMatrix, MultiplyMatchesADoubleReference) {
  int32_t a[16], b[16], out[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = fx((i * 7 % 11) / 4.0 - 1.0);
    b[i] = fx((i * 5 % 13) / 8.0 - 0.75);
  }
  sgl_matrixMultiply(out, a, b);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += (a[4 * k + r] / 65536.0) * (b[4 * c + k] / 65536.0);
      EXPECT_NEAR(out[4 * c + r] / 65536.0, s, 4.0 / 65536.0) << r << "," << c;
    }
  }
  int32_t v[3] = {fx(1.0), fx(2.0), fx(3.0)};
  int32_t t[3];
  sgl_transformVec3(t, a, v);
  for (int r = 0; r < 3; ++r) {
    double s = (a[r] + 2.0 * a[4 + r] + 3.0 * a[8 + r]) / 65536.0;
    EXPECT_NEAR(t[r] / 65536.0, s, 3.0 / 65536.0);
  }
}

TEST(FixedMatrix, NormalMatrixIsTheInverseTranspose) {
  // Scale (2, 4, 0.5) then a rotation about z by 90 degrees: the inverse transpose of the upper
  // 3×3 holds the reciprocal scales in the same rotated places.
  const int32_t m[16] = {0, fx(2.0), 0, 0, fx(-4.0), 0, 0, 0, 0, 0, fx(0.5), 0, 0, 0, 0, fx(1.0)};
  int32_t n[16];
  sgl_normalMatrix(n, m, 0);
  const double expected[16] = {0, 0.5, 0, 0, -0.25, 0, 0, 0, 0, 0, 2.0, 0, 0, 0, 0, 0};
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(n[i] / 65536.0, expected[i], 1e-3) << i;
  // Rescaling makes the third row a unit vector.
  sgl_normalMatrix(n, m, 1);
  EXPECT_NEAR(n[10] / 65536.0, 1.0, 1e-3);
  EXPECT_NEAR(n[1] / 65536.0, 0.25, 1e-3);
  // A singular matrix is not refused: the cofactors are scaled by 0x7FFFFFFF.
  const int32_t zero[16] = {};
  sgl_normalMatrix(n, zero, 0);
  EXPECT_EQ(n[0], 0);
}

TEST(FixedMatrix, RowsOrthogonalWithinOneHundredth) {
  const int32_t identity[16] = {fx(1), 0, 0, 0, 0, fx(1), 0, 0, 0, 0, fx(1), 0, 0, 0, 0, fx(1)};
  EXPECT_EQ(sgl_rowsOrthogonal(identity), 1);
  int32_t skew[16];
  std::copy(identity, identity + 16, skew);
  skew[4] = 655;  // row 0 · row 1 = 655: still orthogonal
  EXPECT_EQ(sgl_rowsOrthogonal(skew), 1);
  skew[4] = 700;
  EXPECT_EQ(sgl_rowsOrthogonal(skew), 0);
}
