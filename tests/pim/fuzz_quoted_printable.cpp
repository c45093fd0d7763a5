// Fuzz target: the quoted-printable byte encoder into a buffer of exactly its capacity (the first
// input byte picks the capacity). It must never write past the capacity, succeed exactly when the
// whole output fits, and its output must be printable lines of at most 68 characters with soft
// breaks that decode to the input again.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pim/jpl_pim_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The output length by the rules: printable ASCII other than '=' as itself, a space or tab as
// itself before column 64, anything else as =XX; a soft break once a line reaches 65 columns.
int64_t expectedLength(const uint8_t* bytes, int32_t count) {
  int64_t length = 0;
  int column = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    const bool plain = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && column < 64);
    length += plain ? 1 : 3;
    column += plain ? 1 : 3;
    if (column >= 65) {
      length += 3;
      column = 0;
    }
  }
  return length;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const uint8_t* bytes = data + 1;
  const int32_t count = static_cast<int32_t>(size - 1);
  // Capacities around the smallest allowed (3 x count + 3) and around the whole output.
  const int32_t slack = static_cast<int32_t>(data[0] % 64) - 8;
  const int32_t whole = 3 * count + 3 * (count / 22 + 1);
  const int32_t capacity = (data[0] & 64 ? whole : 3 * count + 3) + slack;
  if (capacity <= 0) return 0;
  std::vector<char> out(static_cast<size_t>(capacity));  // exactly the capacity
  int32_t length = capacity;
  const int64_t needed = expectedLength(bytes, count);
  const bool fits = capacity >= 3 * static_cast<int64_t>(count) + 3 && capacity >= needed;
  const int32_t ok = jpl_pim_qpEncodeChar(bytes, count, out.data(), &length);
  check(ok == (fits ? 1 : 0));
  if (!ok) return 0;
  check(length == needed);
  std::vector<uint8_t> decoded;
  int32_t lineLength = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = out[static_cast<size_t>(i)];
    if (c == '=') {
      check(i + 2 < length);
      if (out[static_cast<size_t>(i) + 1] == '\r') {
        check(out[static_cast<size_t>(i) + 2] == '\n');
        check(lineLength + 1 <= 68);  // up to 64 columns, a last =XX, then "="
        lineLength = 0;
      } else {
        const int hi = hexValue(out[static_cast<size_t>(i) + 1]);
        const int lo = hexValue(out[static_cast<size_t>(i) + 2]);
        check(hi >= 0 && lo >= 0);
        decoded.push_back(static_cast<uint8_t>(hi * 16 + lo));
        lineLength += 3;
      }
      i += 2;
      continue;
    }
    check((c >= 33 && c <= 126) || c == ' ' || c == '\t');
    decoded.push_back(static_cast<uint8_t>(c));
    ++lineLength;
  }
  check(decoded.size() == static_cast<size_t>(count) && std::equal(decoded.begin(), decoded.end(), bytes));
  return 0;
}
