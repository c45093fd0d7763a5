// Base64 (RFC 4648): groups of three bytes as four characters of six bits, most significant first.
#include "pim/jpl_base64.h"

#include <cstdlib>
#include <cstring>

namespace {

// Indexed by a six-bit value (0 to 63); the encoder's shifts and masks keep every index in that
// range.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits of a character, or -1 outside the alphabet (padding included).
int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

char* jpl_base64_encode(const uint8_t* bytes, int32_t count) {
  // Null bytes with a count of 0 are accepted and give a text holding only the terminator.
  if (count < 0 || (bytes == nullptr && count > 0)) return nullptr;
  const uint64_t n = static_cast<uint64_t>(count);
  // Four characters for each whole group of three, four more for a padded last group, and one for
  // the terminator. For count 5: 4 * 1 + 1 + 4 = 9. Working in 64 bits keeps the sum from
  // overflowing.
  const uint64_t size = 4 * (n / 3) + 1 + (n % 3 != 0 ? 4 : 0);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) return nullptr;
  char* out = text;
  uint64_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // The three bytes form a 24-bit value whose four six-bit slices, highest first, pick the
    // characters.
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  // A single leftover byte yields two characters and two pads; two leftover bytes yield three
  // characters and one pad.
  if (n - i == 1) {
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (n - i == 2) {
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  *out = 0;
  return text;
}

int32_t jpl_base64_decode(const char* text, uint8_t** out) {
  if (out == nullptr) return -1;
  *out = nullptr;
  if (text == nullptr) return -1;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  // A length of 4k + 1 cannot come from any byte count. The last test keeps the decoded length
  // within the int32 result.
  if (n == 0 || n % 4 == 1 || n / 4 * 3 > INT32_MAX - 3) return -1;
  size_t fullGroups = n / 4;
  size_t shortChars = 0;  // significant characters of a last group that is short
  if (n % 4 != 0) {
    shortChars = n % 4;
  } else if (in[n - 1] == '=') {
    shortChars = in[n - 2] == '=' ? 2 : 3;
    --fullGroups;
  }
  const size_t missing = shortChars == 0 ? 0 : 4 - shortChars;
  const size_t groups = fullGroups + (shortChars != 0 ? 1 : 0);
  // Each significant character short of four removes a byte. For example, 6 unpadded characters
  // give fullGroups 1, shortChars 2, missing 2, so 2 * 3 - 2 = 4 bytes; 8 characters ending in two
  // pads give the same 4.
  const size_t length = groups * 3 - missing;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length));
  if (bytes == nullptr) return -1;
  uint8_t* w = bytes;
  for (size_t g = 0; g < fullGroups; ++g) {
    const unsigned char* c = in + 4 * g;
    const int a = sextet(c[0]), b = sextet(c[1]), d = sextet(c[2]), e = sextet(c[3]);
    // Only -1 is negative, so one test of the OR catches a bad or padding character anywhere in
    // the group.
    if ((a | b | d | e) < 0) {
      std::free(bytes);
      return -1;
    }
    const uint32_t v = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 | static_cast<uint32_t>(d) << 6 |
                       static_cast<uint32_t>(e);
    *w++ = static_cast<uint8_t>(v >> 16);
    *w++ = static_cast<uint8_t>(v >> 8);
    *w++ = static_cast<uint8_t>(v);
  }
  if (shortChars != 0) {
    // The short group's significant characters are checked like any other: padding or other bytes
    // among them make the text malformed.
    const unsigned char* c = in + 4 * fullGroups;
    const int a = sextet(c[0]), b = sextet(c[1]);
    // With only two significant characters, d is 0 so it cannot turn the check negative.
    const int d = shortChars == 3 ? sextet(c[2]) : 0;
    if ((a | b | d) < 0) {
      std::free(bytes);
      return -1;
    }
    *w++ = static_cast<uint8_t>(a << 2 | b >> 4);
    if (shortChars == 3) *w++ = static_cast<uint8_t>((b & 15) << 4 | d >> 2);
  }
  *out = bytes;
  return static_cast<int32_t>(length);
}

void jpl_base64_free(void* buffer) { std::free(buffer); }
