// The WBMP decoder, the JPEG decoder against libjpeg's own decode of the same data, and the
// format sniffer in front of the decoders.
#include <gtest/gtest.h>

#include <random>

#include "lcdui/image_buffer.h"
#include "tests/lcdui/decode_harness.h"
#include "tests/lcdui/image_writers.h"

namespace vorn {
namespace {

using test::Bytes;
using test::decodeOutsideVm;
using test::Decoded;
using test::JpegImage;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFF8FCF8;

// ---- WBMP -----------------------------------------------------------------------------------------

TEST(WbmpDecoder, BitsAreWhiteAndBlack) {
  // 9 x 2: two bytes a row. Row 0: 1000 0000 1; row 1: 0111 1111 0.
  const Decoded d = decodeOutsideVm(Bytes{0, 0, 9, 2, 0x80, 0x80, 0x7F, 0x00});
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.width, 9u);
  ASSERT_EQ(d.height, 2u);
  EXPECT_EQ(d.flags, 0);
  std::vector<uint32_t> expected(18, kBlack);
  expected[0] = expected[8] = kWhite;
  for (int x = 1; x < 8; ++x) expected[9 + static_cast<size_t>(x)] = kWhite;
  EXPECT_EQ(d.argb, expected);
}

Bytes withData(Bytes header, size_t bytes) {
  header.resize(header.size() + bytes, 0x55);
  return header;
}

TEST(WbmpDecoder, HeaderAndLength) {
  struct Case {
    const char* what;
    Bytes wbmp;
    int32_t result;
  };
  const Case cases[] = {
      {"9 x 2 with 3 data bytes", Bytes{0, 0, 9, 2, 0x80, 0x80, 0x7F}, 17},
      {"type 1", Bytes{1, 0, 1, 1, 0}, 17},  // the sniffer never sends it, the decoder refuses it
      {"fixed header 1", Bytes{0, 1, 1, 1, 0}, 17},
      {"no fixed header", Bytes{0}, 17},
      {"width 200 in two bytes", withData(Bytes{0, 0, 0x81, 0x48, 1}, 25), 1},
      {"width 0", Bytes{0, 0, 0, 1}, 17},
      {"width 65536", Bytes{0, 0, 0x84, 0x80, 0x00, 1, 0}, 17},
      {"width negative as 32 bits", Bytes{0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1}, 17},
      {"height past the data's end", Bytes{0, 0, 8, 0x81}, 17},
      {"3000 zero bytes", Bytes(3000, 0), 17},
  };
  for (const Case& c : cases) {
    const Decoded d = decodeOutsideVm(c.wbmp, test::Decoder::wbmp);
    EXPECT_EQ(d.result, c.result) << c.what;
    EXPECT_EQ(test::decodedImageFaults(d), "") << c.what;
  }
  EXPECT_EQ(decodeOutsideVm(cases[4].wbmp).width, 200u);
}

// ---- JPEG -----------------------------------------------------------------------------------------

JpegImage randomJpeg(int width, int height, int components, uint32_t seed) {
  std::mt19937 random(seed);
  JpegImage j;
  j.width = width;
  j.height = height;
  j.components = components;
  j.samples.resize(static_cast<size_t>(width) * height * components);
  // Smooth gradients with noise: something a photo could be.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        const int v = (x * (3 + c) + y * (5 - c)) % 256 + static_cast<int>(random() % 24);
        j.samples[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
  return j;
}

// Our decode of the data equals libjpeg's (through RGB565), opaque.
void expectSameAsLibjpeg(const Bytes& jpeg, const std::string& what) {
  SCOPED_TRACE(what);
  int width = 0, height = 0;
  const Bytes rgb = test::libjpegRgb(jpeg, &width, &height);
  ASSERT_FALSE(rgb.empty()) << "libjpeg refused the image";
  const Decoded d = decodeOutsideVm(jpeg, test::Decoder::jpeg);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.width, static_cast<uint32_t>(width));
  ASSERT_EQ(d.height, static_cast<uint32_t>(height));
  EXPECT_EQ(d.flags, 0);
  std::vector<uint32_t> expected(d.argb.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    expected[i] = test::through565(0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
  }
  EXPECT_TRUE(d.argb == expected);
}

TEST(JpegDecoder, SameAsLibjpeg) {
  struct Case {
    const char* what;
    int width, height, components;
    bool progressive, fullChroma;
    int restart;
  };
  const Case cases[] = {
      {"baseline 4:2:0", 64, 48, 3, false, false, 0},   {"odd size", 17, 13, 3, false, false, 0},
      {"4:4:4", 33, 21, 3, false, true, 0},             {"grey", 31, 9, 1, false, false, 0},
      {"progressive", 50, 40, 3, true, false, 0},       {"restart intervals", 80, 64, 3, false, false, 1},
      {"one pixel", 1, 1, 3, false, false, 0},          {"progressive grey", 19, 23, 1, true, false, 2},
  };
  uint32_t seed = 0;
  for (const Case& c : cases) {
    JpegImage j = randomJpeg(c.width, c.height, c.components, ++seed);
    j.progressive = c.progressive;
    j.fullChroma = c.fullChroma;
    j.restartInterval = c.restart;
    expectSameAsLibjpeg(test::writeJpeg(j), c.what);
  }
}

// Data cut short still gives an image when the cut falls after the frame header: the
// end-of-image marker the source manager inserts is what libjpeg's own memory source inserts
// too, so the pixels equal libjpeg's; where libjpeg refuses the cut data, so does the decoder.
TEST(JpegDecoder, TruncatedDataAsLibjpeg) {
  JpegImage p = randomJpeg(48, 32, 3, 6);
  p.progressive = true;
  int decoded = 0;
  for (const Bytes& whole : {test::writeJpeg(randomJpeg(64, 64, 3, 5)), test::writeJpeg(p)}) {
    for (size_t keep = 3; keep < whole.size(); keep += whole.size() / 23) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
      if (test::libjpegRgb(cut).empty()) {
        EXPECT_EQ(decodeOutsideVm(cut, test::Decoder::jpeg).result, 17) << "cut to " << keep;
      } else {
        expectSameAsLibjpeg(cut, "cut to " + std::to_string(keep));
        ++decoded;
      }
    }
  }
  EXPECT_GT(decoded, 20);
}

TEST(JpegDecoder, RefusedData) {
  const Bytes good = test::writeJpeg(randomJpeg(16, 16, 3, 7));
  Bytes badPrecision = good;
  for (size_t at = 2; at + 4 < badPrecision.size(); ++at) {
    if (badPrecision[at] == 0xFF && badPrecision[at + 1] == 0xC0) {
      badPrecision[at + 4] = 7;  // the frame header's sample precision
      break;
    }
  }
  JpegImage cmyk = randomJpeg(8, 8, 4, 8);
  struct Case {
    const char* what;
    Bytes jpeg;
  };
  const Case cases[] = {
      {"7-bit samples", badPrecision},
      {"SOI only", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0x00}},
      {"header cut short", Bytes(good.begin(), good.begin() + 40)},
      {"CMYK", test::writeJpeg(cmyk)},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeOutsideVm(c.jpeg).result, 17) << c.what;
}

// A header of a size whose DIB section cannot be had: the sink throws between library calls,
// and the decompression object is destroyed on the way out (the leak checker watches).
TEST(JpegDecoder, TheSinkThrowingLeavesNothingBehind) {
  Bytes big = test::writeJpeg(randomJpeg(8, 8, 3, 9));
  // The frame header (SOF0): FF C0, length, precision, height, width.
  for (size_t at = 2; at + 9 < big.size(); ++at) {
    if (big[at] == 0xFF && big[at + 1] == 0xC0) {
      big[at + 5] = 0xFF;
      big[at + 6] = 0x00;
      big[at + 7] = 0xFF;
      big[at + 8] = 0x00;
      break;
    }
  }
  EXPECT_EQ(decodeOutsideVm(big).result, 18);
}

// ---- The sniffer ----------------------------------------------------------------------------------

TEST(ImageSniffer, RoutesBySignatureAndLength) {
  const Bytes wbmp = {0, 0, 1, 1, 0x80};
  const Bytes gifTrailerOnly = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  struct Case {
    const char* what;
    Bytes data;
    int32_t result;
  };
  const Case cases[] = {
      {"WBMP", wbmp, 1},
      {"GIF", gifTrailerOnly, 1},
      {"JPEG", test::writeJpeg(randomJpeg(4, 4, 1, 1)), 1},
      {"PNG signature alone", Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 17},
      {"GIF letters alone", Bytes{'G', 'I', 'F'}, 17},
      {"two zero bytes", Bytes{0, 0}, 17},
      {"JPEG signature and a byte", Bytes{0xFF, 0xD8, 0xFF, 0xE0}, 17},
      {"BMP", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, 17},
      {"nothing", Bytes{}, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeOutsideVm(c.data).result, c.result) << c.what;
}

}  // namespace
}  // namespace vorn
