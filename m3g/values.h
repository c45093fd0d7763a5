// Number conversions shared by the engine: float to integer and to 16.16, 16.16 products, and the
// value functions the property setters and getters of several classes use.
//
// Every float-to-integer conversion of the engine goes through the saturating conversion of Java
// (NaN gives 0, values beyond the int range its nearest end): a plain C++ cast of such a value is
// undefined behaviour.
#pragma once

#include <cstdint>

#include "kernel/java_arith.h"

// Truncation toward zero, saturating; NaN gives 0.
inline int32_t m3g_floatToInt(float f) { return vorn::jarith::f2i(f); }
inline int32_t m3g_doubleToInt(double d) { return vorn::jarith::d2i(d); }

// Float to 16.16: the single-precision product with 65536.0, truncated (saturating).
inline int32_t m3g_floatToFixed(float f) { return m3g_floatToInt(f * 65536.0f); }
// 16.16 to float: exact for every value of 24 significant bits or fewer.
inline float m3g_fixedToFloat(int32_t x) { return static_cast<float>(x) * 1.5258789e-5f; }

// The 16.16 product: the 64-bit product shifted right arithmetically by 16 (toward minus
// infinity), truncated to 32 bits.
inline int32_t m3g_fixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(a) * b >> 16)));
}
// Sums of 16.16 values wrap around in 32 bits.
inline int32_t m3g_wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t m3g_wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// lo when x >= lo is false (NaN included), else x when x <= hi, else hi.
inline float m3g_clampf(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x <= hi ? x : hi;
}

// Rounding half away from zero; 0x7FFFFFFF at or above 2^31, -0x7FFFFFFF at or below -2^31, and
// 0 for NaN.
inline int32_t m3g_roundToInt(float x) {
  if (x >= 2147483648.0f) return 0x7FFFFFFF;
  if (x <= -2147483648.0f) return -0x7FFFFFFF;
  return m3g_floatToInt(x < 0.0f ? x - 0.5f : x + 0.5f);
}

// 0xAARRGGBB from n 16.16 channels: one channel is alpha over white, four are red, green, blue
// and alpha, any other count red, green and blue with opaque alpha. Each channel is clamped to
// [0, 1.0] and rounded to 8 bits, halves upward.
inline uint32_t m3g_packColor(const int32_t* channels, int n) {
  auto byte = [](int32_t c) -> uint32_t {
    const int64_t clamped = c < 0 ? 0 : (c > 0x10000 ? 0x10000 : c);
    return static_cast<uint32_t>((((clamped * 0xFF0000) >> 16) + 0x8000) >> 16);
  };
  if (n == 1) return byte(channels[0]) << 24 | 0x00FFFFFFu;
  const uint32_t alpha = n == 4 ? byte(channels[3]) : 0xFFu;
  return alpha << 24 | byte(channels[0]) << 16 | byte(channels[1]) << 8 | byte(channels[2]);
}

// The channels of 0x..RRGGBB as 16.16 values c x 257 (0 gives 0, 255 gives 0xFFFF); the alpha byte
// likewise when withAlpha, else 0.
inline void m3g_unpackColor(uint32_t argb, bool withAlpha, int32_t* out) {
  out[0] = static_cast<int32_t>((argb >> 16 & 0xFF) * 257);
  out[1] = static_cast<int32_t>((argb >> 8 & 0xFF) * 257);
  out[2] = static_cast<int32_t>((argb & 0xFF) * 257);
  out[3] = withAlpha ? static_cast<int32_t>((argb >> 24) * 257) : 0;
}

// An animated value clamped to [0, hi] (NaN gives 0) in 16.16, truncated.
inline int32_t m3g_clampedFixed(float v, float hi) { return m3g_floatToInt(m3g_clampf(v, 0.0f, hi) * 65536.0f); }
