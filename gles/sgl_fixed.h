// 16.16 fixed-point arithmetic shared by every stage of the renderer.
//
// A value v stands for v / 65536. Products are formed in 64 bits and shifted right by 16
// (arithmetic shift: rounds toward minus infinity); a sum of products shifts each product before
// adding, and sums wrap around in 32 bits as the renderer's integer arithmetic always has.
// Matrices are 16 words in column order: element (row r, column c) is word 4c + r.
#pragma once

#include <cstdint>

inline constexpr int32_t kSglOne = 0x10000;

// a × b >> 16 with a 64-bit product, truncated to 32 bits.
constexpr int32_t sgl_fixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// Sum and difference with 32-bit wrap-around.
constexpr int32_t sgl_wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sgl_wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// 1/d in 16.16: 0x40000000 / (d >> 2), or 0x7FFFFFFF when d >> 2 is 0.
constexpr int32_t sgl_fixedRecip(int32_t d) {
  int32_t q = d >> 2;
  return q == 0 ? 0x7FFFFFFF : 0x40000000 / q;
}

// a × b / 65536 truncated toward zero.
int32_t sgl_fixedMulRound(int32_t a, int32_t b);
int32_t sgl_dot4(const int32_t* a, const int32_t* b);
void sgl_setVec3(int32_t* p, int32_t x, int32_t y, int32_t z);
void sgl_setVec4(int32_t* p, int32_t x, int32_t y, int32_t z, int32_t w);
// out[r] = m[r]·v[0] + m[4+r]·v[1] + m[8+r]·v[2] for r = 0..2 (upper 3×3 only).
void sgl_transformVec3(int32_t* out, const int32_t* m, const int32_t* v);
// out = a × b; out must be neither a nor b.
void sgl_matrixMultiply(int32_t* out, const int32_t* a, const int32_t* b);
// Inverse transpose of the upper 3×3 of m (only the upper 3×3 of out is meaningful).
void sgl_normalMatrix(int32_t* out, const int32_t* m, int rescale);
int sgl_rowsOrthogonal(const int32_t* m);

// Float to 16.16: f × 65536 + 0.5 truncated toward zero; above 32767.0 saturates to 0x7FFFFFFF,
// below -32768.0 to 0x80000000, and NaN becomes 0.
int32_t sgl_floatToFixed(float f);
void sgl_floatMatrixToFixed(int32_t* out, const float* in);
// A float to a 32-bit integer, truncated toward zero, saturating outside the int32 range (NaN: 0).
int32_t sgl_floatToIntSaturate(double f);

// Scales v to unit length: each component × sgl_fixedInvSqrt(x² + y² + z²) >> 16, each square a
// 64-bit product shifted right by 16. A vector too long for a 32-bit squared length is halved
// first until it fits, so its direction survives.
void sgl_normalize3(int32_t* v);

int32_t sgl_fixedSqrt(int32_t x);
int32_t sgl_fixedInvSqrt(int32_t x);
int32_t sgl_fixedPow(int32_t x, int32_t y);
int32_t sgl_lerpAtParam(int32_t x, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int sgl_log2PowerOfTwo(uint32_t n);

// The tables behind sgl_fixedInvSqrt and sgl_fixedPow.
extern const uint16_t sgl_invSqrtSeeds[8];
extern const uint16_t sgl_log2Table[33];
extern const uint16_t sgl_exp2Table[9];
