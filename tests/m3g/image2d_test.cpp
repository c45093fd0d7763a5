// Image2D: stored layouts, palettes, mutable images and set, LCDUI conversion, duplication, and
// the checks of sizes and arrays.
#include <cstring>

#include "m3g/image2d.h"
#include "tests/m3g/m3g_fixture.h"

namespace vorn::m3g {
namespace {

using Image2DTest = testing::M3gTest;
using Bytes = std::vector<uint8_t>;

struct ImageDeleter {
  void operator()(Image2D* i) const { Image2D::finalize(i); }
};
using ImagePtr = std::unique_ptr<Image2D, ImageDeleter>;

Bytes stored(const Image2D& image) { return Bytes(image.pixels, image.pixels + image.pixelBlockSize()); }

TEST_F(Image2DTest, StoredTexelsOfEachFormat) {
  struct Case {
    int32_t format;
    Bytes source;  // one 2 x 1 image
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {ImageFormat::RGB, {0xFF, 0, 0, 0, 0xFF, 0}, {0x00, 0xF8, 0xE0, 0x07}},  // 0xF800, 0x07E0
      {ImageFormat::RGBA, {0xFF, 0xFF, 0xFF, 0x80, 0x12, 0x34, 0x56, 0x78}, {0xFF, 0xFF, 0x80, 0, 0xAA, 0x11, 0x78, 0}},
      {ImageFormat::ALPHA, {7, 9}, {7, 9}},
      {ImageFormat::LUMINANCE, {7, 9}, {7, 9}},
      {ImageFormat::LUMINANCE_ALPHA, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    auto source = testing::pin(c.source);
    ImagePtr image(Image2D::createPixels(c.format, 2, 1, source.get()));
    ASSERT_NE(image, nullptr) << c.format;
    EXPECT_EQ(stored(*image), c.expected) << c.format;
    EXPECT_EQ(image->isMutable, 0);
    EXPECT_EQ(image->changed, 1);
  }
}

TEST_F(Image2DTest, MutableImagesAreOpaqueWhiteAndOnlyTheyTakeSet) {
  ImagePtr image(Image2D::createMutable(ImageFormat::RGBA, 4, 4));
  EXPECT_EQ(stored(*image), Bytes(64, 0xFF));
  EXPECT_EQ(image->isMutable, 1);

  auto rgba = testing::pin(Bytes{0xFF, 0, 0, 0x40, 0, 0, 0xFF, 0x80});
  image->changed = 0;
  image->set(2, 3, 2, 1, rgba.get());
  EXPECT_EQ(image->changed, 1);
  const Bytes s = stored(*image);
  EXPECT_EQ(Bytes(s.begin() + 56, s.end()), (Bytes{0x00, 0xF8, 0x40, 0, 0x1F, 0x00, 0x80, 0}));
  EXPECT_EQ(Bytes(s.begin(), s.begin() + 56), Bytes(56, 0xFF));

  ImagePtr fixed(Image2D::createPixels(ImageFormat::RGB, 1, 1, testing::pin(Bytes{1, 2, 3}).get()));
  fixed->set(0, 0, 1, 1, testing::pin(Bytes{1, 2, 3}).get());
  EXPECT_EQ(takePending(), testing::kIllegalState);
}

TEST_F(Image2DTest, SetRefusesRectanglesOutsideTheImageAndShortArrays) {
  ImagePtr image(Image2D::createMutable(ImageFormat::RGB, 4, 4));
  auto twelve = testing::pin(Bytes(12));
  auto eleven = testing::pin(Bytes(11));
  struct Case {
    int32_t x, y, w, h;
    const PinnedArray<uint8_t>* pixels;
    std::string exception;
  };
  const std::vector<Case> cases = {
      {0, 0, 2, 2, twelve.get(), ""},  {3, 0, 2, 2, twelve.get(), testing::kIllegalArgument},
      {0, 3, 2, 2, twelve.get(), testing::kIllegalArgument}, {0, 0, 0, 2, twelve.get(), testing::kIllegalArgument},
      {0, 0, 2, 0, twelve.get(), testing::kIllegalArgument}, {-1, 0, 1, 1, twelve.get(), testing::kIllegalArgument},
      {0, 0, 2, 2, eleven.get(), testing::kIllegalArgument}, {0, 0, 2, 2, nullptr, testing::kNullPointer},
      {0x7FFFFFFF, 0, 2, 1, twelve.get(), testing::kIllegalArgument},  // x + w wraps in 32 bits
  };
  for (const Case& c : cases) {
    image->set(c.x, c.y, c.w, c.h, c.pixels);
    EXPECT_EQ(takePending(), c.exception) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST_F(Image2DTest, SmallPalettedRgbImagesAreStoredDirect) {
  Bytes palette(48);  // 16 entries
  for (int i = 0; i < 48; ++i) palette[i] = static_cast<uint8_t>(i * 5);
  Bytes indices(64 * 64);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 16);
  auto pal = testing::pin(palette);
  ImagePtr direct(Image2D::createPalette(ImageFormat::RGB, 64, 64, testing::pin(indices).get(), pal.get()));
  EXPECT_EQ(direct->paletted, 0);
  EXPECT_EQ(direct->pixelBlockSize(), 8192u);
  for (int i = 0; i < 16; ++i) {
    uint8_t texel[2];
    m3g_packRGB565(texel, palette.data() + 3 * i);
    EXPECT_EQ(direct->pixels[2 * i], texel[0]);
    EXPECT_EQ(direct->pixels[2 * i + 1], texel[1]);
  }

  indices.resize(65 * 64);
  ImagePtr paletted(Image2D::createPalette(ImageFormat::RGB, 65, 64, testing::pin(indices).get(), pal.get()));
  EXPECT_EQ(paletted->paletted, 1);
  EXPECT_EQ(paletted->pixelBlockSize(), 512u + 4160u);
  // Entries the palette did not supply are zero.
  EXPECT_EQ(Bytes(paletted->pixels + 32, paletted->pixels + 512), Bytes(480, 0));
  EXPECT_EQ(paletted->pixels[512 + 17], 1);
}

TEST_F(Image2DTest, IndicesPastTheSuppliedEntriesGiveZero) {
  auto palette = testing::pin(Bytes{10, 20, 30});  // three ImageFormat::ALPHA entries
  auto indices = testing::pin(Bytes{0, 2, 3, 255});
  ImagePtr alpha(Image2D::createPalette(ImageFormat::ALPHA, 4, 1, indices.get(), palette.get()));
  EXPECT_EQ(stored(*alpha), (Bytes{10, 30, 0, 0}));
  ImagePtr rgba(Image2D::createPalette(ImageFormat::RGBA, 4, 1, indices.get(), testing::pin(Bytes{1, 2, 3, 4}).get()));
  EXPECT_EQ(rgba->paletted, 1);  // ImageFormat::RGBA images stay paletted
  EXPECT_EQ(Bytes(rgba->pixels + 4, rgba->pixels + 1024), Bytes(1020, 0));
}

TEST_F(Image2DTest, PaletteAndSizeChecks) {
  auto indices = testing::pin(Bytes(4));
  auto palette = testing::pin(Bytes(3 * 256));
  struct Case {
    int32_t format, width, height;
    const PinnedArray<uint8_t>* indices;
    const PinnedArray<uint8_t>* palette;
    std::string exception;
  };
  auto odd = testing::pin(Bytes(7));  // not a whole number of ImageFormat::RGB entries
  auto big = testing::pin(Bytes(3 * 256 + 1));
  const std::vector<Case> cases = {
      {ImageFormat::RGB, 2, 2, indices.get(), palette.get(), ""},
      {ImageFormat::RGB, 2, 2, indices.get(), big.get(), ""},
      {ImageFormat::RGB, 2, 2, indices.get(), odd.get(), testing::kIllegalArgument},
      {ImageFormat::RGB, 3, 2, indices.get(), palette.get(), testing::kIllegalArgument},
      {ImageFormat::RGB, 2, 2, nullptr, palette.get(), testing::kNullPointer},
      {ImageFormat::RGB, 2, 2, indices.get(), nullptr, testing::kNullPointer},
      {101, 2, 2, indices.get(), palette.get(), testing::kIllegalArgument},
      {ImageFormat::RGB, 0, 2, indices.get(), palette.get(), testing::kIllegalArgument},
      {ImageFormat::RGB, 32768, 1, indices.get(), palette.get(), testing::kIllegalArgument},
  };
  for (const Case& c : cases) {
    Image2D* image = Image2D::createPalette(c.format, c.width, c.height, c.indices, c.palette);
    EXPECT_EQ(takePending(), c.exception) << c.format << " " << c.width << "x" << c.height;
    EXPECT_EQ(image == nullptr, !c.exception.empty());
    Image2D::finalize(image);
  }
  // The size check of the pixel array is made in 64 bits: 32767 x 32767 x 4 does not wrap.
  EXPECT_EQ(Image2D::createPixels(ImageFormat::RGBA, 32767, 32767, testing::pin(Bytes(16)).get()), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
  EXPECT_EQ(Image2D::createMutable(ImageFormat::RGB, 1, 40000), nullptr);
  EXPECT_EQ(takePending(), testing::kIllegalArgument);
}

TEST_F(Image2DTest, EveryAllocationFailureLeavesNothingBehind) {
  auto pixels = testing::pin(Bytes(3 * 4));
  auto palette = testing::pin(Bytes(3 * 4));
  auto indices = testing::pin(Bytes(4));
  for (int successes = 0; successes < 4; ++successes) {
    m3g_failAllocationsAfter(successes);
    Image2D* a = Image2D::createPixels(ImageFormat::RGB, 2, 2, pixels.get());
    Image2D* b = Image2D::createPalette(ImageFormat::RGB, 2, 2, indices.get(), palette.get());
    m3g_failAllocationsAfter(-1);
    const std::string pending = takePending();
    EXPECT_EQ(pending.empty(), a != nullptr && b != nullptr) << successes;
    if (!pending.empty()) {
      EXPECT_EQ(pending, testing::kOutOfMemory);
    }
    Image2D::finalize(a);
    Image2D::finalize(b);
  }
}

TEST_F(Image2DTest, DuplicatesCopyThePixelBlock) {
  ImagePtr source(Image2D::createPalette(ImageFormat::RGBA, 3, 1, testing::pin(Bytes{0, 1, 2}).get(),
                                         testing::pin(Bytes{1, 2, 3, 4, 5, 6, 7, 8}).get()));
  ImagePtr copy(Image2D::duplicate(source.get()));
  EXPECT_EQ(stored(*copy), stored(*source));
  EXPECT_NE(copy->pixels, source->pixels);
  EXPECT_EQ(copy->paletted, 1);
  ImagePtr empty(Image2D::duplicate(nullptr));
  EXPECT_EQ(empty->pixels, nullptr);
  empty->initializeMutable(ImageFormat::LUMINANCE, 2, 2);
  EXPECT_EQ(stored(*empty), Bytes(4, 0xFF));
}

// An LCDUI image of 3 x 2 RGB565 pixels with rows 8 bytes apart (odd widths are padded).
struct LcduiImage {
  uint16_t rows[2][4] = {{0xFFFF, 0xF800, 0x1234, 0xDEAD}, {0x07E0, 0x0000, 0x1234, 0xBEEF}};
  uint8_t alpha[6] = {0, 64, 128, 255, 1, 2};
  ImageSourceDescriptor keyed(uint16_t key = 0x1234) const { return {3, 2, &rows[0][0], 8, nullptr, key, kSourceKeyColor}; }
  ImageSourceDescriptor plain() const { return {3, 2, &rows[0][0], 8, nullptr, 0, kSourceOpaque}; }
  ImageSourceDescriptor withAlpha() const { return {3, 2, &rows[0][0], 8, alpha, 0, kSourceAlphaPlane}; }
};

TEST_F(Image2DTest, LcduiImagesConvertIntoEachFormat) {
  const LcduiImage lcdui;
  struct Case {
    int32_t format;
    ImageSourceDescriptor source;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {ImageFormat::LUMINANCE, lcdui.plain(), {255, 76, 62, 153, 0, 62}},
      {ImageFormat::ALPHA, lcdui.plain(), {255, 76, 62, 153, 0, 62}},
      {ImageFormat::ALPHA, lcdui.withAlpha(), {0, 64, 128, 255, 1, 2}},
      {ImageFormat::ALPHA, lcdui.keyed(), {255, 255, 0, 255, 255, 0}},
      {ImageFormat::LUMINANCE_ALPHA, lcdui.keyed(), {255, 255, 76, 255, 62, 0, 153, 255, 0, 255, 62, 0}},
      {ImageFormat::RGB, lcdui.plain(), {0xFF, 0xFF, 0x00, 0xF8, 0x34, 0x12, 0xE0, 0x07, 0, 0, 0x34, 0x12}},
      {ImageFormat::RGBA, lcdui.keyed(), {0xFF, 0xFF, 255, 0, 0x00, 0xF8, 255, 0, 0x34, 0x12, 0, 0,
                             0xE0, 0x07, 255, 0, 0, 0, 255, 0, 0x34, 0x12, 0, 0}},
      {ImageFormat::RGBA, lcdui.keyed(0x0000), {0xFF, 0xFF, 255, 0, 0x00, 0xF8, 255, 0, 0x34, 0x12, 255, 0,
                                                 0xE0, 0x07, 255, 0, 0, 0, 0, 0, 0x34, 0x12, 255, 0}},  // black key
      {ImageFormat::RGBA, lcdui.plain(), {0xFF, 0xFF, 255, 0, 0x00, 0xF8, 255, 0, 0x34, 0x12, 255, 0,
                             0xE0, 0x07, 255, 0, 0, 0, 255, 0, 0x34, 0x12, 255, 0}},
  };
  for (const Case& c : cases) {
    ImagePtr image(Image2D::createFromSource(c.format, c.source));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(stored(*image), c.expected) << c.format;
    EXPECT_EQ(image->isMutable, 0);
  }
}

}  // namespace
}  // namespace vorn::m3g
