// The PNG and JPEG readers against libpng's and libjpeg's own decodes, truncated and malformed
// inputs, and the decode operations of Image2D.
#include <png.h>

#include <limits>

#include "m3g/image2d.h"
#include "tests/m3g/image_codecs.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
namespace {

using testing::Bytes;
using ImageReaderTest = testing::M3gTest;

struct ImageDeleter {
  void operator()(Image2D* i) const { Image2D::finalize(i); }
};
using ImagePtr = std::unique_ptr<Image2D, ImageDeleter>;

// Decodes through the Image2D operation; null with the exception taken into *exception.
ImagePtr decode(const Bytes& data, bool png, std::string* exception, int32_t offset = 0,
                int32_t length = std::numeric_limits<int32_t>::min()) {
  ImagePtr image(Image2D::duplicate(nullptr));
  auto pinned = testing::pin(data);
  const int32_t n = length == std::numeric_limits<int32_t>::min() ? static_cast<int32_t>(data.size()) : length;
  if (png) {
    image->decodePNG(pinned.get(), offset, n);
  } else {
    image->decodeJPEG(pinned.get(), offset, n);
  }
  const char* name = m3g_takePendingException();
  *exception = name == nullptr ? "" : name;
  if (!exception->empty()) return nullptr;
  return image;
}

// The stored texel of pixel i, a paletted image's palette looked up.
Bytes texel(const Image2D& image, int64_t i) {
  const int bpp = m3g_getBytesPerPixel(image.format);
  const uint8_t* p = image.paletted ? image.pixels + kPaletteEntries * bpp + 0 : nullptr;
  const uint8_t* t = image.paletted ? image.pixels + p[i] * bpp : image.pixels + i * bpp;
  return Bytes(t, t + bpp);
}

// The texel a reference ImageFormat::RGBA pixel gives in a format.
Bytes expectedTexel(int32_t format, const uint8_t* rgba) {
  Bytes t(m3g_getBytesPerPixel(format));
  switch (format) {
    case ImageFormat::LUMINANCE:
    case ImageFormat::ALPHA:
      t[0] = format == ImageFormat::ALPHA ? rgba[3] : rgba[0];
      break;
    case ImageFormat::LUMINANCE_ALPHA:
      t = {rgba[0], rgba[3]};
      break;
    case ImageFormat::RGB:
      m3g_packRGB565(t.data(), rgba);
      break;
    case ImageFormat::RGBA:
      m3g_packRGB565A8(t.data(), rgba);
      break;
  }
  return t;
}

struct PngCase {
  std::string name;
  testing::PngSpec spec;
  int32_t format;
  bool paletted;
};

std::vector<PngCase> pngCases() {
  auto spec = [](int w, int h, int colorType, int depth, bool interlaced, size_t rowBytes, uint32_t seed) {
    testing::PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.interlaced = interlaced;
    s.samples = testing::noise(rowBytes * h, seed);
    return s;
  };
  std::vector<PngCase> cases;
  for (int depth : {1, 2, 4, 8}) {
    const size_t rowBytes = (size_t(13) * depth + 7) / 8;
    cases.push_back({"gray" + std::to_string(depth), spec(13, 7, PNG_COLOR_TYPE_GRAY, depth, false, rowBytes, depth), ImageFormat::LUMINANCE, false});
    PngCase keyed{"gray-key" + std::to_string(depth), spec(13, 7, PNG_COLOR_TYPE_GRAY, depth, false, rowBytes, depth), ImageFormat::LUMINANCE_ALPHA, false};
    keyed.spec.transGray = 1;
    cases.push_back(keyed);
    PngCase pal{"palette" + std::to_string(depth), spec(13, 7, PNG_COLOR_TYPE_PALETTE, depth, false, rowBytes, 10 + depth), ImageFormat::RGB, true};
    pal.spec.palette = testing::noise(3 * (1 << depth), 7);
    cases.push_back(pal);
    PngCase palAlpha = pal;
    palAlpha.name = "palette-trns" + std::to_string(depth);
    palAlpha.format = ImageFormat::RGBA;
    palAlpha.spec.transAlpha = {0, 128};  // entries past the second stay opaque
    cases.push_back(palAlpha);
  }
  cases.push_back({"gray16", spec(9, 5, PNG_COLOR_TYPE_GRAY, 16, false, 18, 3), ImageFormat::LUMINANCE, false});
  cases.push_back({"rgb", spec(31, 17, PNG_COLOR_TYPE_RGB, 8, false, 93, 4), ImageFormat::RGB, false});
  cases.push_back({"rgb-interlaced", spec(31, 17, PNG_COLOR_TYPE_RGB, 8, true, 93, 5), ImageFormat::RGB, false});
  cases.push_back({"rgb16", spec(9, 5, PNG_COLOR_TYPE_RGB, 16, false, 54, 6), ImageFormat::RGB, false});
  PngCase rgbKey{"rgb-key", spec(4, 2, PNG_COLOR_TYPE_RGB, 8, false, 12, 0), ImageFormat::RGBA, false};
  rgbKey.spec.samples = {1, 2, 3, 9, 9, 9, 1, 2, 3, 1, 2, 4, 0, 0, 0, 1, 2, 3, 255, 255, 255, 3, 2, 1};
  rgbKey.spec.transRgb[0] = 1, rgbKey.spec.transRgb[1] = 2, rgbKey.spec.transRgb[2] = 3;
  cases.push_back(rgbKey);
  cases.push_back({"gray-alpha", spec(11, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 22, 8), ImageFormat::LUMINANCE_ALPHA, false});
  cases.push_back({"rgba", spec(11, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 44, 9), ImageFormat::RGBA, false});
  cases.push_back({"rgba16-interlaced", spec(11, 9, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 88, 10), ImageFormat::RGBA, false});
  return cases;
}

TEST_F(ImageReaderTest, PngDecodesEqualLibpngs) {
  for (const PngCase& c : pngCases()) {
    SCOPED_TRACE(c.name);
    const Bytes png = testing::encodePng(c.spec);
    ASSERT_FALSE(png.empty());
    std::string exception;
    ImagePtr image = decode(png, true, &exception);
    ASSERT_EQ(exception, "");
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->paletted, c.paletted);
    ASSERT_EQ(image->width, c.spec.width);
    ASSERT_EQ(image->height, c.spec.height);
    int w = 0, h = 0;
    const Bytes reference = testing::referencePngRgba(png, &w, &h);
    ASSERT_EQ(reference.size(), size_t(w) * h * 4);
    const bool sixteen = c.spec.bitDepth == 16;
    for (int64_t i = 0; i < int64_t{w} * h; ++i) {
      const uint8_t* rgba = reference.data() + 4 * i;
      uint8_t fromSource[4];
      if (sixteen) {
        // libpng's simplified decode treats 16-bit data as linear light; the reader keeps the high
        // byte of each sample, which the source gives directly.
        const int channels = c.spec.colorType == PNG_COLOR_TYPE_GRAY ? 1 : c.spec.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
        const int64_t x = i % w, y = i / w;
        const uint8_t* s = c.spec.samples.data() + y * (size_t(w) * channels * 2) + x * channels * 2;
        for (int k = 0; k < 4; ++k) fromSource[k] = k < 3 ? s[2 * (channels == 1 ? 0 : k)] : (channels == 4 ? s[6] : 255);
        rgba = fromSource;
      }
      ASSERT_EQ(texel(*image, i), expectedTexel(c.format, rgba)) << "pixel " << i;
    }
  }
}

TEST_F(ImageReaderTest, PaletteTransparencyCoversOnlyItsEntries) {
  testing::PngSpec s;
  s.width = 8;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.palette = testing::noise(24, 1);
  s.transAlpha = {0, 1, 2};
  s.samples = {0, 1, 2, 3, 4, 5, 6, 7};
  std::string exception;
  ImagePtr image = decode(testing::encodePng(s), true, &exception);
  ASSERT_EQ(exception, "");
  ASSERT_EQ(image->format, ImageFormat::RGBA);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(image->pixels[4 * i + 2], i < 3 ? i : 255) << i;
}

TEST_F(ImageReaderTest, ATruncatedPngKeepsItsSizeAndTheRowsRead) {
  // 256 x 256 noise does not compress: its data spans several IDAT chunks, and a cut in the middle
  // of the stream keeps the rows of the chunks before the cut.
  testing::PngSpec s;
  s.width = 256;
  s.height = 256;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.samples = testing::noise(256 * 256, 3);
  const Bytes full = testing::encodePng(s);
  const Bytes cut(full.begin(), full.begin() + full.size() / 2);
  std::string exception;
  ImagePtr image = decode(cut, true, &exception);
  ASSERT_EQ(exception, "");
  ASSERT_EQ(image->width, 256);
  ASSERT_EQ(image->height, 256);
  EXPECT_EQ(Bytes(image->pixels, image->pixels + 256 * 16), Bytes(s.samples.begin(), s.samples.begin() + 256 * 16));
  EXPECT_EQ(Bytes(image->pixels + 256 * 200, image->pixels + 256 * 256), Bytes(256 * 56, 0));

  // Compressed data that fails at once leaves every row zero, at full size.
  Bytes garbage = full;
  for (size_t i = 41; i < 120; ++i) garbage[i] = 0x5A;
  image = decode(garbage, true, &exception);
  ASSERT_EQ(exception, "");
  EXPECT_EQ(Bytes(image->pixels, image->pixels + 256 * 256), Bytes(256 * 256, 0));
}

TEST_F(ImageReaderTest, JpegDecodesEqualLibjpegs) {
  struct Case {
    int width, height, components;
    int32_t format;
  };
  for (const Case& c : {Case{200, 150, 3, ImageFormat::RGB}, Case{97, 61, 1, ImageFormat::LUMINANCE}, Case{1, 1, 3, ImageFormat::RGB}}) {
    testing::JpegSpec s;
    s.width = c.width;
    s.height = c.height;
    s.components = c.components;
    s.samples = testing::noise(size_t(c.width) * c.height * c.components, 5);
    const Bytes jpeg = testing::encodeJpeg(s);
    if (c.width == 200) {
      ASSERT_GT(jpeg.size(), 4096u * 4);  // read through many 4096-byte windows
    }
    int w, h, n;
    const Bytes reference = testing::referenceJpeg(jpeg, &w, &h, &n);
    DecodedImage decoded;
    ASSERT_TRUE(Image2D::readJPEG(jpeg.data(), jpeg.size(), &decoded));
    EXPECT_EQ(decoded.format, c.format);
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    EXPECT_EQ(Bytes(decoded.pixels, decoded.pixels + reference.size()), reference);
    decoded.release();

    std::string exception;
    ImagePtr image = decode(jpeg, false, &exception);
    ASSERT_EQ(exception, "");
    EXPECT_EQ(image->format, c.format);
    for (int64_t i = 0; i < int64_t{w} * h; ++i) {
      const uint8_t* p = reference.data() + i * n;
      const uint8_t rgba[4] = {p[0], p[n == 3 ? 1 : 0], p[n == 3 ? 2 : 0], 255};
      ASSERT_EQ(texel(*image, i), expectedTexel(c.format, rgba)) << i;
    }
  }
}

TEST_F(ImageReaderTest, JpegsThatNeedABackingStoreFail) {
  // A progressive image keeps all its coefficients: 1600 x 1200 needs far more than 1,000,000
  // bytes, and there is no backing store.
  testing::JpegSpec s;
  s.width = 1600;
  s.height = 1200;
  s.components = 3;
  s.progressive = true;
  const Bytes jpeg = testing::encodeJpeg(s);
  int w, h, n;
  ASSERT_FALSE(testing::referenceJpeg(jpeg, &w, &h, &n).empty());
  std::string exception;
  EXPECT_EQ(decode(jpeg, false, &exception), nullptr);
  EXPECT_EQ(exception, testing::kIO);
}

TEST_F(ImageReaderTest, DecodeRangesAreCheckedAgainstTheArray) {
  testing::PngSpec s;
  s.samples = {1, 2, 3};
  Bytes padded = {0xAA, 0xBB};
  const Bytes png = testing::encodePng(s);
  padded.insert(padded.end(), png.begin(), png.end());
  std::string exception;
  ImagePtr inner = decode(padded, true, &exception, 2, static_cast<int32_t>(png.size()));
  EXPECT_EQ(exception, "");
  const int32_t size = static_cast<int32_t>(padded.size());
  for (auto [offset, length] : {std::pair{-1, 4}, {0, -1}, {3, size - 2}, {size, 1}, {0x7FFFFFFF, 2}}) {
    EXPECT_EQ(decode(padded, true, &exception, offset, length), nullptr);
    EXPECT_EQ(exception, testing::kIndexOutOfBounds) << offset << " " << length;
  }
  ImagePtr image(Image2D::duplicate(nullptr));
  image->decodePNG(nullptr, 0, 0);
  EXPECT_EQ(takePending(), testing::kIO);
}

std::vector<std::pair<std::string, Bytes>> malformedImages() {
  testing::PngSpec s;
  s.width = 16;
  s.height = 16;
  s.colorType = PNG_COLOR_TYPE_RGB;
  s.samples = testing::noise(16 * 16 * 3, 1);
  const Bytes png = testing::encodePng(s);
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.push_back({"png empty", {}});
  cases.push_back({"png signature only", Bytes(png.begin(), png.begin() + 8)});
  cases.push_back({"png cut in IHDR", Bytes(png.begin(), png.begin() + 20)});
  cases.push_back({"png header only", Bytes(png.begin(), png.begin() + 33)});
  Bytes badSignature = png;
  badSignature[1] = 'Q';
  cases.push_back({"png bad signature", badSignature});
  Bytes badCrc = png;
  badCrc[29] ^= 1;
  cases.push_back({"png IHDR crc", badCrc});
  auto withIhdr = [&](size_t at, Bytes value) {
    Bytes p = png;
    testing::patchPngChunk(&p, 8, at, value);
    return p;
  };
  cases.push_back({"png width 0", withIhdr(0, {0, 0, 0, 0})});
  cases.push_back({"png width 40000", withIhdr(0, {0, 0, 0x9C, 0x40})});
  cases.push_back({"png height 2^31", withIhdr(4, {0x80, 0, 0, 0})});
  cases.push_back({"png colour type 5", withIhdr(9, {5})});
  cases.push_back({"png bit depth 3", withIhdr(8, {3})});
  cases.push_back({"png palette without PLTE", withIhdr(9, {3})});
  testing::PngSpec wide;
  wide.width = 40000;
  cases.push_back({"png 40000 wide", testing::encodePng(wide)});

  testing::JpegSpec j;
  j.width = 64;
  j.height = 64;
  j.samples = testing::noise(64 * 64 * 3, 2);
  const Bytes jpeg = testing::encodeJpeg(j);
  cases.push_back({"jpeg empty", {}});
  cases.push_back({"jpeg SOI only", {0xFF, 0xD8}});
  cases.push_back({"jpeg not a jpeg", {0x89, 'P', 'N', 'G'}});
  cases.push_back({"jpeg cut in header", Bytes(jpeg.begin(), jpeg.begin() + 100)});
  Bytes badPrecision = jpeg;
  for (size_t i = 0; i + 4 < badPrecision.size(); ++i) {
    if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
      badPrecision[i + 4] = 7;  // the frame's sample precision
      break;
    }
  }
  cases.push_back({"jpeg bad precision", badPrecision});
  testing::JpegSpec cmyk = j;
  cmyk.components = 4;
  cmyk.samples = testing::noise(64 * 64 * 4, 3);
  cases.push_back({"jpeg cmyk", testing::encodeJpeg(cmyk)});
  testing::JpegSpec wideJpeg;
  wideJpeg.width = 40000;
  cases.push_back({"jpeg 40000 wide", testing::encodeJpeg(wideJpeg)});
  return cases;
}

TEST_F(ImageReaderTest, MalformedImagesRaiseIOException) {
  for (const auto& [name, data] : malformedImages()) {
    std::string exception;
    const bool png = name.rfind("png", 0) == 0;
    EXPECT_EQ(decode(data, png, &exception), nullptr) << name;
    EXPECT_EQ(exception, testing::kIO) << name;
  }
}

TEST_F(ImageReaderTest, EveryAllocationFailureOfADecodeLeavesNothingBehind) {
  testing::PngSpec s;
  s.width = 8;
  s.height = 8;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.palette = testing::noise(12, 2);
  s.transAlpha = {9};
  s.samples = Bytes(8 * 8);
  const Bytes png = testing::encodePng(s);
  testing::JpegSpec j;
  j.width = 8;
  j.height = 8;
  const Bytes jpeg = testing::encodeJpeg(j);
  auto pinnedPng = testing::pin(png);
  auto pinnedJpeg = testing::pin(jpeg);
  for (int successes = 0; successes < 40; ++successes) {
    ImagePtr image(Image2D::duplicate(nullptr));
    m3g_failAllocationsAfter(successes);
    image->decodePNG(pinnedPng.get(), 0, static_cast<int32_t>(png.size()));
    image->decodeJPEG(pinnedJpeg.get(), 0, static_cast<int32_t>(jpeg.size()));
    m3g_failAllocationsAfter(-1);
    const std::string pending = takePending();
    EXPECT_TRUE(pending.empty() || pending == testing::kOutOfMemory || pending == testing::kIO) << pending;
  }
}

}  // namespace
}  // namespace vorn::m3g
