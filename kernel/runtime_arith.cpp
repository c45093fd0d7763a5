/*
 * Forwards the long compare and multiply to jarith; each divide first hands a zero divisor to
 * VornRT_throwByCode with the arithmetic code, before dividing.
 */
#include "kernel/runtime_arith.h"

#include "kernel/exceptions.h"
#include "kernel/java_arith.h"
#include "kernel/vorn_assert.h"

namespace vorn {

int32_t VornRT_lcmp(int64_t a, int64_t b) { return jarith::lcmp(a, b); }

int64_t VornRT_lmul(int64_t a, int64_t b) { return jarith::lmul(a, b); }

int64_t VornRT_ldiv(int64_t a, int64_t b) {
  if (b == 0) VornRT_throwByCode(kRuntimeArithmetic);
  return jarith::ldiv(a, b);
}

int32_t VornRT_idiv(int32_t a, int32_t b) {
  if (b == 0) VornRT_throwByCode(kRuntimeArithmetic);
  return jarith::idiv(a, b);
}

// With 17 and 5 this gives 2 when wantRemainder is set and 3 when it is not.
uint64_t VornRT_uldivmod(uint64_t a, uint64_t b, int32_t wantRemainder) {
  if (b == 0) VornRT_throwByCode(kRuntimeArithmetic);
  return wantRemainder != 0 ? a % b : a / b;
}

uint32_t VornRT_udiv64by32(uint64_t a, uint32_t b) {
  if (b == 0) VornRT_throwByCode(kRuntimeArithmetic);
  // The high word must be below b: with a = 2^32 and b = 2 the high word 1 is below 2, and the
  // quotient 2^31 fits.
  VORN_ASSERT((a >> 32) < b);
  return static_cast<uint32_t>(a / b);
}

uint32_t VornRT_udiv32(uint32_t a, uint32_t b) {
  if (b == 0) VornRT_throwByCode(kRuntimeArithmetic);
  return a / b;
}

}  // namespace vorn
