#include "kernel/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vorn {

namespace {

template <class T>
bool readsBackAs(const char* text, size_t length, T value) {
  T back{};
  const auto r = std::from_chars(text, text + length, back, std::chars_format::scientific);
  return r.ec == std::errc() && back == value;
}

// Scientific text "d[.ddd]e[+-]xx" split into digits and exponent.
int splitScientific(const char* text, const char* end, char* digits, int32_t* exponent) {
  int n = 0;
  const char* p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  // p: 'e', a sign, then the exponent's digits up to end.
  const bool negative = p + 1 < end && p[1] == '-';
  int32_t e = 0;
  for (p += 2; p < end; ++p) e = e * 10 + (*p - '0');
  *exponent = negative ? -e : e;
  return n;
}

template <class T>
int shortest(T value, char* digits, int32_t* exponent) {
  char text[64];
  // The shortest text that reads back as value, the closest of that length (ties to even).
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  int n = splitScientific(text, r.ptr, digits, exponent);
  if (n == 1) {
    // The closest decimal of up to two digits that still reads back as value is the value rounded
    // to two digits: when one digit lies within the values that read back, the interval around
    // the value is wide and symmetric (subnormal spacing; a binade boundary never leaves one digit
    // that close), so the closer two-digit decimal lies within it as well.
    char two[64];
    const auto r2 = std::to_chars(two, two + sizeof two, value, std::chars_format::scientific, 1);
    if (readsBackAs(two, static_cast<size_t>(r2.ptr - two), value)) {
      n = splitScientific(two, r2.ptr, digits, exponent);
    }
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  return n;
}

}  // namespace

int shortestDecimal(double value, bool isFloat, char* digits, int32_t* exponent) {
  return isFloat ? shortest(static_cast<float>(value), digits, exponent) : shortest(value, digits, exponent);
}

bool parseDecimal(const char* text, size_t length, bool isFloat, double* value) {
  if (length == 0 || length > kMaxParseText || text[0] < '1' || text[0] > '9') return false;
  const char* end = text + length;
  const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
  if (e == nullptr) return false;
  std::from_chars_result r;
  if (isFloat) {
    float f = 0;
    r = std::from_chars(text, end, f, std::chars_format::scientific);
    *value = f;
  } else {
    r = std::from_chars(text, end, *value, std::chars_format::scientific);
  }
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // The value is left unset: the exponent tells overflow from underflow (the first digit is
    // not zero).
    *value = e[1] == '-' ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return false;
  }
  return true;
}

}  // namespace vorn
