// The converter classes' natives over Java arrays made on a test heap: the checks of the slices
// that come from Java, and conversions through the natives agreeing with the port's converters.
#include "port/vorn_os_charconv.h"

#include "kernel/kni.h"
#include "port/jpl_charconv.h"
#include "tests/kernel/heap_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <optional>
#include <vector>

namespace vorn::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Chars = std::vector<uint16_t>;

constexpr int kNoThrow = -1;
constexpr uint16_t kCharFill = 0xEEEE;
constexpr uint8_t kByteFill = 0xEE;
constexpr int32_t kConsumedFill = -7;

// "中文中文" in GB2312.
const Bytes kGbText = {0xD6, 0xD0, 0xCE, 0xC4, 0xD6, 0xD0, 0xCE, 0xC4};

class CharConvNatives : public ::testing::Test, public HeapFixture {
 protected:
  void SetUp() override {
    startHeap(false);
    roots.emplace();
  }
  void TearDown() override {
    roots.reset();
    stopHeap();
  }

  // A new array of the class, kept alive (and moved along) by a root entry for the whole test. The
  // tests hold the rooted slot itself, so a collection that moves the array cannot leave them a
  // stale pointer.
  ArrayObject*& newArray(ClassObject* arrayClass, size_t length) {
    ArrayObject*& slot = kept.emplace_back(
        heap::VornRT_newArray(static_cast<int32_t>(length), arrayClass));
    roots->push(&slot);
    return slot;
  }
  ArrayObject*& byteArray(const Bytes& bytes) {
    ArrayObject*& a = newArray(kernelClasses().byteArray, bytes.size());
    std::copy(bytes.begin(), bytes.end(), a->elements<uint8_t>());
    return a;
  }
  ArrayObject*& charArray(const Chars& chars) {
    ArrayObject*& a = newArray(kernelClasses().charArray, chars.size());
    std::copy(chars.begin(), chars.end(), a->elements<uint16_t>());
    return a;
  }
  ArrayObject*& intArray(size_t length) {
    ArrayObject*& a = newArray(kernelClasses().intArray, length);
    std::fill_n(a->elements<int32_t>(), length, kConsumedFill);
    return a;
  }
  static Bytes bytesOf(const ArrayObject* a) {
    const uint8_t* e = a->elements<uint8_t>();
    return Bytes(e, e + a->length);
  }
  static Chars charsOf(const ArrayObject* a) {
    const uint16_t* e = a->elements<uint16_t>();
    return Chars(e, e + a->length);
  }

  // The exception code of what call throws (0, 1 or 20), or kNoThrow.
  template <class Call>
  int thrownCode(Call&& call) {
    try {
      call();
    } catch (const JavaThrow& t) {
      const KernelClasses& k = kernelClasses();
      const ClassObject* cls = classOf(t.exception);
      if (cls == k.nullPointerException) return kKniNullPointer;
      if (cls == k.arrayIndexOutOfBoundsException) return kKniArrayIndexOutOfBounds;
      if (cls == k.indexOutOfBoundsException) return kKniIndexOutOfBounds;
      return 99;
    }
    return kNoThrow;
  }

  std::optional<NativeRootScope> roots;
  std::deque<ArrayObject*> kept;  // stable addresses for the root entries
};

// ---- Slices from Java ----

struct SliceCase {
  const char* what;
  int32_t srcOffset;
  int32_t srcLength;
  int32_t dstOffset;
  int expected;  // exception code, or kNoThrow
};

// Against a source of 8 elements and a destination of 6.
const SliceCase kSliceCases[] = {
    {"whole slices", 0, 8, 0, kNoThrow},
    {"empty source at its end, no room at the destination's end", 8, 0, 6, kNoThrow},
    {"inner slices", 2, 4, 5, kNoThrow},
    {"negative source offset", -1, 2, 0, kKniIndexOutOfBounds},
    {"negative source length", 0, -1, 0, kKniIndexOutOfBounds},
    {"source one past its end", 7, 2, 0, kKniIndexOutOfBounds},
    {"empty source beyond its end", 9, 0, 0, kKniIndexOutOfBounds},
    {"offset + length wraps in 32 bits", INT32_MAX, 2, 0, kKniIndexOutOfBounds},
    {"length + offset wraps in 32 bits", 1, INT32_MAX, 0, kKniIndexOutOfBounds},
    {"most negative offset and length", INT32_MIN, INT32_MIN, 0, kKniIndexOutOfBounds},
    {"negative destination offset", 0, 2, -1, kKniIndexOutOfBounds},
    {"destination offset beyond its end", 0, 2, 7, kKniIndexOutOfBounds},
    {"most negative destination offset", 0, 2, INT32_MIN, kKniIndexOutOfBounds},
    {"largest destination offset", 0, 2, INT32_MAX, kKniIndexOutOfBounds},
};

TEST_F(CharConvNatives, DecodeChecksTheSlices) {
  ArrayObject*& src = byteArray(kGbText);
  ArrayObject*& dst = charArray(Chars(6, kCharFill));
  ArrayObject*& consumed = intArray(1);
  for (const SliceCase& c : kSliceCases) {
    std::fill_n(dst->elements<uint16_t>(), 6, kCharFill);
    consumed->elements<int32_t>()[0] = kConsumedFill;
    int32_t result = -2;
    EXPECT_EQ(thrownCode([&] {
                result = OPL_os_charConvDecode(nullptr, kCodePageGb2312, src, c.srcOffset,
                                               c.srcLength, dst, c.dstOffset, consumed);
              }),
              c.expected)
        << c.what;
    if (c.expected != kNoThrow) {
      EXPECT_EQ(charsOf(dst), Chars(6, kCharFill)) << c.what;
      EXPECT_EQ(consumed->elements<int32_t>()[0], kConsumedFill) << c.what;
      continue;
    }
    // The port's converter over the same slice and room.
    Chars expected(6, kCharFill);
    int expectedConsumed = kConsumedFill;
    const int n = jpl_charconv_decode(kCodePageGb2312, kGbText.data() + c.srcOffset, c.srcLength,
                                      expected.data() + c.dstOffset, 6 - c.dstOffset,
                                      &expectedConsumed);
    EXPECT_EQ(result, n) << c.what;
    EXPECT_EQ(charsOf(dst), expected) << c.what;
    EXPECT_EQ(consumed->elements<int32_t>()[0], expectedConsumed) << c.what;
  }
}

TEST_F(CharConvNatives, EncodeChecksTheSlices) {
  const Chars text = {0x4E2D, 0x6587, 0x41, 0x554A, 0x42, 0x4E2D, 0x43, 0x6587};
  ArrayObject*& src = charArray(text);
  ArrayObject*& dst = byteArray(Bytes(6, kByteFill));
  for (const SliceCase& c : kSliceCases) {
    std::fill_n(dst->elements<uint8_t>(), 6, kByteFill);
    int32_t result = -2;
    EXPECT_EQ(thrownCode([&] {
                result = OPL_os_charConvEncode(nullptr, kCodePageGb2312, src, c.srcOffset,
                                               c.srcLength, dst, c.dstOffset);
              }),
              c.expected)
        << c.what;
    if (c.expected != kNoThrow) {
      EXPECT_EQ(bytesOf(dst), Bytes(6, kByteFill)) << c.what;
      continue;
    }
    Bytes expected(6, kByteFill);
    const int n = jpl_charconv_encode(kCodePageGb2312, text.data() + c.srcOffset, c.srcLength,
                                      expected.data() + c.dstOffset, 6 - c.dstOffset);
    EXPECT_EQ(result, n) << c.what;
    EXPECT_EQ(bytesOf(dst), expected) << c.what;
  }
}

TEST_F(CharConvNatives, NullAndEmptyArraysThrow) {
  ArrayObject*& bytes = byteArray(kGbText);
  ArrayObject*& chars = charArray(Chars(6, kCharFill));
  ArrayObject*& consumed = intArray(1);
  ArrayObject*& noConsumed = intArray(0);
  const int id = kCodePageGb2312;
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvDecode(nullptr, id, nullptr, 0, 0, chars, 0, consumed); }),
            kKniNullPointer);
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvDecode(nullptr, id, bytes, 0, 2, nullptr, 0, consumed); }),
            kKniNullPointer);
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvDecode(nullptr, id, bytes, 0, 2, chars, 0, nullptr); }),
            kKniNullPointer);
  // Storing into element 0 of an empty array, as Java would.
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvDecode(nullptr, id, bytes, 0, 2, chars, 0, noConsumed); }),
            kKniArrayIndexOutOfBounds);
  // A null array wins over a bad slice of the other one.
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvDecode(nullptr, id, bytes, -1, 2, chars, 0, nullptr); }),
            kKniNullPointer);
  EXPECT_EQ(charsOf(chars), Chars(6, kCharFill));

  EXPECT_EQ(thrownCode([&] { OPL_os_charConvEncode(nullptr, id, nullptr, 0, 0, bytes, 0); }),
            kKniNullPointer);
  EXPECT_EQ(thrownCode([&] { OPL_os_charConvEncode(nullptr, id, chars, 0, 2, nullptr, 0); }),
            kKniNullPointer);
  EXPECT_EQ(bytesOf(bytes), kGbText);
}

TEST_F(CharConvNatives, UnsupportedIdsWriteNothing) {
  ArrayObject*& bytes = byteArray(kGbText);
  ArrayObject*& chars = charArray(Chars(6, kCharFill));
  ArrayObject*& consumed = intArray(1);
  for (const int id : {1252, 0, -1, 65001}) {
    EXPECT_EQ(OPL_os_charConvDecode(nullptr, id, bytes, 0, 6, chars, 0, consumed), -1) << id;
    EXPECT_EQ(charsOf(chars), Chars(6, kCharFill)) << id;
    EXPECT_EQ(consumed->elements<int32_t>()[0], kConsumedFill) << id;
    EXPECT_EQ(OPL_os_charConvEncode(nullptr, id, chars, 0, 6, bytes, 0), -1) << id;
    EXPECT_EQ(bytesOf(bytes), kGbText) << id;
  }
}

// ---- Rooms and consumed counts ----

TEST_F(CharConvNatives, DecodeStopsAtTheRoomAndCountsFromTheOffset) {
  // Room 3 (5 - 2) for four characters: three written, six bytes consumed.
  ArrayObject*& src = byteArray(kGbText);
  ArrayObject*& dst = charArray(Chars(5, kCharFill));
  ArrayObject*& consumed = intArray(2);
  EXPECT_EQ(OPL_os_charConvDecode(nullptr, kCodePageGb2312, src, 0, 8, dst, 2, consumed), 3);
  EXPECT_EQ(charsOf(dst), (Chars{kCharFill, kCharFill, 0x4E2D, 0x6587, 0x4E2D}));
  EXPECT_EQ(consumed->elements<int32_t>()[0], 6);
  EXPECT_EQ(consumed->elements<int32_t>()[1], kConsumedFill);

  // A lead byte at the end of the slice is left for the next call although the array goes on;
  // consumed counts bytes from srcOffset.
  ArrayObject*& split = byteArray({0x41, 0xB0, 0xA1, 0xB0, 0xA1});
  ArrayObject*& wide = charArray(Chars(8, kCharFill));
  EXPECT_EQ(OPL_os_charConvDecode(nullptr, kCodePageGb2312, split, 1, 3, wide, 0, consumed), 1);
  EXPECT_EQ(wide->elements<uint16_t>()[0], 0x554A);
  EXPECT_EQ(wide->elements<uint16_t>()[1], kCharFill);
  EXPECT_EQ(consumed->elements<int32_t>()[0], 2);

  // No room at all: nothing written, nothing consumed.
  EXPECT_EQ(OPL_os_charConvDecode(nullptr, kCodePageBig5, split, 0, 5, wide, 8, consumed), 0);
  EXPECT_EQ(consumed->elements<int32_t>()[0], 0);

  // A single-byte page takes one byte per character up to the room.
  ArrayObject*& latin = byteArray({0x41, 0xA4, 0xBD, 0x80, 0x42});
  EXPECT_EQ(OPL_os_charConvDecode(nullptr, kCodePageIso8859_15, latin, 1, 4, dst, 3, consumed), 2);
  EXPECT_EQ(dst->elements<uint16_t>()[3], 0x20AC);
  EXPECT_EQ(dst->elements<uint16_t>()[4], 0x0153);
  EXPECT_EQ(consumed->elements<int32_t>()[0], 2);
}

TEST_F(CharConvNatives, EncodeNeverSplitsAPairAtTheRoom) {
  ArrayObject*& src = charArray({0x41, 0x4E2D, 0x6587, 0x20AC});
  ArrayObject*& dst = byteArray(Bytes(5, kByteFill));
  // Two CJK characters into a room of 3 (5 - 2): 2 bytes, the third left alone.
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageGb2312, src, 1, 2, dst, 2), 2);
  EXPECT_EQ(bytesOf(dst), (Bytes{kByteFill, kByteFill, 0xD6, 0xD0, kByteFill}));
  // 'A' then a CJK character into a room of 2: the pair does not fit after the 'A'.
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageBig5, src, 0, 2, dst, 3), 1);
  EXPECT_EQ(dst->elements<uint8_t>()[3], 0x41);
  EXPECT_EQ(dst->elements<uint8_t>()[4], kByteFill);
  // A room of 1 takes no CJK character; a room of 0 nothing.
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageBig5, src, 1, 1, dst, 4), 0);
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageBig5, src, 0, 1, dst, 5), 0);
  EXPECT_EQ(dst->elements<uint8_t>()[4], kByteFill);
  // Single-byte pages: one byte per character up to the room; the euro is '?' in ISO-8859-2.
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageIso8859_2, src, 2, 2, dst, 0), 2);
  EXPECT_EQ(dst->elements<uint8_t>()[1], '?');
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageIso8859_15, src, 0, 4, dst, 2), 3);
  EXPECT_EQ(bytesOf(dst), (Bytes{'?', '?', 0x41, '?', '?'}));
}

// ---- Round trips ----

constexpr int kSingleBytePageIds[] = {
    kCodePageIso8859_2,  kCodePageIso8859_3,  kCodePageIso8859_4,  kCodePageIso8859_5,
    kCodePageIso8859_6,  kCodePageIso8859_7,  kCodePageIso8859_8,  kCodePageIso8859_9,
    kCodePageIso8859_10, kCodePageIso8859_11, kCodePageIso8859_13, kCodePageIso8859_14,
    kCodePageIso8859_15, kCodePageIso8859_16,
};

TEST_F(CharConvNatives, SingleBytePagesRoundTrip) {
  // Every byte, behind 3 bytes before the slice; the characters land at offset 2 of the array.
  Bytes all(3, 0x20);
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
  ArrayObject*& src = byteArray(all);
  ArrayObject*& chars = charArray(Chars(260, kCharFill));
  ArrayObject*& back = byteArray(Bytes(258, kByteFill));
  ArrayObject*& consumed = intArray(1);
  for (const int id : kSingleBytePageIds) {
    ASSERT_EQ(OPL_os_charConvDecode(nullptr, id, src, 3, 256, chars, 2, consumed), 256) << id;
    EXPECT_EQ(consumed->elements<int32_t>()[0], 256) << id;
    Chars expected(256);
    ASSERT_EQ(jpl_charconv_decode(id, all.data() + 3, 256, expected.data(), 256, nullptr), 256);
    const Chars got = charsOf(chars);
    EXPECT_EQ(Chars(got.begin() + 2, got.begin() + 258), expected) << id;
    EXPECT_EQ(got[259], kCharFill) << id;

    ASSERT_EQ(OPL_os_charConvEncode(nullptr, id, chars, 2, 256, back, 1), 256) << id;
    const Bytes encoded = bytesOf(back);
    EXPECT_EQ(encoded[0], kByteFill);
    EXPECT_EQ(encoded[257], kByteFill);
    for (int b = 0; b < 256; ++b) {
      const uint8_t want = expected[static_cast<size_t>(b)] == 0xFFFD ? '?' : static_cast<uint8_t>(b);
      EXPECT_EQ(encoded[static_cast<size_t>(b) + 1], want) << id << " byte " << b;
    }
  }
}

// What a double-byte page's cells do on a trip through both natives.
struct DbcsTrip {
  int decodable = 0;  // cells that decode to a character other than U+FFFD
  int samePair = 0;   // ... whose character encodes back to the same pair
  int sameChar = 0;   // ... to a pair (the same or another) that decodes to the same character
  int unencodable = 0;  // ... whose character the encoding index lacks ('?')
};

class CharConvDbcsTrip : public CharConvNatives {
 protected:
  DbcsTrip tripRows(int id, uint8_t firstLead, uint8_t lastLead, const Bytes& trails);
};

// Every lead byte of a double-byte page with every trail byte, row by row through the natives
// (the row behind one byte of the source array), each result compared with the port's converters;
// then each character that encoded to a pair is decoded again through the native.
DbcsTrip CharConvDbcsTrip::tripRows(int id, uint8_t firstLead, uint8_t lastLead,
                                    const Bytes& trails) {
  ArrayObject*& src = byteArray(Bytes(2 * trails.size() + 1, 0x20));
  ArrayObject*& chars = charArray(Chars(trails.size(), kCharFill));
  ArrayObject*& back = byteArray(Bytes(2 * trails.size(), kByteFill));
  ArrayObject*& consumed = intArray(1);
  DbcsTrip trip;
  const int32_t pairBytes = static_cast<int32_t>(2 * trails.size());
  const int32_t count = static_cast<int32_t>(trails.size());
  for (int lead = firstLead; lead <= lastLead; ++lead) {
    Bytes row;
    for (uint8_t trail : trails) {
      row.push_back(static_cast<uint8_t>(lead));
      row.push_back(trail);
    }
    std::copy(row.begin(), row.end(), src->elements<uint8_t>() + 1);
    EXPECT_EQ(OPL_os_charConvDecode(nullptr, id, src, 1, pairBytes, chars, 0, consumed), count);
    EXPECT_EQ(consumed->elements<int32_t>()[0], pairBytes);
    Chars expected(trails.size());
    jpl_charconv_decode(id, row.data(), pairBytes, expected.data(), count, nullptr);
    const Chars decoded(chars->elements<uint16_t>(), chars->elements<uint16_t>() + count);
    EXPECT_EQ(decoded, expected) << "lead " << lead;

    const int32_t encodedLength = OPL_os_charConvEncode(nullptr, id, chars, 0, count, back, 0);
    Bytes expectedBytes(static_cast<size_t>(pairBytes));
    EXPECT_EQ(encodedLength, jpl_charconv_encode(id, expected.data(), count, expectedBytes.data(),
                                                 pairBytes));
    expectedBytes.resize(static_cast<size_t>(std::max(encodedLength, 0)));
    const Bytes encoded(back->elements<uint8_t>(),
                        back->elements<uint8_t>() + std::max(encodedLength, 0));
    EXPECT_EQ(encoded, expectedBytes) << "lead " << lead;

    for (int32_t i = 0, at = 0; i < count && at < encodedLength; ++i) {
      const bool pair = encoded[at] >= 0x80;
      if (decoded[i] != 0xFFFD) {
        ++trip.decodable;
        if (!pair) {
          EXPECT_EQ(encoded[at], '?');
          ++trip.unencodable;
        } else {
          if (encoded[at] == row[2 * i] && encoded[at + 1] == row[2 * i + 1]) ++trip.samePair;
          // Decoded into the row's last cell, which `decoded` already holds.
          EXPECT_EQ(OPL_os_charConvDecode(nullptr, id, back, at, 2, chars, count - 1, consumed), 1);
          if (chars->elements<uint16_t>()[count - 1] == decoded[i]) ++trip.sameChar;
        }
      }
      at += pair ? 2 : 1;
    }
  }
  return trip;
}

Bytes trailRange(std::initializer_list<std::pair<int, int>> ranges) {
  Bytes trails;
  for (const auto& [first, last] : ranges) {
    for (int b = first; b <= last; ++b) trails.push_back(static_cast<uint8_t>(b));
  }
  return trails;
}

TEST_F(CharConvDbcsTrip, Gb2312RoundTrips) {
  const Bytes trails = trailRange({{0xA1, 0xFE}});
  // The encoding index is the exact inverse of the decoding table: every one of its 7,445 code
  // points comes back as the pair it came from.
  const DbcsTrip trip = tripRows(kCodePageGb2312, 0xA1, 0xF7, trails);
  EXPECT_EQ(trip.decodable, 7445);
  EXPECT_EQ(trip.samePair, 7445);
  EXPECT_EQ(trip.sameChar, 7445);
  EXPECT_EQ(trip.unencodable, 0);
}

TEST_F(CharConvDbcsTrip, Big5RoundTrips) {
  const Bytes trails = trailRange({{0x40, 0x7E}, {0xA1, 0xFE}});
  // The encoding index is a Big5-HKSCS mapping, not the inverse of the ETEN decoding table: a few
  // characters of the table encode to another pair of the same character (duplicates), and a few
  // symbols are not in it at all. Every pair it gives for a table character decodes back to it.
  const DbcsTrip trip = tripRows(kCodePageBig5, 0xA1, 0xF9, trails);
  EXPECT_EQ(trip.decodable, 13807);
  EXPECT_EQ(trip.samePair, 13781);
  EXPECT_EQ(trip.sameChar, 13794);
  EXPECT_EQ(trip.unencodable, 13);
  // The telling pairs both ways through the natives.
  ArrayObject*& one = charArray({0x4E00, 0x2460, 0x2469});
  ArrayObject*& out = byteArray(Bytes(6, kByteFill));
  EXPECT_EQ(OPL_os_charConvEncode(nullptr, kCodePageBig5, one, 0, 3, out, 0), 6);
  EXPECT_EQ(bytesOf(out), (Bytes{0xA4, 0x40, 0xC6, 0xA1, 0xC6, 0xAA}));
  ArrayObject*& decoded = charArray(Chars(3, kCharFill));
  ArrayObject*& consumed = intArray(1);
  EXPECT_EQ(OPL_os_charConvDecode(nullptr, kCodePageBig5, out, 0, 6, decoded, 0, consumed), 3);
  EXPECT_EQ(charsOf(decoded), (Chars{0x4E00, 0x2460, 0x2469}));
}

}  // namespace
}  // namespace vorn::testing
