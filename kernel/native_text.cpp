#include "kernel/native_text.h"

#include <array>
#include <cstddef>

namespace {

// Words of memory that also hold other types (objects, strings, pixels).
using AliasWord = uint32_t __attribute__((may_alias));

constexpr int32_t kTooLarge = -1;

// A result that must fit a signed 32-bit word; larger ones cannot be described and count as failure.
int32_t resultOrFail(int64_t value) { return value > INT32_MAX ? kTooLarge : static_cast<int32_t>(value); }

// Eight tables for taking eight bytes a step: table 0 is the byte-wise table, table k the CRC of
// a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables makeCrcTables() {
  CrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    for (size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
  return t;
}

constexpr CrcTables kCrcTables = makeCrcTables();

uint32_t littleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool wordAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

}  // namespace

int32_t Vorn_utf16ToAscii(const char16_t* units, int32_t count, char* buffer, int32_t capacity) {
  if (count < 0 || units == nullptr) count = 0;
  const int64_t needed = int64_t{count} + 1;
  if (capacity <= 0 || buffer == nullptr) return resultOrFail(needed);
  const int32_t n = count < capacity - 1 ? count : capacity - 1;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    buffer[i] = (u == 0 || u >= 256) ? '?' : static_cast<char>(u);
  }
  buffer[n] = '\0';
  return n < count ? kTooLarge : resultOrFail(needed);
}

int32_t Vorn_asciiToUtf16(const char* bytes, int32_t count, char16_t* buffer, int32_t capacityBytes) {
  if (bytes == nullptr || count < 0) count = 0;
  int32_t n = 0;
  while (n < count && bytes[n] != '\0') ++n;
  if (buffer == nullptr) return n;
  if (capacityBytes < 0 || int64_t{n} * 2 > capacityBytes) return kTooLarge;
  for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
  return n;
}

int32_t Vorn_utf16ToUtf8(const char16_t* units, int32_t count, char* buffer, int32_t capacity) {
  if (units == nullptr || count < 0) count = 0;
  if (buffer == nullptr) {
    int64_t size = 1;
    for (int32_t i = 0; i < count; ++i) size += Vorn_utf8Length(units[i]);
    return resultOrFail(size);
  }
  if (capacity <= 0) return kTooLarge;  // not even the terminator fits
  int64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    const uint32_t len = Vorn_utf8Length(u);
    if (pos + len + 1 > capacity) {
      buffer[pos] = '\0';
      return kTooLarge;
    }
    if (len == 1) {
      buffer[pos] = static_cast<char>(u);
    } else if (len == 2) {
      buffer[pos] = static_cast<char>(0xC0 | (u >> 6));
      buffer[pos + 1] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      buffer[pos] = static_cast<char>(0xE0 | (u >> 12));
      buffer[pos + 1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      buffer[pos + 2] = static_cast<char>(0x80 | (u & 0x3F));
    }
    pos += len;
  }
  buffer[pos] = '\0';
  return resultOrFail(pos + 1);
}

uint32_t Vorn_crc32(uint32_t start, const uint8_t* bytes, uint32_t count) {
  if (count == 0 || bytes == nullptr) return start;
  const auto& t = kCrcTables;
  uint32_t c = ~start;
  // Eight bytes a step (PNG image data runs to hundreds of kilobytes), then byte by byte.
  for (; count >= 8; count -= 8, bytes += 8) {
    const uint32_t low = c ^ littleEndian32(bytes);
    const uint32_t high = littleEndian32(bytes + 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; count > 0; --count, ++bytes) c = t[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
  return ~c;
}

void VornRT_memmove(const void* source, void* destination, uint32_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  if (wordAligned(d) && wordAligned(s)) {
    // Eight words are loaded before any is stored, so a move to a lower address stays intact.
    while (count >= 32) {
      const auto* sw = reinterpret_cast<const AliasWord*>(s);
      auto* dw = reinterpret_cast<AliasWord*>(d);
      const uint32_t w0 = sw[0], w1 = sw[1], w2 = sw[2], w3 = sw[3];
      const uint32_t w4 = sw[4], w5 = sw[5], w6 = sw[6], w7 = sw[7];
      dw[0] = w0; dw[1] = w1; dw[2] = w2; dw[3] = w3;
      dw[4] = w4; dw[5] = w5; dw[6] = w6; dw[7] = w7;
      s += 32;
      d += 32;
      count -= 32;
    }
    while (count >= 4) {
      *reinterpret_cast<AliasWord*>(d) = *reinterpret_cast<const AliasWord*>(s);
      s += 4;
      d += 4;
      count -= 4;
    }
  }
  while (count-- > 0) *d++ = *s++;
}

void VornRT_memmoveBackward(const void* source, void* destination, uint32_t count) {
  auto* d = static_cast<uint8_t*>(destination) + count;
  auto* s = static_cast<const uint8_t*>(source) + count;
  if (wordAligned(d) && wordAligned(s)) {
    while (count >= 32) {
      s -= 32;
      d -= 32;
      const auto* sw = reinterpret_cast<const AliasWord*>(s);
      auto* dw = reinterpret_cast<AliasWord*>(d);
      const uint32_t w0 = sw[0], w1 = sw[1], w2 = sw[2], w3 = sw[3];
      const uint32_t w4 = sw[4], w5 = sw[5], w6 = sw[6], w7 = sw[7];
      dw[7] = w7; dw[6] = w6; dw[5] = w5; dw[4] = w4;
      dw[3] = w3; dw[2] = w2; dw[1] = w1; dw[0] = w0;
      count -= 32;
    }
    while (count >= 4) {
      s -= 4;
      d -= 4;
      *reinterpret_cast<AliasWord*>(d) = *reinterpret_cast<const AliasWord*>(s);
      count -= 4;
    }
  }
  while (count-- > 0) *--d = *--s;
}

void VornRT_memmoveOverlapping(const void* source, void* destination, uint32_t count) {
  const auto s = reinterpret_cast<uintptr_t>(source);
  const auto d = reinterpret_cast<uintptr_t>(destination);
  if (d > s && d - s < count) {
    VornRT_memmoveBackward(source, destination, count);
  } else {
    VornRT_memmove(source, destination, count);
  }
}

void VornRT_zeroFill(void* address, uint32_t count) {
  auto* d = static_cast<uint8_t*>(address);
  while (count > 0 && !wordAligned(d)) {
    *d++ = 0;
    --count;
  }
  auto* dw = reinterpret_cast<AliasWord*>(d);
  for (; count >= 4; count -= 4) *dw++ = 0;
  d = reinterpret_cast<uint8_t*>(dw);
  while (count-- > 0) *d++ = 0;
}

int32_t VornRT_bytesEqual(const void* a, const void* b, uint32_t count) {
  auto* p = static_cast<const uint8_t*>(a);
  auto* q = static_cast<const uint8_t*>(b);
  if (((reinterpret_cast<uintptr_t>(p) ^ reinterpret_cast<uintptr_t>(q)) & 3) == 0) {
    while (count > 0 && !wordAligned(p)) {
      if (*p++ != *q++) return 0;
      --count;
    }
    for (; count >= 4; count -= 4, p += 4, q += 4) {
      if (*reinterpret_cast<const AliasWord*>(p) != *reinterpret_cast<const AliasWord*>(q)) return 0;
    }
  }
  while (count-- > 0) {
    if (*p++ != *q++) return 0;
  }
  return 1;
}
