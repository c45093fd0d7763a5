#include "kernel/native_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(Utf16ToAsciiTest, CopiesCutsAndReplaces) {
  const std::u16string hello = u"hello";
  struct Case {
    int32_t capacity;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {0, 6, nullptr},        // size query writes nothing
      {4, -1, "hel"},         // cut: capacity - 1 characters and a terminator
      {5, -1, "hell"},
      {6, 6, "hello"},        // exactly enough
      {100, 6, "hello"},
      {1, -1, ""},
      {-5, 6, nullptr},       // a negative capacity is no room
  };
  for (const Case& c : cases) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Vorn_utf16ToAscii(hello.data(), 5, buffer, c.capacity), c.result) << c.capacity;
    if (c.text == nullptr) {
      EXPECT_EQ(buffer[0], 'x');
    } else {
      EXPECT_STREQ(buffer, c.text);
    }
  }
  const char16_t odd[] = {0, u'a', 255, 256, 0x20AC};
  char buffer[8];
  EXPECT_EQ(Vorn_utf16ToAscii(odd, 5, buffer, 8), 6);
  EXPECT_EQ(std::string(buffer), std::string("?a\xff??"));
}

TEST(AsciiToUtf16Test, WidensUpToCountOrNul) {
  char16_t buffer[8] = {};
  EXPECT_EQ(Vorn_asciiToUtf16("abc\0def", 7, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::u16string(buffer, 3), u"abc");
  EXPECT_EQ(Vorn_asciiToUtf16("\xe9x", 2, buffer, sizeof buffer), 2);
  EXPECT_EQ(buffer[0], 0xE9);  // bytes are unsigned
  EXPECT_EQ(Vorn_asciiToUtf16("abcd", 4, nullptr, 0), 4);
  EXPECT_EQ(Vorn_asciiToUtf16("abcd", 4, buffer, 7), -1);
  EXPECT_EQ(Vorn_asciiToUtf16("abcd", 4, buffer, 8), 4);
  EXPECT_EQ(Vorn_asciiToUtf16("abcd", -1, buffer, 8), 0);
}

TEST(Utf16ToUtf8Test, EncodesModifiedUtf8AndCutsWholeUnits) {
  const char16_t text[] = {u'A', 0, 0x7FF, 0x800, 0xFFFF};
  char buffer[16];
  EXPECT_EQ(Vorn_utf16ToUtf8(text, 5, nullptr, 0), 12);
  EXPECT_EQ(Vorn_utf16ToUtf8(text, 5, buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer, 11), std::string("A\xC0\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 11));
  // Each capacity keeps only the whole units that fit together with the terminator.
  struct Case {
    int32_t capacity;
    size_t written;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 3}, Case{7, 5}, Case{11, 8}}) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Vorn_utf16ToUtf8(text, 5, buffer, c.capacity), -1) << c.capacity;
    EXPECT_EQ(std::strlen(buffer), c.written) << c.capacity;
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(Vorn_utf16ToUtf8(text, 5, buffer, 0), -1);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(Crc32Test, MatchesZlib) {
  std::vector<uint8_t> data(1000);
  std::iota(data.begin(), data.end(), 7);
  for (const uint32_t length : {0u, 1u, 3u, 31u, 1000u}) {
    for (const uint32_t start : {0u, 0x12345678u}) {
      EXPECT_EQ(Vorn_crc32(start, data.data(), length),
                static_cast<uint32_t>(crc32(start, data.data(), length)))
          << length << " " << start;
    }
  }
  EXPECT_EQ(Vorn_crc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  // Continuing over a split gives the value of the whole.
  const uint32_t first = Vorn_crc32(0, data.data(), 400);
  EXPECT_EQ(Vorn_crc32(first, data.data() + 400, 600), Vorn_crc32(0, data.data(), 1000));
}

// Every alignment of source and destination, every short length, both directions of overlap.
TEST(MemmoveTest, CopiesAtEveryAlignmentAndOverlap) {
  alignas(4) uint8_t area[160];
  alignas(4) uint8_t expected[160];
  for (int src = 0; src < 8; ++src) {
    for (int dst = 0; dst < 80; dst += 5) {
      for (const uint32_t count : {0u, 1u, 3u, 4u, 31u, 32u, 33u, 70u}) {
        std::iota(area, area + sizeof area, 0);
        std::memcpy(expected, area, sizeof area);
        std::memmove(expected + dst, expected + src, count);
        VornRT_memmoveOverlapping(area + src, area + dst, count);
        ASSERT_EQ(std::memcmp(area, expected, sizeof area), 0) << src << " " << dst << " " << count;
        if (dst <= src) {
          std::iota(area, area + sizeof area, 0);
          VornRT_memmove(area + src, area + dst, count);
          ASSERT_EQ(std::memcmp(area, expected, sizeof area), 0) << src << " " << dst << " " << count;
        } else {
          std::iota(area, area + sizeof area, 0);
          VornRT_memmoveBackward(area + src, area + dst, count);
          ASSERT_EQ(std::memcmp(area, expected, sizeof area), 0) << src << " " << dst << " " << count;
        }
      }
    }
  }
}

TEST(ZeroFillAndCompareTest, WorkAtEveryAlignment) {
  alignas(4) uint8_t a[64];
  alignas(4) uint8_t b[64];
  for (int offset = 0; offset < 4; ++offset) {
    for (const uint32_t count : {0u, 1u, 5u, 40u}) {
      std::memset(a, 0xAB, sizeof a);
      VornRT_zeroFill(a + offset, count);
      for (uint32_t i = 0; i < sizeof a; ++i) {
        const bool cleared = i >= static_cast<uint32_t>(offset) && i < offset + count;
        ASSERT_EQ(a[i], cleared ? 0 : 0xAB) << offset << " " << count << " " << i;
      }
    }
  }
  std::iota(a, a + 64, 0);
  std::iota(b, b + 64, 0);
  for (int pa = 0; pa < 4; ++pa) {
    for (int pb = 0; pb < 4; ++pb) {
      EXPECT_EQ(VornRT_bytesEqual(a + pa, b + pb, 40), pa == pb ? 1 : 0);
    }
  }
  EXPECT_EQ(VornRT_bytesEqual(a, b, 0), 1);
  b[37] ^= 1;
  EXPECT_EQ(VornRT_bytesEqual(a + 1, b + 1, 40), 0);
  EXPECT_EQ(VornRT_bytesEqual(a + 1, b + 1, 36), 1);
}

}  // namespace
