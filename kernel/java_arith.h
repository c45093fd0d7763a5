// Java's arithmetic where C++ differs from it or leaves the result undefined: division and
// remainder (MIN_VALUE / -1 overflows in C++, and divides by zero trap), shifts (Java masks the
// count to 5 or 6 bits), conversions from floating point to integers (Java saturates and maps NaN to
// 0), float and double comparisons (fcmpl/dcmpl answer -1 for NaN, fcmpg/dcmpg 1) and the
// floating-point remainder (fmod semantics, as the JVM defines drem). Integer overflow wraps.
//
// The callers have tested the divisor for zero before calling the division helpers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::jarith {

inline int32_t iadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t isub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t imul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t ineg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline int64_t ladd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t lsub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t lmul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int64_t lneg(int64_t a) { return static_cast<int64_t>(0ull - static_cast<uint64_t>(a)); }

// MIN_VALUE / -1 is MIN_VALUE and MIN_VALUE % -1 is 0 in Java; the other quotients truncate toward
// zero as in C++.
inline int32_t idiv(int32_t a, int32_t b) { return b == -1 ? ineg(a) : a / b; }
inline int32_t irem(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t ldiv(int64_t a, int64_t b) { return b == -1 ? lneg(a) : a / b; }
inline int64_t lrem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline int32_t ishl(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31)); }
inline int32_t ishr(int32_t a, int32_t n) { return a >> (n & 31); }
inline int32_t iushr(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (n & 31)); }
inline int64_t lshl(int64_t a, int32_t n) { return static_cast<int64_t>(static_cast<uint64_t>(a) << (n & 63)); }
inline int64_t lshr(int64_t a, int32_t n) { return a >> (n & 63); }
inline int64_t lushr(int64_t a, int32_t n) { return static_cast<int64_t>(static_cast<uint64_t>(a) >> (n & 63)); }

// Floating point to integer: NaN gives 0, values beyond the range give its nearest end, the rest
// truncate toward zero.
template <typename I, typename F>
inline I toInteger(F v) {
  if (std::isnan(v)) return 0;
  // The bounds as F: MIN is exact (a power of two), MAX + 1 likewise.
  constexpr F kMin = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F kLimit = -kMin;  // 2^31 or 2^63
  if (v <= kMin) return std::numeric_limits<I>::min();
  if (v >= kLimit) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}
inline int32_t f2i(float v) { return toInteger<int32_t>(v); }
inline int64_t f2l(float v) { return toInteger<int64_t>(v); }
inline int32_t d2i(double v) { return toInteger<int32_t>(v); }
inline int64_t d2l(double v) { return toInteger<int64_t>(v); }

// fcmpl/dcmpl give -1 and fcmpg/dcmpg give 1 when either value is NaN.
template <typename F>
inline int32_t fcmp(F a, F b, int32_t nanResult) {
  if (a > b) return 1;
  if (a < b) return -1;
  if (a == b) return 0;
  return nanResult;
}
inline int32_t lcmp(int64_t a, int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// The JVM's frem/drem: the sign of the dividend, truncated quotient (C's fmod).
inline float frem(float a, float b) { return std::fmod(a, b); }
inline double drem(double a, double b) { return std::fmod(a, b); }

}  // namespace vorn::jarith
