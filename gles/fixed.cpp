// 16.16 fixed-point routines: products, matrices, square roots and powers from small tables.
#include "gles/sgl_fixed.h"

#include <cmath>

// T[i] = floor(65536 / sqrt(2 + i/4)): seeds of the inverse square root per 3-bit mantissa.
const uint16_t sgl_invSqrtSeeds[8] = {46340, 43690, 41448, 39519, 37837, 36352, 35030, 33842};

// TL[i] = floor(65536 × (1 − log2(1 + i/32))); TL[0] is 65535 because 65536 does not fit.
const uint16_t sgl_log2Table[33] = {
    65535, 62626, 59804, 57063, 54399, 51809, 49287, 46831, 44438, 42103, 39825,
    37600, 35426, 33301, 31223, 29190, 27199, 25250, 23340, 21467, 19631, 17831,
    16063, 14328, 12625, 10951, 9307,  7691,  6102,  4539,  3001,  1488,  0};

// TE[j] = floor(65536 × 2^(−j/8)); TE[0] is 65535 for the same reason.
const uint16_t sgl_exp2Table[9] = {65535, 60096, 55108, 50535, 46340, 42494, 38967, 35733, 32768};

namespace {

int highestBit(uint32_t x) { return 31 - __builtin_clz(x); }

}  // namespace

int32_t sgl_fixedMulRound(int32_t a, int32_t b) {
  int64_t p = static_cast<int64_t>(a) * b;
  int32_t r = static_cast<int32_t>(p >> 16);
  if (p < 0 && (p & 0xFFFF) != 0) r = sgl_wrapAdd(r, 1);
  return r;
}

int32_t sgl_dot4(const int32_t* a, const int32_t* b) {
  int32_t s = 0;
  for (int i = 0; i < 4; ++i) s = sgl_wrapAdd(s, sgl_fixedMulRound(a[i], b[i]));
  return s;
}

void sgl_setVec3(int32_t* p, int32_t x, int32_t y, int32_t z) {
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

void sgl_setVec4(int32_t* p, int32_t x, int32_t y, int32_t z, int32_t w) {
  sgl_setVec3(p, x, y, z);
  p[3] = w;
}

void sgl_transformVec3(int32_t* out, const int32_t* m, const int32_t* v) {
  int32_t x = v[0], y = v[1], z = v[2];  // v may be out
  for (int r = 0; r < 3; ++r) {
    out[r] = sgl_wrapAdd(sgl_wrapAdd(sgl_fixedMul(m[r], x), sgl_fixedMul(m[4 + r], y)),
                         sgl_fixedMul(m[8 + r], z));
  }
}

void sgl_matrixMultiply(int32_t* out, const int32_t* a, const int32_t* b) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      int32_t s = 0;
      for (int k = 3; k >= 0; --k) s = sgl_wrapAdd(s, sgl_fixedMul(a[4 * k + r], b[4 * c + k]));
      out[4 * c + r] = s;
    }
  }
}

void sgl_normalMatrix(int32_t* out, const int32_t* m, int rescale) {
  auto mul = sgl_fixedMul;
  auto sub = sgl_wrapSub;
  for (int i = 0; i < 16; ++i) out[i] = 0;
  out[0] = sub(mul(m[10], m[5]), mul(m[9], m[6]));
  out[4] = sub(mul(m[2], m[9]), mul(m[1], m[10]));
  out[8] = sub(mul(m[1], m[6]), mul(m[2], m[5]));
  out[1] = sub(mul(m[6], m[8]), mul(m[4], m[10]));
  out[5] = sub(mul(m[0], m[10]), mul(m[2], m[8]));
  out[9] = sub(mul(m[2], m[4]), mul(m[0], m[6]));
  out[2] = sub(mul(m[4], m[9]), mul(m[5], m[8]));
  out[6] = sub(mul(m[1], m[8]), mul(m[0], m[9]));
  out[10] = sub(mul(m[0], m[5]), mul(m[1], m[4]));
  int32_t det = sgl_wrapAdd(sgl_wrapAdd(mul(m[0], out[0]), mul(m[4], out[4])), mul(m[8], out[8]));
  // A singular matrix is not an error: its reciprocal is 0x7FFFFFFF and the result is scaled by it.
  int32_t r = sgl_fixedRecip(det);
  static constexpr int kUpper[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  for (int i : kUpper) out[i] = mul(out[i], r);
  if (rescale) {
    int32_t s = sgl_wrapAdd(sgl_wrapAdd(mul(out[2], out[2]), mul(out[6], out[6])),
                            mul(out[10], out[10]));
    if (s != kSglOne) {
      int32_t k = sgl_fixedInvSqrt(s);
      for (int i = 0; i < 16; ++i) out[i] = mul(out[i], k);
    }
  }
}

int sgl_rowsOrthogonal(const int32_t* m) {
  static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& p : kPairs) {
    int i = p[0], j = p[1];
    int32_t d = sgl_wrapAdd(sgl_wrapAdd(sgl_fixedMul(m[i], m[j]), sgl_fixedMul(m[4 + i], m[4 + j])),
                            sgl_fixedMul(m[8 + i], m[8 + j]));
    if (d > 655 || d < -655) return 0;
  }
  return 1;
}

int32_t sgl_floatToFixed(float f) {
  if (std::isnan(f)) return 0;
  if (f > 32767.0f) return INT32_MAX;
  if (f < -32768.0f) return INT32_MIN;
  // In range the scaled value lies within (-2^31 - 0.5, 2^31 - 65535.5): the conversion is defined.
  return static_cast<int32_t>(static_cast<double>(f) * 65536.0 + 0.5);
}

void sgl_floatMatrixToFixed(int32_t* out, const float* in) {
  for (int i = 0; i < 16; ++i) out[i] = sgl_floatToFixed(in[i]);
}

int32_t sgl_floatToIntSaturate(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(f);
}

int32_t sgl_fixedSqrt(int32_t x) {
  // Digit by digit; the strict compare makes res the largest integer with res² < x.
  int32_t bit = x < 0x10000 ? 0x4000 : x < 0x1000000 ? 0x400000 : 0x40000000;
  int32_t rem = x;
  int32_t res = 0;
  while (bit != 0) {
    int32_t t = bit + res;
    if (rem > t) {
      rem -= t;
      res = (res >> 1) | bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  return res * 256 + 255;
}

int32_t sgl_fixedInvSqrt(int32_t x) {
  if (x == 0) return 0x7FFFFFFF;
  if (x == kSglOne) return kSglOne;
  uint32_t ux = static_cast<uint32_t>(x);
  int m = highestBit(ux);
  int i = m < 3 ? 0 : static_cast<int>((ux >> (m - 3)) & 7);
  int32_t y = 2 * sgl_invSqrtSeeds[i];
  int e = 15 - m;
  if (e <= 0) {
    y >>= (-e) / 2;
  } else {
    y <<= (e + 1) / 2;
  }
  if ((m & 1) == 0) y = static_cast<int32_t>((static_cast<int64_t>(y) * 46340) >> 16);
  for (int step = 0; step < 3; ++step) {
    int32_t yx = sgl_fixedMul(y, x);
    int32_t yyx = sgl_fixedMul(yx, y);
    y = sgl_fixedMul(sgl_wrapSub(0x30000, yyx), y >> 1);
  }
  return y;
}

int32_t sgl_fixedPow(int32_t x, int32_t y) {
  if (y == 0 || x == kSglOne) return kSglOne;
  if (x <= 0) return 0;
  // Callers pass bases below 1.0; a larger base is taken as 1.0.
  if (x > kSglOne) return kSglOne;
  uint32_t low = static_cast<uint32_t>(x) & 0xFFFF;
  int k = 15 - highestBit(low);
  uint32_t n = low << k;  // bit 15 leads
  int i = static_cast<int>((n >> 10) & 31);
  int32_t f = static_cast<int32_t>(n & 0x3FF);
  int32_t L = sgl_log2Table[i] +
              ((f * 64 * (static_cast<int32_t>(sgl_log2Table[i + 1]) - sgl_log2Table[i])) >> 16);
  // v = -log2(x^y) in 16.16, in 64 bits so that large exponents cannot wrap.
  int64_t v = ((static_cast<int64_t>(y) * L) >> 16) + static_cast<int64_t>(k) * y;
  if (v >= 0x200000) return 0;
  // A negative exponent gives a power above 1.0: saturate at 1.0.
  if (v < 0) return kSglOne;
  int j = static_cast<int>((v & 0xFFFF) >> 13);
  int32_t g = static_cast<int32_t>(v & 0x1FFF) * 8;
  int32_t E = sgl_exp2Table[j] +
              ((g * (static_cast<int32_t>(sgl_exp2Table[j + 1]) - sgl_exp2Table[j])) >> 16);
  return E >> static_cast<int>(v >> 16);
}

int32_t sgl_lerpAtParam(int32_t x, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t slope = sgl_fixedMul(sgl_wrapSub(y1, y0), sgl_fixedRecip(sgl_wrapSub(x1, x0)));
  return sgl_wrapAdd(sgl_wrapSub(sgl_fixedMul(slope, x), sgl_fixedMul(x0, slope)), y0);
}

int sgl_log2PowerOfTwo(uint32_t n) {
  for (int k = 1; k <= 10; ++k) {
    if (n == (1u << k)) return k;
  }
  return 0;
}

void sgl_normalize3(int32_t* v) {
  auto lengthSquared = [v] {
    int64_t s = 0;
    for (int c = 0; c < 3; ++c) s += (static_cast<int64_t>(v[c]) * v[c]) >> 16;
    return s;
  };
  int64_t len2 = lengthSquared();
  while (len2 > INT32_MAX) {
    for (int c = 0; c < 3; ++c) v[c] >>= 1;
    len2 = lengthSquared();
  }
  const int32_t k = sgl_fixedInvSqrt(static_cast<int32_t>(len2));
  for (int c = 0; c < 3; ++c) v[c] = sgl_fixedMul(v[c], k);
}
