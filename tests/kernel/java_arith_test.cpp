// Java arithmetic edge cases: the results the JVM defines where C++ overflows, traps or leaves the
// value undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/java_arith.h"

namespace vorn::jarith {
namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kLongMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kLongMax = std::numeric_limits<int64_t>::max();
const float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
const double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// In C++, kIntMin / -1 overflows, which is undefined and often traps. Java wraps it to kIntMin
// with remainder 0. The other rows check that quotients truncate toward zero and remainders take
// the dividend's sign: -7 / 2 = -3 and -7 % 2 = -1.
TEST(JavaArith, DivisionAndRemainderOfMinValueByMinusOne) {
  struct Case { int32_t a, b, q, r; };
  const Case cases[] = {
      {kIntMin, -1, kIntMin, 0}, {7, -2, -3, 1}, {-7, 2, -3, -1}, {-7, -2, 3, -1},
      {kIntMin, 1, kIntMin, 0}, {kIntMax, -1, -kIntMax, 0}, {0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idiv(c.a, c.b), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(irem(c.a, c.b), c.r) << c.a << " % " << c.b;
  }
  EXPECT_EQ(ldiv(kLongMin, -1), kLongMin);
  EXPECT_EQ(lrem(kLongMin, -1), 0);
  EXPECT_EQ(ldiv(-7, 2), -3);
  EXPECT_EQ(lrem(-7, 2), -1);
  EXPECT_EQ(ineg(kIntMin), kIntMin);
  EXPECT_EQ(lneg(kLongMin), kLongMin);
  EXPECT_EQ(iadd(kIntMax, 1), kIntMin);
  // 0x10000 * 0x10000 = 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(imul(0x10000, 0x10000), 0);
  // kLongMax * 2 = 2^64 - 2, which wraps to -2.
  EXPECT_EQ(lmul(kLongMax, 2), -2);
}

// Java keeps only the low 5 bits of an int shift count and the low 6 bits of a long one. So 33 &
// 31 = 1 and -1 & 31 = 31.
TEST(JavaArith, ShiftCountsAreMasked) {
  EXPECT_EQ(ishl(1, 32), 1);
  EXPECT_EQ(ishl(1, 33), 2);
  EXPECT_EQ(ishl(1, -1), kIntMin);
  EXPECT_EQ(ishr(-8, 33), -4);
  EXPECT_EQ(iushr(-1, 28), 15);
  // 60 & 31 = 28, and -1 >>> 28 leaves four one bits, which is 15.
  EXPECT_EQ(iushr(-1, 60), 15);
  EXPECT_EQ(lshl(1, 64), 1);
  EXPECT_EQ(lshl(1, 63), kLongMin);
  // 127 & 63 = 63, and arithmetically shifting the minimum long by 63 fills every bit, giving -1.
  EXPECT_EQ(lshr(kLongMin, 127), -1);
  EXPECT_EQ(lushr(-1, 124), 15);
  // 3 << 31 drops the upper one bit, leaving only bit 31 set.
  EXPECT_EQ(ishl(3, 31), kIntMin);
}

// NaN becomes 0, out-of-range values clamp to the target type's bounds, and in-range values
// truncate toward zero (-1.9 gives -1).
TEST(JavaArith, FloatingToIntegerSaturatesAndMapsNaNToZero) {
  EXPECT_EQ(f2i(kFloatNaN), 0);
  EXPECT_EQ(d2i(kDoubleNaN), 0);
  EXPECT_EQ(f2l(kFloatNaN), 0);
  EXPECT_EQ(d2l(kDoubleNaN), 0);
  EXPECT_EQ(d2i(kInf), kIntMax);
  EXPECT_EQ(d2i(-kInf), kIntMin);
  EXPECT_EQ(d2i(3e9), kIntMax);
  EXPECT_EQ(d2i(-3e9), kIntMin);
  EXPECT_EQ(d2i(2147483647.9), kIntMax);
  EXPECT_EQ(d2i(-2147483648.9), kIntMin);
  EXPECT_EQ(d2i(-1.9), -1);
  // 2147483520 is the largest float below 2^31, so it converts exactly. 2147483648.0f equals 2^31
  // and clamps.
  EXPECT_EQ(f2i(2147483520.0f), 2147483520);
  EXPECT_EQ(f2i(2147483648.0f), kIntMax);
  EXPECT_EQ(f2l(1e30f), kLongMax);
  EXPECT_EQ(f2l(-1e30f), kLongMin);
  EXPECT_EQ(d2l(9.3e18), kLongMax);
  EXPECT_EQ(d2l(-9.3e18), kLongMin);
  EXPECT_EQ(d2l(-2.5), -2);
  // 2^63 - 1024 is the largest double below 2^63, so it converts exactly.
  EXPECT_EQ(d2l(9223372036854774784.0), 9223372036854774784LL);
}

// The third argument is the result when either operand is NaN, as in Java's fcmpl (-1) and fcmpg
// (1). 0.0 and -0.0 compare equal.
TEST(JavaArith, ComparisonsWithNaN) {
  EXPECT_EQ(fcmp(kFloatNaN, 1.0f, -1), -1);
  EXPECT_EQ(fcmp(kFloatNaN, 1.0f, 1), 1);
  EXPECT_EQ(fcmp(1.0, kDoubleNaN, -1), -1);
  EXPECT_EQ(fcmp(kDoubleNaN, kDoubleNaN, 1), 1);
  EXPECT_EQ(fcmp(0.0, -0.0, -1), 0);
  EXPECT_EQ(fcmp(2.0f, 1.0f, -1), 1);
  EXPECT_EQ(fcmp(1.0, 2.0, 1), -1);
  EXPECT_EQ(lcmp(kLongMin, kLongMax), -1);
  EXPECT_EQ(lcmp(5, 5), 0);
}

// -7.5 = -3 * 2.0 - 1.5, so the result follows the dividend's sign. A zero divisor or an infinite
// dividend gives NaN, and an infinite divisor returns the dividend.
TEST(JavaArith, RemainderKeepsTheDividendsSign) {
  EXPECT_EQ(drem(-7.5, 2.0), -1.5);
  EXPECT_EQ(frem(7.5f, -2.0f), 1.5f);
  EXPECT_TRUE(std::isnan(drem(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(drem(kInf, 1.0)));
  EXPECT_EQ(drem(3.0, kInf), 3.0);
}

}  // namespace
}  // namespace vorn::jarith
