// The GIF decoder: images written by giflib (every LZW stream starting with a clear code) decoded
// to the colours of their pixels, as giflib reads them back; frames smaller than the screen; the
// LZW edge rules and the refusals on streams written by hand.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "lcdui/image_buffer.h"
#include "port/vorn_display.h"
#include "tests/lcdui/decode_harness.h"
#include "tests/lcdui/image_writers.h"

namespace vorn {
namespace {

using test::Bytes;
using test::decodeOutsideVm;
using test::Decoded;
using test::GifImage;

// What the image must read back: each pixel's palette colour through RGB565, alpha 0 for the
// transparent index; pixels outside the frame as `outside`.
std::vector<uint32_t> expectedArgb(const GifImage& g, uint32_t outside) {
  const auto& palette = g.frame.localPalette.empty() ? g.globalPalette : g.frame.localPalette;
  std::vector<uint32_t> out(static_cast<size_t>(g.screenWidth) * g.screenHeight, outside);
  for (int y = 0; y < g.frame.height; ++y) {
    for (int x = 0; x < g.frame.width; ++x) {
      const uint8_t index = g.frame.pixels[static_cast<size_t>(y) * g.frame.width + x];
      const uint32_t argb = index == g.transparentIndex ? 0 : test::through565(0xFF000000u | palette[index]);
      out[static_cast<size_t>(g.frame.top + y) * g.screenWidth + g.frame.left + x] = argb;
    }
  }
  return out;
}

// Equal where the colour counts: a fully transparent pixel's colour does not.
void expectPixels(const Decoded& d, const std::vector<uint32_t>& expected) {
  ASSERT_EQ(d.argb.size(), expected.size());
  int wrong = 0;
  for (size_t i = 0; i < expected.size() && wrong < 5; ++i) {
    const bool same = (expected[i] >> 24) == 0 ? (d.argb[i] >> 24) == 0 : d.argb[i] == expected[i];
    if (!same) {
      ++wrong;
      ADD_FAILURE() << "pixel " << i % d.width << "," << i / d.width << ": " << std::hex << d.argb[i] << " instead of "
                    << expected[i];
    }
  }
}

GifImage randomGif(int width, int height, int colours, bool interlace, bool runs, int transparent, uint32_t seed) {
  std::mt19937 random(seed);
  GifImage g;
  g.screenWidth = width;
  g.screenHeight = height;
  for (int i = 0; i < colours; ++i) g.globalPalette.push_back(random() & 0xFFFFFF);
  // Two entries of one RGB565 colour: the transparent one must not take the other with it.
  if (transparent >= 0 && colours > 2) {
    g.globalPalette[static_cast<size_t>(transparent)] = g.globalPalette[1 - (transparent == 1)] ^ 0x010301;
  }
  g.transparentIndex = transparent;
  g.frame.width = width;
  g.frame.height = height;
  g.frame.interlace = interlace;
  uint8_t index = 0;
  for (int i = 0; i < width * height; ++i) {
    // Runs: long strings of one index, so that codes reach far down the table.
    if (!runs || random() % 97 == 0) index = static_cast<uint8_t>(random() % colours);
    g.frame.pixels.push_back(index);
  }
  return g;
}

TEST(GifDecoder, ImagesWrittenByGiflibDecodeToTheirColours) {
  const int sizes[][2] = {{1, 1}, {3, 3}, {10, 10}, {37, 23}, {300, 200}};
  uint32_t seed = 1;
  for (int colours : {2, 4, 16, 256}) {
    for (bool interlace : {false, true}) {
      for (bool runs : {false, true}) {
        for (int transparent : {-1, colours / 2}) {
          for (const auto& size : sizes) {
            const GifImage g = randomGif(size[0], size[1], colours, interlace, runs, transparent, ++seed);
            SCOPED_TRACE(std::to_string(colours) + " colours " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                         (interlace ? " interlaced" : "") + (runs ? " runs" : " noise") +
                         (transparent >= 0 ? " transparent" : ""));
            const Bytes gif = test::writeGif(g);
            ASSERT_EQ(test::giflibIndices(gif), g.frame.pixels) << "giflib's own reading";
            const Decoded d = decodeOutsideVm(gif, test::Decoder::gif);
            ASSERT_EQ(d.result, 1);
            EXPECT_EQ(test::decodedImageFaults(d), "");
            EXPECT_EQ(d.flags, transparent >= 0 ? kImageTransparent | kImageKeyColour : 0);
            expectPixels(d, expectedArgb(g, 0));
          }
        }
      }
    }
  }
}

// A first frame smaller than the screen stands at its place; the rest is the transparent index
// when there is one, else the background colour of the global table, else local index 0.
TEST(GifDecoder, FrameSmallerThanTheScreen) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    GifImage g = randomGif(10, 6, 16, variant == 1, false, variant == 0 ? 3 : -1, 50 + variant);
    g.screenWidth = 20;
    g.screenHeight = 15;
    g.frame.left = 3;
    g.frame.top = 4;
    g.background = 5;
    uint32_t outside = 0;
    if (variant == 1) outside = test::through565(0xFF000000u | g.globalPalette[5]);
    if (variant == 2) {
      g.frame.localPalette = {0x123456, 0xABCDEF};
      for (uint8_t& p : g.frame.pixels) p &= 1;
      outside = test::through565(0xFF123456);
    }
    const Decoded d = decodeOutsideVm(test::writeGif(g));
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.width, 20u);
    EXPECT_EQ(d.height, 15u);
    expectPixels(d, expectedArgb(g, outside));
  }
}

TEST(GifDecoder, LoopingExtensionBeforeTheFrame) {
  GifImage g = randomGif(8, 5, 4, false, false, -1, 77);
  g.netscapeLoop = true;
  const Decoded d = decodeOutsideVm(test::writeGif(g));
  ASSERT_EQ(d.result, 1);
  expectPixels(d, expectedArgb(g, 0));
}

// ---- Streams written by hand ----------------------------------------------------------------------

// Codes of the given widths packed least significant bit first.
Bytes packCodes(std::initializer_list<std::pair<int, int>> codes) {
  Bytes out;
  uint32_t bits = 0;
  int count = 0;
  for (const auto& [code, width] : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

struct GifBuilder {
  Bytes bytes;
  explicit GifBuilder(const char* version = "GIF89a") : bytes(version, version + 6) {}
  // The logical screen with a global table of `colours` entries (0: none).
  GifBuilder& screen(int width, int height, int colours, int background = 0) {
    int bits = 0;
    while ((2 << bits) < colours) ++bits;
    add({static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
         static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(colours > 0 ? 0x80 | bits : 0),
         static_cast<uint8_t>(background), 0});
    return table(colours);
  }
  // Entry i is (i * 0x40, 0x10, 0x20).
  GifBuilder& table(int colours) {
    for (int i = 0; i < colours; ++i) add({static_cast<uint8_t>(i * 0x40), 0x10, 0x20});
    return *this;
  }
  GifBuilder& control(uint8_t flags, uint8_t transparent) { return add({0x21, 0xF9, 4, flags, 0, 0, transparent, 0}); }
  GifBuilder& image(int left, int top, int width, int height, uint8_t flags = 0) {
    return add({0x2C, static_cast<uint8_t>(left), 0, static_cast<uint8_t>(top), 0, static_cast<uint8_t>(width), 0,
                static_cast<uint8_t>(height), 0, flags});
  }
  // The minimum code size, the data in one sub-block and (unless open) the terminator.
  GifBuilder& data(int minimumCodeSize, const Bytes& lzw, bool terminate = true) {
    add({static_cast<uint8_t>(minimumCodeSize), static_cast<uint8_t>(lzw.size())});
    bytes.insert(bytes.end(), lzw.begin(), lzw.end());
    if (terminate) add({0});
    return *this;
  }
  GifBuilder& add(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  GifBuilder& trailer() { return add({0x3B}); }
};

uint32_t entry(int i) { return test::through565(0xFF000000u | static_cast<uint32_t>(i * 0x40) << 16 | 0x1020); }

TEST(GifDecoder, LzwEdgeRules) {
  // Minimum code size 2: clear 4, end 5. Clear, 1, then 6 (the code being defined: "1" + its own
  // first pixel) fill a 3 x 1 frame; nothing after the row is read.
  const Decoded kwkwk = decodeOutsideVm(
      GifBuilder().screen(3, 1, 4).image(0, 0, 3, 1).data(2, packCodes({{4, 3}, {1, 3}, {6, 3}}), false).bytes);
  ASSERT_EQ(kwkwk.result, 1);
  EXPECT_EQ(kwkwk.argb, (std::vector<uint32_t>{entry(1), entry(1), entry(1)}));
  // Without a clear code first, the first code makes an entry too (prefix 0): 1, 1, then (the
  // codes now 4 bits wide) 6 = 0 1.
  const Decoded noClear = decodeOutsideVm(
      GifBuilder().screen(4, 1, 4).image(0, 0, 4, 1).data(2, packCodes({{1, 3}, {1, 3}, {6, 4}})).trailer().bytes);
  ASSERT_EQ(noClear.result, 1);
  EXPECT_EQ(noClear.argb, (std::vector<uint32_t>{entry(1), entry(1), entry(0), entry(1)}));
  // An end code before the last row: the rows written stand, the others keep the new pixels.
  const Decoded early = decodeOutsideVm(
      GifBuilder().screen(2, 2, 4).image(0, 0, 2, 2).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}})).trailer().bytes);
  ASSERT_EQ(early.result, 1);
  EXPECT_EQ(early.argb, (std::vector<uint32_t>{entry(1), entry(2), 0xFF000000, 0xFF000000}));
  // The data ending (a zero-size sub-block) before the end code and the last row: refused. (The
  // last byte's spare bits give two codes 0 first.)
  EXPECT_EQ(decodeOutsideVm(
                GifBuilder().screen(2, 3, 4).image(0, 0, 2, 3).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}})).trailer().bytes)
                .result,
            17);
  // A code above the next free one.
  EXPECT_EQ(decodeOutsideVm(GifBuilder().screen(2, 1, 4).image(0, 0, 2, 1).data(2, packCodes({{4, 3}, {7, 3}})).bytes)
                .result,
            17);
}

// Rows of interlaced frames come in the passes' order: 3 rows as 0, 2, 1; 10 as 0, 8, 4, 2, 6, 1,
// 3, 5, 7, 9. The frame's rows are numbered by the order giflib wrote them in.
TEST(GifDecoder, InterlacedRowOrder) {
  for (const auto& [height, order] : {std::pair{3, std::vector<int>{0, 2, 1}},
                                      std::pair{10, std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}}) {
    GifImage g = randomGif(1, height, 16, true, false, -1, 9);
    for (int y = 0; y < height; ++y) g.frame.pixels[static_cast<size_t>(y)] = static_cast<uint8_t>(y);
    const Bytes gif = test::writeGif(g);
    const Decoded d = decodeOutsideVm(gif);
    ASSERT_EQ(d.result, 1);
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(d.argb[static_cast<size_t>(y)], test::through565(0xFF000000u | g.globalPalette[static_cast<size_t>(y)]));
    }
    // The stream holds the rows in pass order: written without interlacing, the same stream
    // reads back in that order.
    Bytes plainGif = gif;
    for (size_t at = 0; at + 10 < plainGif.size(); ++at) {
      if (plainGif[at] == 0x2C && plainGif[at + 9] == 0x40) {
        plainGif[at + 9] = 0;
        break;
      }
    }
    const Decoded p = decodeOutsideVm(plainGif);
    ASSERT_EQ(p.result, 1);
    for (int i = 0; i < height; ++i) {
      EXPECT_EQ(p.argb[static_cast<size_t>(i)], d.argb[static_cast<size_t>(order[static_cast<size_t>(i)])]) << i;
    }
  }
}

Bytes withoutLast(Bytes b) {
  b.pop_back();
  return b;
}

TEST(GifDecoder, RefusedAndAcceptedStreams) {
  const Bytes pixels = packCodes({{4, 3}, {1, 3}, {5, 3}});
  struct Case {
    const char* what;
    Bytes gif;
    int32_t result;
  };
  const Case cases[] = {
      {"GIF87a", GifBuilder("GIF87a").screen(1, 1, 4).image(0, 0, 1, 1).data(2, pixels).trailer().bytes, 1},
      {"GIF88a", GifBuilder("GIF88a").screen(1, 1, 4).image(0, 0, 1, 1).data(2, pixels).trailer().bytes, 17},
      {"five bytes", Bytes{'G', 'I', 'F', '8', '9'}, 17},
      {"no room for the screen", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, 17},
      {"trailer only", GifBuilder().screen(3, 2, 4).trailer().bytes, 1},
      {"screen of width 0", GifBuilder().screen(0, 2, 4).trailer().bytes, 17},
      {"no blocks", GifBuilder().screen(3, 2, 4).bytes, 17},
      {"a block of 0x99", GifBuilder().screen(3, 2, 4).add({0x99}).bytes, 17},
      {"colour table past the end", withoutLast(GifBuilder().screen(1, 1, 256).bytes), 17},
      {"frame beyond the screen", GifBuilder().screen(2, 2, 4).image(1, 0, 2, 1).data(2, pixels).trailer().bytes, 17},
      {"frame of width 0", GifBuilder().screen(2, 2, 4).image(0, 0, 0, 1).data(2, pixels).trailer().bytes, 17},
      {"descriptor cut short", GifBuilder().screen(2, 2, 4).add({0x2C, 0, 0, 0}).bytes, 17},
      {"no colour table", GifBuilder().screen(1, 1, 0).image(0, 0, 1, 1).data(2, pixels).trailer().bytes, 17},
      {"local table only", GifBuilder().screen(1, 1, 0).image(0, 0, 1, 1, 0x81).table(4).data(2, pixels).trailer().bytes, 1},
      {"minimum code size 12", GifBuilder().screen(1, 1, 4).image(0, 0, 1, 1).data(12, pixels).trailer().bytes, 17},
      {"first sub-block empty", GifBuilder().screen(1, 1, 4).image(0, 0, 1, 1).add({2, 0}).trailer().bytes, 17},
      {"first sub-block past the end", GifBuilder().screen(1, 1, 4).image(0, 0, 1, 1).add({2, 9, 0x4C}).bytes, 17},
      {"control of size 5", GifBuilder().screen(1, 1, 4).add({0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0}).bytes, 17},
      {"control without terminator",
       GifBuilder().screen(1, 1, 4).add({0x21, 0xF9, 4, 0, 0, 0, 0, 7}).image(0, 0, 1, 1).data(2, pixels).bytes, 17},
      {"comment and plain text skipped",
       GifBuilder().screen(1, 1, 4).add({0x21, 0xFE, 2, 'h', 'i', 0, 0x21, 0x01, 12}).add({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0})
           .image(0, 0, 1, 1).data(2, pixels).trailer().bytes, 1},
      {"comment past the end", GifBuilder().screen(1, 1, 4).add({0x21, 0xFE, 9, 'h'}).bytes, 17},
      {"application block of another size",
       GifBuilder().screen(1, 1, 4).add({0x21, 0xFF, 2, 'a', 'b'}).image(0, 0, 1, 1).data(2, pixels).trailer().bytes, 1},
      {"unknown extension", GifBuilder().screen(1, 1, 4).add({0x21, 0x42, 0}).bytes, 17},
  };
  for (const Case& c : cases) {
    const Decoded d = decodeOutsideVm(c.gif);
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(test::decodedImageFaults(d), "") << c.what;
  }
  const Decoded empty = decodeOutsideVm(GifBuilder().screen(3, 2, 4).trailer().bytes);
  EXPECT_EQ(empty.width, 3u);
  EXPECT_EQ(empty.argb, std::vector<uint32_t>(6, 0xFF000000));
}

TEST(GifDecoder, TransparentIndex) {
  const Bytes pixels = packCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
  // Index 2 transparent: its pixels take the key colour and read back with alpha 0.
  const Decoded d = decodeOutsideVm(GifBuilder().screen(2, 1, 4).control(1, 2).image(0, 0, 2, 1).data(2, pixels).trailer().bytes);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.flags, kImageTransparent | kImageKeyColour);
  EXPECT_EQ(d.argb[0], entry(1));
  EXPECT_EQ(d.argb[1] >> 24, 0u);
  // An index beyond the palette marks nothing; nor does the flag without bit 0.
  for (const auto& [flags, index] : {std::pair<uint8_t, uint8_t>{1, 4}, {1, 200}, {0, 2}}) {
    const Decoded o = decodeOutsideVm(
        GifBuilder().screen(2, 1, 4).control(flags, index).image(0, 0, 2, 1).data(2, pixels).trailer().bytes);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.flags, 0);
    EXPECT_EQ(o.argb, (std::vector<uint32_t>{entry(1), entry(2)}));
  }
}

// Literal codes beyond a small palette index colours it does not have: black, never beyond it.
TEST(GifDecoder, IndicesBeyondThePalette) {
  const Decoded d = decodeOutsideVm(
      GifBuilder().screen(2, 1, 2).image(0, 0, 2, 1).data(3, packCodes({{8, 4}, {1, 4}, {7, 4}, {9, 4}})).trailer().bytes);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.argb, (std::vector<uint32_t>{entry(1), 0xFF000000}));
}

}  // namespace
}  // namespace vorn
