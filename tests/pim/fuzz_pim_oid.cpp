// Fuzz target: the UID reader over any UTF-16 text. The identifier it reads is the value of the
// hexadecimal digits it stops after, and writing that identifier in lower-case hexadecimal reads
// back to the same identifier.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pim/jpl_pim.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const CEOID oid = jpl_pim_parseOidChars(text.data(), static_cast<int32_t>(text.size()));
  if (oid == 0) return 0;
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(oid));
  const std::u16string again(digits, digits + n);
  check(jpl_pim_parseOidChars(again.data(), n) == oid);
  const std::u16string prefixed = u"  0x" + again;
  check(jpl_pim_parseOidChars(prefixed.data(), static_cast<int32_t>(prefixed.size())) == oid);
  return 0;
}
