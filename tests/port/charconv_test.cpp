// Code-page converters: the behaviours around rooms and incomplete input, and the tables checked
// against the host's iconv converters (glibc's).
#include "port/jpl_charconv.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Chars = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// One iconv conversion descriptor; convert() gives the whole output or nothing.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<std::string> convert(const std::string& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string src = in;
    char out[32];
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return std::nullopt;
    }
    return std::string(out, outPtr);
  }

 private:
  iconv_t cd_;
};

// The one BMP code point that iconv decodes `bytes` to, or U+FFFD.
uint16_t iconvDecode(Iconv& toUtf32, const std::string& bytes) {
  std::optional<std::string> out = toUtf32.convert(bytes);
  if (!out || out->size() != 4) return 0xFFFD;
  uint32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<uint8_t>((*out)[i]);
  return cp > 0xFFFF ? 0xFFFD : static_cast<uint16_t>(cp);
}

std::string utf32(uint32_t cp) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(cp >> (8 * i));
  return s;
}

Chars decode(int id, const Bytes& in, int room, int* consumed) {
  Chars out(static_cast<size_t>(std::max(room, 0)) + 1, 0xEEEE);
  int n = jpl_charconv_decode(id, in.data(), static_cast<int>(in.size()), out.data(), room, consumed);
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

Bytes encode(int id, const Chars& in, int room) {
  Bytes out(static_cast<size_t>(room) + 1, 0xEE);
  int n = jpl_charconv_encode(id, in.data(), static_cast<int>(in.size()), out.data(), room);
  EXPECT_GE(n, 0);
  EXPECT_EQ(out[static_cast<size_t>(room)], 0xEE) << "wrote past the room";
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

// ---- Edge cases of the converters ----

struct DecodeCase {
  const char* what;
  int id;
  Bytes in;
  int room;
  Chars expected;
  int expectedConsumed;
};

TEST(CharConv, DecodeCases) {
  const DecodeCase cases[] = {
      {"ISO-8859-2 ASCII, C1, NBSP, A1", kCodePageIso8859_2, {0x41, 0x80, 0xA0, 0xA1}, 8,
       {0x0041, 0xFFFD, 0x00A0, 0x0104}, 4},
      {"single-byte room limits", kCodePageIso8859_5, {0xB0, 0xF0, 0xFD}, 2, {0x0410, 0x2116}, 2},
      {"GB2312 B0A1", kCodePageGb2312, {0xB0, 0xA1}, 8, {0x554A}, 2},
      {"GB2312 lead byte at the end", kCodePageGb2312, {0x41, 0xB0}, 8, {0x41}, 1},
      {"GB2312 bad trail restarts", kCodePageGb2312, {0xB0, 0x41}, 8, {0xFFFD, 0x41}, 2},
      {"GB2312 unstored lead AA", kCodePageGb2312, {0xAA, 0xA1}, 8, {0xFFFD}, 2},
      {"GB2312 byte beyond the leads", kCodePageGb2312, {0xF8, 0xA1, 0x80}, 8, {0xFFFD, 0xFFFD, 0xFFFD}, 3},
      {"GB2312 room stops before a pair", kCodePageGb2312, {0x41, 0xB0, 0xA1}, 1, {0x41}, 1},
      {"Big5 A440", kCodePageBig5, {0xA4, 0x40}, 8, {0x4E00}, 2},
      {"Big5 lead at the end", kCodePageBig5, {0xA4, 0x40, 0xA4}, 8, {0x4E00}, 2},
      {"Big5 trail gap 7F", kCodePageBig5, {0xA4, 0x7F}, 8, {0xFFFD, 0x7F}, 2},
      {"Big5 lead FA is no lead", kCodePageBig5, {0xFA, 0x40}, 8, {0xFFFD, 0x40}, 2},
  };
  for (const DecodeCase& c : cases) {
    int consumed = -7;
    EXPECT_EQ(decode(c.id, c.in, c.room, &consumed), c.expected) << c.what;
    EXPECT_EQ(consumed, c.expectedConsumed) << c.what;
  }
}

TEST(CharConv, DecodeWithoutOutputCounts) {
  const Bytes sb = {0x41, 0xA1, 0x80};
  int consumed = -7;
  EXPECT_EQ(jpl_charconv_decode(kCodePageIso8859_2, sb.data(), 3, nullptr, 0, &consumed), 3);
  EXPECT_EQ(consumed, -7) << "single-byte counting leaves consumed alone";

  const Bytes gb = {0xB0, 0xA1, 0x41, 0xB0};
  EXPECT_EQ(jpl_charconv_decode(kCodePageGb2312, gb.data(), 4, nullptr, 0, &consumed), 2);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(jpl_charconv_decode(kCodePageBig5, gb.data(), 4, nullptr, 0, nullptr), 2);
}

struct EncodeCase {
  const char* what;
  int id;
  Chars in;
  int room;
  Bytes expected;
};

TEST(CharConv, EncodeCases) {
  const EncodeCase cases[] = {
      {"euro in -15", kCodePageIso8859_15, {0x20AC}, 4, {0xA4}},
      {"euro in -2", kCodePageIso8859_2, {0x20AC}, 4, {'?'}},
      {"C1 control has no byte", kCodePageIso8859_2, {0x0085}, 4, {'?'}},
      {"U+FFFD has no byte", kCodePageIso8859_6, {0xFFFD}, 4, {'?'}},
      {"Thai extra characters", kCodePageIso8859_11, {0x0E3B, 0x0E3E, 0x0E3F}, 4, {0xDB, 0xDE, 0xDF}},
      {"single-byte room", kCodePageIso8859_9, {0x41, 0x011E, 0x42}, 2, {0x41, 0xD0}},
      {"Big5 4E00", kCodePageBig5, {0x4E00}, 4, {0xA4, 0x40}},
      {"GB2312 554A", kCodePageGb2312, {0x554A}, 4, {0xB0, 0xA1}},
      {"GB2312 two CJK in 3", kCodePageGb2312, {0x554A, 0x554A}, 3, {0xB0, 0xA1}},
      {"Big5 two CJK in 3", kCodePageBig5, {0x4E00, 0x4E00}, 3, {0xA4, 0x40}},
      {"room filled exactly", kCodePageBig5, {0x4E00, 0x41}, 2, {0xA4, 0x40}},
      {"'?' for unencodable", kCodePageGb2312, {0x0E01, 0x41}, 4, {'?', 0x41}},
      {"zero room", kCodePageGb2312, {0x41}, 0, {}},
      {"HKSCS pair outside the decoding rows", kCodePageBig5, {0x00CA}, 4, {0x88, 0x66}},
  };
  for (const EncodeCase& c : cases) EXPECT_EQ(encode(c.id, c.in, c.room), c.expected) << c.what;
}

TEST(CharConv, EncodeWithoutOutputCounts) {
  const Chars text = {0x41, 0x554A, 0x0E01};
  EXPECT_EQ(jpl_charconv_encode(kCodePageGb2312, text.data(), 3, nullptr, 0), 4);
  EXPECT_EQ(jpl_charconv_encode(kCodePageIso8859_2, text.data(), 3, nullptr, 0), 3);
}

TEST(CharConv, UnknownIdsAreRefused) {
  const Bytes in = {0x41};
  const Chars chars = {0x41};
  uint16_t c;
  uint8_t b;
  for (int id : {1252, 28591, 0, -1, 65001}) {
    EXPECT_EQ(jpl_charconv_decode(id, in.data(), 1, &c, 1, nullptr), -1) << id;
    EXPECT_EQ(jpl_charconv_encode(id, chars.data(), 1, &b, 1), -1) << id;
  }
}

TEST(CharConv, HkscsPairsOutsideTheDecodingRowsDoNotDecodeBack) {
  int consumed = 0;
  EXPECT_EQ(decode(kCodePageBig5, {0x88, 0x66}, 4, &consumed), (Chars{0xFFFD, 0x66}));
}

TEST(CharConv, FindDbcsIndexWalksBlocksAndBits) {
  const DbcsIndexBlock blocks[] = {{0x0100, 0, 0x0000000Bu}, {0x0200, 3, 0x80000001u}};
  const struct {
    uint32_t c;
    int index;
  } cases[] = {{0x00FF, -1}, {0x0100, 0}, {0x0101, 1}, {0x0102, -1}, {0x0103, 2}, {0x0120, -1},
               {0x01FF, -1}, {0x0200, 3}, {0x021F, 4}, {0x0220, -1}, {0x10000, -1}};
  for (const auto& c : cases) EXPECT_EQ(jpl_charconv_findDbcsIndex(blocks, 2, c.c), c.index) << c.c;
  EXPECT_EQ(jpl_charconv_findDbcsIndex(blocks, 0, 0x100), -1);
}

// ---- Single-byte pages against iconv ----

struct PageCase {
  int id;
  const char* iconvName;
};

void PrintTo(const PageCase& page, std::ostream* os) { *os << page.iconvName; }

class SingleBytePage : public testing::TestWithParam<PageCase> {};

// The cells where our pages differ from glibc's on purpose: the 1987 edition of ISO-8859-7, the
// old ISO-8859-8 (overline at 0xAF, no direction marks) and the C1 range, which never decodes.
uint16_t expectedDecoding(int id, int b, uint16_t fromIconv) {
  if (b >= 0x80 && b <= 0x9F) return 0xFFFD;
  if (id == kCodePageIso8859_7 && (b == 0xA4 || b == 0xA5 || b == 0xAA)) return 0xFFFD;
  if (id == kCodePageIso8859_8 && b == 0xAF) return 0x203E;
  if (id == kCodePageIso8859_8 && (b == 0xFD || b == 0xFE)) return 0xFFFD;
  return fromIconv;
}

TEST_P(SingleBytePage, AgreesWithIconv) {
  const PageCase page = GetParam();
  Iconv toUtf32("UTF-32LE", page.iconvName);
  Iconv fromUtf32(page.iconvName, "UTF-32LE");
  ASSERT_TRUE(toUtf32.ok() && fromUtf32.ok()) << page.iconvName;

  Bytes all(256);
  for (int b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
  int consumed = 0;
  const Chars decoded = decode(page.id, all, 256, &consumed);
  ASSERT_EQ(decoded.size(), 256u);
  std::set<uint32_t> candidates = {0xFFFD, 0x20AC, 0x20AF, 0x037A, 0x203E, 0x00AF, 0x200E, 0x200F,
                                   0x0E3B, 0x0E3C, 0x0E3D, 0x0E3E, 0x2017};
  for (int b = 0; b < 256; ++b) {
    const uint16_t fromIconv = iconvDecode(toUtf32, std::string(1, static_cast<char>(b)));
    EXPECT_EQ(decoded[b], expectedDecoding(page.id, b, fromIconv)) << std::hex << "byte 0x" << b;
    candidates.insert(fromIconv);
    candidates.insert(decoded[b]);
  }
  for (uint32_t c = 0; c < 0x180; ++c) candidates.insert(c);

  // Every candidate character encodes to the byte that decodes to it, else '?'.
  for (uint32_t c : candidates) {
    uint8_t expected = '?';
    std::optional<std::string> out = fromUtf32.convert(utf32(c));
    if (out && out->size() == 1) {
      const uint8_t b = static_cast<uint8_t>((*out)[0]);
      if (expectedDecoding(page.id, b, static_cast<uint16_t>(c)) == c) expected = b;
    }
    if (page.id == kCodePageIso8859_8 && c == 0x203E) expected = 0xAF;
    if (page.id == kCodePageIso8859_11 && c >= 0x0E3B && c <= 0x0E3E) expected = static_cast<uint8_t>(c - 0x0E3B + 0xDB);
    const Bytes got = encode(page.id, {static_cast<uint16_t>(c)}, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected) << std::hex << "U+" << c;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SingleBytePage,
    testing::Values(PageCase{kCodePageIso8859_2, "ISO-8859-2"}, PageCase{kCodePageIso8859_3, "ISO-8859-3"},
                    PageCase{kCodePageIso8859_4, "ISO-8859-4"}, PageCase{kCodePageIso8859_5, "ISO-8859-5"},
                    PageCase{kCodePageIso8859_6, "ISO-8859-6"}, PageCase{kCodePageIso8859_7, "ISO-8859-7"},
                    PageCase{kCodePageIso8859_8, "ISO-8859-8"}, PageCase{kCodePageIso8859_9, "ISO-8859-9"},
                    PageCase{kCodePageIso8859_10, "ISO-8859-10"}, PageCase{kCodePageIso8859_11, "ISO-8859-11"},
                    PageCase{kCodePageIso8859_13, "ISO-8859-13"}, PageCase{kCodePageIso8859_14, "ISO-8859-14"},
                    PageCase{kCodePageIso8859_15, "ISO-8859-15"}, PageCase{kCodePageIso8859_16, "ISO-8859-16"}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::to_string(info.param.id); });

// ---- Double-byte tables and indexes ----

// The index is sorted, its blocks do not overlap, each start counts the code points before it.
void expectWellFormedIndex(const DbcsIndexBlock* blocks, int blockCount, int codeCount) {
  int total = 0;
  for (int i = 0; i < blockCount; ++i) {
    EXPECT_EQ(blocks[i].start, total) << "block " << i;
    EXPECT_NE(blocks[i].bitmap, 0u) << "block " << i;
    if (i > 0) {
      EXPECT_GE(blocks[i].base, blocks[i - 1].base + 32) << "block " << i;
    }
    total += std::popcount(blocks[i].bitmap);
  }
  EXPECT_EQ(total, codeCount);
}

TEST(Gb2312, TableIndexAndIconvAgree) {
  Iconv toUtf32("UTF-32LE", "EUC-CN");
  ASSERT_TRUE(toUtf32.ok());
  expectWellFormedIndex(jpl_charconv_gb2312IndexBlocks, kDbcsIndexBlocks_gb2312, kDbcsIndexCodes_gb2312);
  EXPECT_EQ(kDbcsIndexBlocks_gb2312, 589);
  EXPECT_EQ(kDbcsIndexCodes_gb2312, 7445);

  int assigned = 0;
  for (int lead = 0xA1; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      int consumed = 0;
      const Chars c = decode(kCodePageGb2312, pair, 2, &consumed);
      ASSERT_EQ(c.size(), 1u);
      const std::string raw = {static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(c[0], iconvDecode(toUtf32, raw)) << std::hex << lead << trail;
      if (c[0] == 0xFFFD) continue;
      ++assigned;
      ASSERT_EQ(encode(kCodePageGb2312, c, 2), pair) << std::hex << "U+" << c[0];
    }
  }
  EXPECT_EQ(assigned, 7445);

  // Nothing in the index that the table does not give: every indexed pair decodes to its code point.
  for (int i = 0; i < kDbcsIndexBlocks_gb2312; ++i) {
    const DbcsIndexBlock& block = jpl_charconv_gb2312IndexBlocks[i];
    for (int bit = 0; bit < 32; ++bit) {
      if ((block.bitmap >> bit & 1) == 0) continue;
      const uint16_t cp = static_cast<uint16_t>(block.base + bit);
      const int index = jpl_charconv_findDbcsIndex(jpl_charconv_gb2312IndexBlocks, kDbcsIndexBlocks_gb2312, cp);
      ASSERT_GE(index, 0);
      const uint16_t code = jpl_charconv_gb2312IndexCodes[index];
      const Bytes pair = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
      int consumed = 0;
      ASSERT_EQ(decode(kCodePageGb2312, pair, 2, &consumed), Chars{cp}) << std::hex << "U+" << cp;
    }
  }
}

TEST(Big5, TellingRows) {
  const struct {
    uint16_t pair;
    uint16_t cp;
  } cells[] = {{0xA15A, 0xFF3F}, {0xA1C3, 0xFFFD}, {0xA1C5, 0xFFFD}, {0xA1FE, 0x2571}, {0xA240, 0x2572},
               {0xF9FE, 0x2593}, {0xA440, 0x4E00}, {0xC6A1, 0x2460}, {0xC6AA, 0x2469}};
  for (const auto& cell : cells) {
    int consumed = 0;
    const Bytes pair = {static_cast<uint8_t>(cell.pair >> 8), static_cast<uint8_t>(cell.pair)};
    EXPECT_EQ(decode(kCodePageBig5, pair, 2, &consumed), Chars{cell.cp}) << std::hex << cell.pair;
  }
  for (uint16_t i = 0; i < 10; ++i) {
    EXPECT_EQ(jpl_charconv_big5Table[0xC6 - 0xA1][63 + i], 0x2460 + i) << "circled digit " << i + 1;
  }
}

// Outside the user-defined rows 0xC6-0xC8 and the fixed cells, the decoding table is glibc's Big5.
TEST(Big5, TableAgreesWithIconvOutsideTheEtenRows) {
  Iconv toUtf32("UTF-32LE", "BIG5");
  ASSERT_TRUE(toUtf32.ok());
  const std::set<int> fixed = {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240};
  int assigned = 0;
  for (int lead = 0xA1; lead <= 0xF9; ++lead) {
    for (int col = 0; col < kBig5Columns; ++col) {
      const int trail = col < 63 ? 0x40 + col : 0xA1 + col - 63;
      const uint16_t ours = jpl_charconv_big5Table[lead - 0xA1][col];
      if (ours != 0xFFFD) ++assigned;
      if (fixed.count(lead << 8 | trail) != 0 || (lead >= 0xC6 && lead <= 0xC8 && (lead != 0xC6 || trail >= 0xA1))) {
        continue;
      }
      const std::string raw = {static_cast<char>(lead), static_cast<char>(trail)};
      uint16_t expected = iconvDecode(toUtf32, raw);
      if (expected >= 0xE000 && expected <= 0xF8FF) expected = 0xFFFD;
      ASSERT_EQ(ours, expected) << std::hex << lead << trail;
    }
  }
  EXPECT_GT(assigned, 13000);
}

TEST(Big5, IndexIsWellFormed) {
  expectWellFormedIndex(jpl_charconv_big5IndexBlocks, kDbcsIndexBlocks_big5, kDbcsIndexCodes_big5);
  // Hong Kong characters outside the BMP are reached through the user-defined area: 0x8840 is the
  // sixth cell of the 0x8140-0x8DFE range's eighth row, which glibc maps to U+2010C.
  EXPECT_EQ(encode(kCodePageBig5, {static_cast<uint16_t>(0xEEB8 + 7 * 157 + 5)}, 2), (Bytes{0x88, 0x45}));
}

}  // namespace
