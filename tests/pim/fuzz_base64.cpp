// Fuzz target: Base64 decoding of any text, and the round trips: the bytes of a text that decodes
// encode to a text that decodes to the same bytes, and any bytes encode to a text that decodes to
// them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pim/jpl_base64.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Encodes and decodes `bytes`; the result must be the bytes again (nothing to decode for none).
void roundTrip(const uint8_t* bytes, size_t size) {
  char* text = jpl_base64_encode(bytes, static_cast<int32_t>(size));
  check(text != nullptr);
  check(std::strlen(text) == (size + 2) / 3 * 4);
  uint8_t* back = nullptr;
  const int32_t n = jpl_base64_decode(text, &back);
  if (size == 0) {
    check(n == -1 && back == nullptr);
  } else {
    check(n == static_cast<int32_t>(size) && std::memcmp(back, bytes, size) == 0);
  }
  jpl_base64_free(back);
  jpl_base64_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // decoding stops at a zero byte
  uint8_t* decoded = nullptr;
  const int32_t n = jpl_base64_decode(text.c_str(), &decoded);
  if (n < 0) {
    check(decoded == nullptr);
  } else {
    check(n > 0 && static_cast<size_t>(n) <= std::strlen(text.c_str()) * 3 / 4);
    roundTrip(decoded, static_cast<size_t>(n));
    jpl_base64_free(decoded);
  }
  roundTrip(data, size);
  return 0;
}
