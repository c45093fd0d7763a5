// The 4x4 matrix algorithms shared by Transform (single-precision float) and FixedMatrix (16.16):
// identity and affine tests, the product with its 3x4 path for affine operands, and the inverse by
// cofactors. The arithmetic is a policy, so both matrix types run the same code.
//
// Matrices are 16 values in row order: element (r, c) is m[4r + c]; points are column vectors.
#pragma once

#include <cstdint>

#include "m3g/values.h"

namespace vorn::m3g::matrix4 {

struct FloatArith {
  using T = float;
  static constexpr T kOne = 1.0f;
  static T mul(T a, T b) { return a * b; }
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T neg(T a) { return -a; }
  // Singular only when the determinant is exactly zero: there is no tolerance, and a NaN
  // determinant gives a NaN inverse.
  static bool reciprocal(T det, T* r) {
    if ((det < 0.0f ? -det : det) == 0.0f) return false;
    *r = 1.0f / det;
    return true;
  }
};

struct FixedArith {
  using T = int32_t;
  static constexpr T kOne = 0x10000;
  static T mul(T a, T b) { return m3g_fixedMul(a, b); }
  static T add(T a, T b) { return m3g_wrapAdd(a, b); }
  static T sub(T a, T b) { return m3g_wrapSub(a, b); }
  static T neg(T a) { return m3g_wrapSub(0, a); }
  // 1 / det in 16.16 as 2^30 / (det >> 2), which cannot overflow. A determinant of magnitude
  // below 4 units has no usable reciprocal there (det >> 2 is 0 or -1), so it counts as singular.
  static bool reciprocal(T det, T* r) {
    if (det > -4 && det < 4) return false;
    *r = 0x40000000 / (det >> 2);
    return true;
  }
};

template <class A>
bool isIdentity(const typename A::T* m) {
  using T = typename A::T;
  const T one = A::kOne;
  return m[0] == one && m[1] == 0 && m[2] == 0 && m[3] == 0 &&  //
         m[4] == 0 && m[5] == one && m[6] == 0 && m[7] == 0 &&  //
         m[8] == 0 && m[9] == 0 && m[10] == one && m[11] == 0 &&  //
         m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == one;
}

template <class A>
bool isAffine(const typename A::T* m) {
  return m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == A::kOne;
}

template <class A>
void setIdentity(typename A::T* m) {
  using T = typename A::T;
  const T one = A::kOne;
  const T id[16] = {one, 0, 0, 0, 0, one, 0, 0, 0, 0, one, 0, 0, 0, 0, one};
  for (int i = 0; i < 16; ++i) m[i] = id[i];
}

// out := a x b (out may be a or b). Two affine operands take the 3x4 path: rows 0 to 2 with three
// products per element and a fourth (b's m[15]) in column 3, the bottom row set. Each row is
// formed as a combination of b's rows, which the compiler turns into vector operations.
template <class A>
void product(const typename A::T* a, const typename A::T* b, typename A::T* out) {
  using T = typename A::T;
  T r[16];
  const bool affine = isAffine<A>(a) && isAffine<A>(b);
  const int rows = affine ? 3 : 4;
  for (int row = 0; row < rows; ++row) {
    const T a0 = a[4 * row], a1 = a[4 * row + 1], a2 = a[4 * row + 2], a3 = a[4 * row + 3];
    T* o = r + 4 * row;
    for (int c = 0; c < 4; ++c) o[c] = A::add(A::add(A::mul(a0, b[c]), A::mul(a1, b[4 + c])), A::mul(a2, b[8 + c]));
    if (affine) {
      o[3] = A::add(o[3], A::mul(a3, b[15]));
    } else {
      for (int c = 0; c < 4; ++c) o[c] = A::add(o[c], A::mul(a3, b[12 + c]));
    }
  }
  if (affine) {
    r[12] = 0;
    r[13] = 0;
    r[14] = 0;
    r[15] = A::kOne;
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

// m := m x b, or b x m when `before`; an identity operand skips the product. True when m was
// written (an identity m takes b's values), false when nothing changed (b is the identity). The
// product after m tests m first, the product before it tests b first.
template <class A>
bool multiplyInPlace(typename A::T* m, const typename A::T* b, bool before) {
  const bool identityM = isIdentity<A>(m);
  if ((before || !identityM) && isIdentity<A>(b)) return false;
  if (identityM) {
    for (int i = 0; i < 16; ++i) m[i] = b[i];
  } else if (before) {
    product<A>(b, m, m);
  } else {
    product<A>(m, b, m);
  }
  return true;
}

// The inverse by cofactors: element (i, j) of the inverse is the cofactor of element (j, i)
// times 1 / det. Returns false (m unchanged) when the matrix is singular.
template <class A>
bool invert(typename A::T* m) {
  using T = typename A::T;
  auto M = [m](int r, int c) { return m[4 * r + c]; };
  // 2x2 minor of columns ca < cb over rows ri < rj.
  auto d2 = [&](int ca, int cb, int ri, int rj) { return A::sub(A::mul(M(ri, ca), M(rj, cb)), A::mul(M(rj, ca), M(ri, cb))); };
  // 3x3 minor of rows r0 < r1 < r2 and columns l < ca < cb, along column l.
  auto d3 = [&](int l, int ca, int cb, int r0, int r1, int r2) {
    return A::add(A::sub(A::mul(M(r0, l), d2(ca, cb, r1, r2)), A::mul(M(r1, l), d2(ca, cb, r0, r2))),
                  A::mul(M(r2, l), d2(ca, cb, r0, r1)));
  };
  // minor[4j + i]: the determinant of m without row j and column i.
  T minor[16];
  T det;
  const bool affine = isAffine<A>(m);
  if (affine) {
    // The bottom row (0, 0, 0, 1) reduces the minors of rows 0-2 to 2x2 minors of the 3x3 part.
    for (int j = 0; j < 3; ++j) {
      const int ri = j == 0 ? 1 : 0, rj = j == 2 ? 1 : 2;
      minor[4 * j + 0] = d2(1, 2, ri, rj);
      minor[4 * j + 1] = d2(0, 2, ri, rj);
      minor[4 * j + 2] = d2(0, 1, ri, rj);
    }
    minor[12] = d3(1, 2, 3, 0, 1, 2);
    minor[13] = d3(0, 2, 3, 0, 1, 2);
    minor[14] = d3(0, 1, 3, 0, 1, 2);
    det = A::add(A::sub(A::mul(M(0, 0), minor[0]), A::mul(M(1, 0), minor[4])), A::mul(M(2, 0), minor[8]));
  } else {
    static constexpr int kRowsWithout[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    for (int j = 0; j < 4; ++j) {
      const int* r = kRowsWithout[j];
      minor[4 * j + 0] = d3(1, 2, 3, r[0], r[1], r[2]);
      minor[4 * j + 1] = d3(0, 2, 3, r[0], r[1], r[2]);
      minor[4 * j + 2] = d3(0, 1, 3, r[0], r[1], r[2]);
      minor[4 * j + 3] = d3(0, 1, 2, r[0], r[1], r[2]);
    }
    det = A::sub(A::add(A::sub(A::mul(M(0, 0), minor[0]), A::mul(M(1, 0), minor[4])), A::mul(M(2, 0), minor[8])),
                 A::mul(M(3, 0), minor[12]));
  }
  T r;
  if (!A::reciprocal(det, &r)) return false;
  const T negR = A::neg(r);
  const int rows = affine ? 3 : 4;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < 4; ++j) m[4 * i + j] = A::mul(minor[4 * j + i], ((i + j) & 1) ? negR : r);
  if (affine) {
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = A::kOne;
  }
  return true;
}

}  // namespace vorn::m3g::matrix4
