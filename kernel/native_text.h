// Text conversions, CRC-32 and memory routines shared by the natives and the kernel.
//
// Counts and capacities arrive from native callers as signed 32-bit words; a negative count is
// treated as empty and a negative capacity as no room. Every size is computed in 64 bits, so no
// count near 2^31 wraps into a small buffer size.
#pragma once

#include <cstdint>

// Copies count UTF-16 units into an 8-bit buffer of capacity bytes with a terminator. A unit that is
// 0 or 256 and above becomes '?'. Capacity 0 (or no buffer): returns count + 1, the size needed,
// and writes nothing. Otherwise writes min(count, capacity - 1) bytes and the terminator and returns
// count + 1, or -1 when the text was cut.
int32_t Vorn_utf16ToAscii(const char16_t* units, int32_t count, char* buffer, int32_t capacity);

// Widens bytes (as Latin-1) up to count or the first 0 byte, without a terminator. Returns the number
// of units; -1 when a non-null buffer of capacityBytes bytes cannot hold them. A null buffer asks
// for the number of units needed.
int32_t Vorn_asciiToUtf16(const char* bytes, int32_t count, char16_t* buffer, int32_t capacityBytes);

// Number of modified-UTF-8 bytes of one UTF-16 unit: 1 for 1..127, 2 for 0 and 128..2047, else 3.
inline uint32_t Vorn_utf8Length(char16_t unit) {
  if (unit >= 1 && unit <= 0x7f) return 1;
  return unit <= 0x7ff ? 2 : 3;
}

// Encodes UTF-16 units as modified UTF-8 with a terminator. A unit is written only when it and the
// terminator both fit; at the first that does not, the terminator is written there and the result
// is -1. Otherwise the result is the number of bytes + 1. A null buffer returns the size needed
// (bytes + 1) and writes nothing.
int32_t Vorn_utf16ToUtf8(const char16_t* units, int32_t count, char* buffer, int32_t capacity);

// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320, register inverted before and
// after), continuing from start; a count of 0 returns start. The same value as zlib's crc32.
uint32_t Vorn_crc32(uint32_t start, const uint8_t* bytes, uint32_t count);

// Forward copy of count bytes from source to destination (eight words per step when both addresses
// are word aligned). Safe for overlapping areas only when the destination lies below the source.
void VornRT_memmove(const void* source, void* destination, uint32_t count);

// Backward copy, for overlapping moves to a higher address.
void VornRT_memmoveBackward(const void* source, void* destination, uint32_t count);

// Copies in whichever direction keeps an overlapping move intact.
void VornRT_memmoveOverlapping(const void* source, void* destination, uint32_t count);

// Clears count bytes.
void VornRT_zeroFill(void* address, uint32_t count);

// 1 when the two ranges hold the same bytes, else 0; word-wise when both share their alignment.
int32_t VornRT_bytesEqual(const void* a, const void* b, uint32_t count);
