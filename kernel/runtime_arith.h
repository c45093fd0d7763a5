// The kernel's arithmetic routines for compiled code: 64-bit compare, multiply and divide, the
// 32-bit divide with Java's rules, and the unsigned divides the compiler's code uses. A zero divisor
// raises ArithmeticException (runtime code 1).
#pragma once

#include <cstdint>

namespace vorn {

// -1, 0 or 1 by signed comparison.
int32_t VornRT_lcmp(int64_t a, int64_t b);
// The low 64 bits of the product.
int64_t VornRT_lmul(int64_t a, int64_t b);
// Truncated toward zero; MIN_VALUE / -1 gives MIN_VALUE.
int64_t VornRT_ldiv(int64_t a, int64_t b);
int32_t VornRT_idiv(int32_t a, int32_t b);

// Unsigned 64-bit divide: the quotient, or the remainder when wantRemainder is set.
uint64_t VornRT_uldivmod(uint64_t a, uint64_t b, int32_t wantRemainder);
// A 64-bit dividend whose high word is below the divisor, so that the quotient fits 32 bits.
uint32_t VornRT_udiv64by32(uint64_t a, uint32_t b);
uint32_t VornRT_udiv32(uint32_t a, uint32_t b);

}  // namespace vorn
