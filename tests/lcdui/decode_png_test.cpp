// The PNG decoder against libpng: images of every colour type, depth, interlacing and tRNS kind
// written by libpng's writer and read back by libpng, compared pixel by pixel through RGB565;
// then the edge cases and the refusals, on PNGs assembled chunk by chunk.
#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "lcdui/image_buffer.h"
#include "port/vorn_display.h"
#include "tests/lcdui/decode_harness.h"
#include "tests/lcdui/image_writers.h"

namespace vorn {
namespace {

using test::Bytes;
using test::decodeOutsideVm;
using test::Decoded;
using test::PngBuilder;
using test::PngImage;

enum class Trns { none, key, binary, partial };

const char* trnsName(Trns t) {
  switch (t) {
    case Trns::none: return "none";
    case Trns::key: return "key";
    case Trns::binary: return "alphas 0 and 255";
    case Trns::partial: return "alphas between";
  }
  return "";
}

// A random image of the kind. 16-bit samples that may be keyed repeat their high byte, so that
// the key (compared on the high byte) matches exactly the samples libpng matches.
PngImage randomPng(uint32_t width, uint32_t height, int colourType, int depth, bool interlace, Trns trns,
                   uint32_t seed) {
  std::mt19937 random(seed);
  PngImage image;
  image.width = width;
  image.height = height;
  image.colourType = colourType;
  image.depth = depth;
  image.interlace = interlace;
  const size_t rowBytes = test::pngRowBytes(image);
  const bool repeatBytes = depth == 16 && trns == Trns::key;
  uint32_t paletteSize = 0;
  if (colourType == 3) {
    paletteSize = std::min<uint32_t>(1u << depth, depth == 8 ? 200 : 256);
    for (uint32_t i = 0; i < paletteSize; ++i) image.palette.push_back(random() & 0xFFFFFF);
    // Entries that share an RGB565 pixel, so that a transparent one needs a unique colour.
    if (paletteSize >= 4) {
      image.palette[0] &= 0xF8FCF8;
      image.palette[1] = image.palette[0] | 0x030103;
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    Bytes row(rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) {
      row[i] = static_cast<uint8_t>(random());
      if (repeatBytes && (i & 1) != 0) row[i] = row[i - 1];
    }
    if (colourType == 3 && depth == 8) {
      for (uint8_t& b : row) b = static_cast<uint8_t>(b % paletteSize);
    }
    image.rows.push_back(row);
  }
  const auto sample = [&](uint32_t x, uint32_t y, int channel) -> uint32_t {
    const Bytes& row = image.rows[y];
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const uint64_t bit = (uint64_t{x} * channels + channel) * depth;
    if (depth == 16) return uint32_t{row[bit / 8]} << 8 | row[bit / 8 + 1];
    if (depth == 8) return row[bit / 8];
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
  };
  if (trns == Trns::key && colourType == 0) {
    image.keyed = true;
    image.keyGrey = static_cast<uint16_t>(sample(width / 2, height / 2, 0));
  } else if (trns == Trns::key && colourType == 2) {
    image.keyed = true;
    const uint32_t cx = width / 2, cy = height / 2;
    image.keyRed = static_cast<uint16_t>(sample(cx, cy, 0));
    image.keyGreen = static_cast<uint16_t>(sample(cx, cy, 1));
    image.keyBlue = static_cast<uint16_t>(sample(cx, cy, 2));
    // The key is one RGB565 colour: no other pixel may have its colour there without being it.
    const auto top = [&](uint32_t v) { return depth == 16 ? v >> 8 : v; };
    const uint16_t key = Vorn_rgb888To565(top(image.keyRed) << 16 | top(image.keyGreen) << 8 | top(image.keyBlue));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t r = sample(x, y, 0), g = sample(x, y, 1), b = sample(x, y, 2);
        const bool isKey = r == image.keyRed && g == image.keyGreen && b == image.keyBlue;
        if (!isKey && Vorn_rgb888To565(top(r) << 16 | top(g) << 8 | top(b)) == key) {
          const size_t at = size_t{x} * 3 * (depth / 8);
          image.rows[y][at] ^= 0x80;  // red moves far from the key
          if (depth == 16) image.rows[y][at + 1] ^= 0x80;
        }
      }
    }
  } else if (colourType == 3 && trns != Trns::none) {
    // Entries 0 and 1 share a pixel; entry 0 (and every fourth) transparent; the chunk is shorter
    // than the palette when there is room.
    const uint32_t n = paletteSize > 4 ? paletteSize - 2 : paletteSize;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t a = i % 4 == 0 ? 0 : 255;
      if (trns == Trns::partial && i % 3 == 1) a = static_cast<uint8_t>(random());
      image.paletteAlphas.push_back(a);
    }
  }
  return image;
}

// Our decode against libpng's: equal sizes; every pixel as libpng's colour through RGB565 with
// libpng's alpha; the colour of a fully transparent pixel does not count.
void expectSameAsLibpng(const Bytes& png, const std::string& what) {
  SCOPED_TRACE(what);
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> expected = test::libpngArgb(png, &width, &height);
  ASSERT_FALSE(expected.empty()) << "libpng refused the image";
  const Decoded ours = decodeOutsideVm(png, test::Decoder::png);
  ASSERT_EQ(ours.result, 1);
  EXPECT_EQ(test::decodedImageFaults(ours), "");
  ASSERT_EQ(ours.width, width);
  ASSERT_EQ(ours.height, height);
  int wrong = 0;
  for (size_t i = 0; i < expected.size() && wrong < 5; ++i) {
    const uint32_t want = test::through565(expected[i]);
    const uint32_t got = ours.argb[i];
    const bool same = (want >> 24) == 0 ? (got >> 24) == 0 : got == want;
    if (!same) {
      ++wrong;
      ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << got << " instead of " << want;
    }
  }
}

struct Kind {
  int colourType;
  int depth;
};
constexpr Kind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8},  {6, 16}};

std::vector<Trns> trnsKinds(int colourType) {
  switch (colourType) {
    case 0:
    case 2: return {Trns::none, Trns::key};
    case 3: return {Trns::none, Trns::binary, Trns::partial};
    default: return {Trns::none};
  }
}

TEST(PngDecoder, EveryColourTypeDepthInterlaceAndTransparencyAsLibpng) {
  const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {13, 11}, {33, 17}};
  uint32_t seed = 1;
  for (const Kind& k : kKinds) {
    for (Trns trns : trnsKinds(k.colourType)) {
      for (bool interlace : {false, true}) {
        for (const auto& size : sizes) {
          const PngImage image = randomPng(size[0], size[1], k.colourType, k.depth, interlace, trns, ++seed);
          expectSameAsLibpng(test::writePng(image), "type " + std::to_string(k.colourType) + " depth " +
                                                        std::to_string(k.depth) + (interlace ? " interlaced" : "") +
                                                        " tRNS " + trnsName(trns) + " " + std::to_string(size[0]) +
                                                        "x" + std::to_string(size[1]));
        }
      }
    }
  }
}

TEST(PngDecoder, EveryFilterAsLibpng) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  const Kind kinds[] = {{2, 8}, {6, 16}, {0, 2}, {3, 4}, {4, 8}};
  uint32_t seed = 100;
  for (int filter : filters) {
    for (const Kind& k : kinds) {
      for (bool interlace : {false, true}) {
        PngImage image = randomPng(29, 19, k.colourType, k.depth, interlace, Trns::none, ++seed);
        image.filters = filter;
        expectSameAsLibpng(test::writePng(image), "filter " + std::to_string(filter) + " type " +
                                                      std::to_string(k.colourType) + " depth " + std::to_string(k.depth));
      }
    }
  }
}

TEST(PngDecoder, ImageDataSplitOverManyChunks) {
  PngImage image = randomPng(40, 30, 6, 8, true, Trns::none, 7);
  image.idatBytes = 64;
  const Bytes png = test::writePng(image);
  int idat = 0;
  for (const auto& c : test::pngChunks(png)) idat += c.first == "IDAT";
  EXPECT_GT(idat, 20);
  expectSameAsLibpng(png, "split IDAT");
}

// Row and pass sizes far beyond 16 bits: a full-screen 16-bit RGBA image interlaced, and one row
// of the widest image a descriptor holds.
TEST(PngDecoder, RowsAndPassesBeyondSixteenBits) {
  expectSameAsLibpng(test::writePng(randomPng(320, 240, 6, 16, true, Trns::none, 11)), "320x240 RGBA16 interlaced");
  expectSameAsLibpng(test::writePng(randomPng(65535, 1, 0, 16, false, Trns::none, 12)), "65535x1 grey16");
  // One pixel wider than a descriptor holds.
  EXPECT_EQ(decodeOutsideVm(test::writePng(randomPng(65536, 1, 0, 1, false, Trns::none, 13))).result, 17);
}

TEST(PngDecoder, InterlacedEqualsItsNonInterlacedEquivalent) {
  PngImage image = randomPng(23, 21, 2, 8, false, Trns::none, 21);
  const Decoded plain = decodeOutsideVm(test::writePng(image));
  image.interlace = true;
  const Decoded interlaced = decodeOutsideVm(test::writePng(image));
  ASSERT_EQ(plain.result, 1);
  EXPECT_EQ(interlaced.argb, plain.argb);
}

// A grey 8-bit image of levels 4, 5, 6 (one RGB565 pixel) with level 5 transparent: level 5's
// colour moves to blue bit 3 flipped, and only its pixels become transparent.
TEST(PngDecoder, TransparentGreyLevelIsNudgedAwayFromItsNeighbours) {
  PngImage image;
  image.width = 3;
  image.height = 1;
  image.rows = {{4, 5, 6}};
  image.keyed = true;
  image.keyGrey = 5;
  const Decoded d = decodeOutsideVm(test::writePng(image));
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.flags, kImageTransparent | kImageKeyColour);
  EXPECT_EQ(d.key, Vorn_rgb888To565(0x05050D));
  EXPECT_EQ(d.argb, (std::vector<uint32_t>{0xFF000400, 0x00000408, 0xFF000400}));
}

TEST(PngDecoder, PaletteTransparencyFlags) {
  struct Case {
    Bytes alphas;
    uint16_t flags;
    bool plane;
  };
  const Case cases[] = {{{0, 255}, kImageTransparent | kImageKeyColour, false},
                        {{128, 255}, kImageTransparent | kImageAlphaBlend, true},
                        {{0}, kImageTransparent | kImageKeyColour, false},
                        {{255, 255}, 0, false}};
  for (const Case& c : cases) {
    PngImage image;
    image.width = 2;
    image.height = 1;
    image.colourType = 3;
    image.palette = {0x102030, 0x405060};
    image.paletteAlphas = c.alphas;
    image.rows = {{0, 1}};
    const Decoded d = decodeOutsideVm(test::writePng(image));
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.flags, c.flags) << int(c.alphas[0]);
    EXPECT_EQ(d.alphaPlane, c.plane) << int(c.alphas[0]);
  }
}

// The rows of an 8-bit indexed image of width 2, height 1, filter byte first.
Bytes indexedRow(uint8_t a, uint8_t b) { return Bytes{0, a, b}; }

PngBuilder indexedPng(const Bytes& palette) {
  PngBuilder b;
  b.header(2, 1, 8, 3).chunk("PLTE", palette);
  return b;
}

TEST(PngDecoder, RefusedAndAcceptedStreams) {
  const Bytes palette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  const Bytes good = indexedPng(palette).imageData(indexedRow(0, 1)).end().bytes;
  ASSERT_EQ(decodeOutsideVm(good).result, 1);
  // Corrupts byte `at` of the stream.
  const auto flipped = [](Bytes b, size_t at) {
    b[at] ^= 0x01;
    return b;
  };
  const auto chunkAt = [&](const Bytes& png, const char* type) {
    size_t at = 8;
    for (const auto& c : test::pngChunks(png)) {
      if (c.first == type) return at;
      at += c.second + 12;
    }
    return size_t{0};
  };
  const size_t idat = chunkAt(good, "IDAT");
  const size_t plte = chunkAt(good, "PLTE");
  const size_t iend = chunkAt(good, "IEND");
  struct Case {
    const char* what;
    Bytes png;
    int32_t result;
  };
  const Case cases[] = {
      {"the signature and one byte", Bytes(good.begin(), good.begin() + 9), 17},
      {"no IEND", Bytes(good.begin(), good.begin() + static_cast<long>(iend)), 17},
      {"CRC of IDAT", flipped(good, idat + 8 + test::pngChunks(good)[2].second), 17},
      {"CRC of PLTE", flipped(good, plte + 8 + 6), 1},
      {"CRC of IEND", flipped(good, good.size() - 1), 1},
      {"a chunk past the end", Bytes(good.begin(), good.end() - 1), 17},
      {"IHDR after IHDR", PngBuilder().header(2, 1, 8, 0).header(2, 1, 8, 0).end().bytes, 17},
      {"IHDR of 12 bytes", PngBuilder().chunk("IHDR", Bytes(12)).end().bytes, 17},
      {"width 0", PngBuilder().header(0, 1, 8, 0).end().bytes, 17},
      {"depth 3", PngBuilder().header(1, 1, 3, 0).end().bytes, 17},
      {"indexed 16-bit", PngBuilder().header(1, 1, 16, 3).end().bytes, 17},
      {"RGB 4-bit", PngBuilder().header(1, 1, 4, 2).end().bytes, 17},
      {"colour type 5", PngBuilder().header(1, 1, 8, 5).end().bytes, 17},
      {"interlace 2", PngBuilder().header(1, 1, 8, 0, 2).end().bytes, 17},
      {"IEND before IHDR", PngBuilder().end().bytes, 17},
      {"IDAT before IHDR", PngBuilder().imageData(Bytes{0, 0}).end().bytes, 17},
      {"tRNS before IHDR", PngBuilder().chunk("tRNS", {0, 0}).end().bytes, 17},
      {"PLTE of 4 bytes", PngBuilder().header(2, 1, 8, 3).chunk("PLTE", Bytes(4)).end().bytes, 17},
      {"PLTE of 771 bytes", PngBuilder().header(2, 1, 8, 3).chunk("PLTE", Bytes(771)).end().bytes, 17},
      {"two PLTE", indexedPng(palette).chunk("PLTE", palette).imageData(indexedRow(0, 1)).end().bytes, 17},
      {"PLTE of a grey image", PngBuilder().header(1, 1, 8, 0).chunk("PLTE", palette).end().bytes, 17},
      {"PLTE after tRNS", PngBuilder().header(1, 1, 8, 2).chunk("tRNS", Bytes(6)).chunk("PLTE", palette).end().bytes, 17},
      {"tRNS of grey + alpha", PngBuilder().header(1, 1, 8, 4).chunk("tRNS", {0, 0}).end().bytes, 17},
      {"tRNS after IDAT", indexedPng(palette).imageData(indexedRow(0, 1)).chunk("tRNS", {0}).end().bytes, 17},
      {"indexed without PLTE", PngBuilder().header(2, 1, 8, 3).imageData(indexedRow(0, 1)).end().bytes, 17},
      {"IHDR then IEND", PngBuilder().header(3, 2, 8, 2).end().bytes, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeOutsideVm(c.png).result, c.result) << c.what;
  }
  // The zlib stream of one image cut into two IDAT chunks, with a tEXt chunk between them.
  const Bytes whole = indexedPng(palette).imageData(indexedRow(0, 1)).bytes;
  const uint32_t zlength = test::pngChunks(whole).back().second;
  const Bytes z(whole.end() - 4 - zlength, whole.end() - 4);
  const Bytes first(z.begin(), z.begin() + 5), second(z.begin() + 5, z.end());
  const Bytes split = indexedPng(palette).chunk("IDAT", first).chunk("IDAT", second).end().bytes;
  const Bytes interrupted = indexedPng(palette).chunk("IDAT", first).chunk("tEXt", {'a', 0, 'b'}).chunk("IDAT", second).end().bytes;
  EXPECT_EQ(decodeOutsideVm(split).result, 1);
  EXPECT_EQ(decodeOutsideVm(interrupted).result, 17);
  // An image of the header's size without image data keeps the new buffer's pixels.
  const Decoded empty = decodeOutsideVm(PngBuilder().header(3, 2, 8, 2).end().bytes);
  EXPECT_EQ(empty.width, 3u);
  EXPECT_EQ(empty.argb, std::vector<uint32_t>(6, 0xFF000000));
}

// tRNS chunks whose length does not fit their image: bounded, never read beyond.
TEST(PngDecoder, TransparencyChunksOfTheWrongLength) {
  // 300 palette alphas for a 2-entry palette: the first 256 count (entry 1 transparent).
  Bytes alphas(300, 255);
  alphas[1] = 0;
  const Decoded longChunk = decodeOutsideVm(
      indexedPng({0x10, 0x20, 0x30, 0x40, 0x50, 0x60}).chunk("tRNS", alphas).imageData(indexedRow(0, 1)).end().bytes);
  ASSERT_EQ(longChunk.result, 1);
  EXPECT_EQ(longChunk.argb, (std::vector<uint32_t>{0xFF102030, 0x00405060}));
  // Grey tRNS of 1 byte and RGB tRNS of 3 are ignored.
  const Decoded grey = decodeOutsideVm(
      PngBuilder().header(1, 1, 8, 0).chunk("tRNS", {0}).imageData(Bytes{0, 0}).end().bytes);
  ASSERT_EQ(grey.result, 1);
  EXPECT_EQ(grey.flags, 0);
  const Decoded rgb = decodeOutsideVm(
      PngBuilder().header(1, 1, 8, 2).chunk("tRNS", {0, 0, 0}).imageData(Bytes{0, 0, 0, 0}).end().bytes);
  ASSERT_EQ(rgb.result, 1);
  EXPECT_EQ(rgb.flags, 0);
  // A grey level the depth cannot hold marks nothing.
  const Decoded high = decodeOutsideVm(
      PngBuilder().header(1, 1, 4, 0).chunk("tRNS", {0, 16}).imageData(Bytes{0, 0}).end().bytes);
  EXPECT_EQ(high.flags, 0);
}

// Indices beyond the palette read as opaque black, as libpng gives them.
TEST(PngDecoder, IndicesBeyondThePalette) {
  const Bytes png = indexedPng({0x10, 0x20, 0x30}).imageData(indexedRow(0, 200)).end().bytes;
  const Decoded d = decodeOutsideVm(png);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.argb, (std::vector<uint32_t>{0xFF102030, 0xFF000000}));
  expectSameAsLibpng(png, "index beyond PLTE");
}

// An image whose DIB section cannot be had: the sink throws out of the decoder, which leaves
// nothing behind (the leak checker watches). One whose alpha plane no Java array holds is refused
// before anything is allocated.
TEST(PngDecoder, ImagesTooLargeToHold) {
  EXPECT_EQ(decodeOutsideVm(PngBuilder().header(65535, 65535, 8, 2).end().bytes).result, 18);
  EXPECT_EQ(decodeOutsideVm(PngBuilder().header(65535, 65535, 8, 6).end().bytes).result, 18);
}

// A zlib stream broken mid-image (under a correct CRC): refused, the inflate state released.
TEST(PngDecoder, BrokenImageData) {
  const Bytes rows(1 + 3 * 200, 7);
  const Bytes good = PngBuilder().header(200, 1, 8, 2).imageData(rows).end().bytes;
  const uint32_t zlength = test::pngChunks(good)[1].second;
  const Bytes z(good.begin() + 33 + 8, good.begin() + 33 + 8 + zlength);
  EXPECT_EQ(decodeOutsideVm(good).result, 1);
  Bytes badBlock = z;
  badBlock[2] = 0xFF;  // block type 3
  Bytes badCheck = z;
  badCheck.back() ^= 1;  // the Adler-32 of the data
  for (const Bytes& bad : {badBlock, badCheck}) {
    EXPECT_EQ(decodeOutsideVm(PngBuilder().header(200, 1, 8, 2).chunk("IDAT", bad).end().bytes).result, 17);
  }
}

}  // namespace
}  // namespace vorn
