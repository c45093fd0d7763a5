// The image sink and the image budget over the kernel and the stand-in's DIB sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lcdui/image_sink.h"
#include "lcdui/raster.h"
#include "port/vorn_properties.h"
#include "tests/lcdui/lcdui_fixture.h"
#include "tests/lcdui/lcdui_vm.h"

namespace vorn {
namespace {

using test::thrownBy;

// One image being built: its descriptor, its alpha plane and the sink, released at the end.
class SinkFixture : public test::LcduiVm {
 protected:
  void SetUp() override {
    LcduiVm::SetUp();
    Vorn_removeProperty("com.vorn.imagebufferlimit");
    dropped = 0;
  }
  void TearDown() override {
    for (auto& d : descriptors) jpl_lcdui_releaseImageBuffer(d.get());
    EXPECT_EQ(lcdui_imageBudget.used, 0u);
    Vorn_removeProperty("com.vorn.imagebufferlimit");
    LcduiVm::TearDown();
  }

  static ClassObject* outOfMemory() { return kernelClasses().outOfMemoryError; }
  static ClassObject* illegalArgument() { return kernelClasses().illegalArgumentException; }

  static void dropAlpha(ImageSink*) { ++dropped; }

  // A sink with a descriptor (and an alpha plane of width x height when asked), not yet initialised.
  ImageSink* makeSink(bool isMutable, int32_t width, int32_t height, bool withAlpha) {
    ImageSink* sink = ImageSink_create(isMutable ? 1 : 0, nullptr, dropAlpha, nullptr);
    sinks.emplace_back(sink, [](ImageSink* s) { s->destroy(s); });
    EXPECT_EQ(sink->version, 8);
    EXPECT_EQ(sink->state, sink);
    EXPECT_EQ(sink->descriptorSize(sink, width, height), kImageDescriptorSize);
    descriptors.push_back(std::make_unique<ImageBuffer>());
    sink->descriptor = descriptors.back().get();
    if (withAlpha) {
      planes.emplace_back(static_cast<size_t>(width) * static_cast<size_t>(height), 0xEE);
      sink->alpha = planes.back().data();
    }
    return sink;
  }

  // 0xAARRGGBB of every pixel.
  static std::vector<int32_t> argb(const ImageBuffer& b, const uint8_t* alpha) {
    std::vector<int32_t> out(static_cast<size_t>(b.width) * b.height);
    EXPECT_EQ(gfx_getRGB(out.data(), static_cast<int32_t>(out.size()), 0, b.width, 0, 0, b.width, b.height, b, alpha),
              kRasterOk);
    return out;
  }

  static inline int dropped = 0;
  std::vector<std::unique_ptr<ImageSink, void (*)(ImageSink*)>> sinks;
  std::vector<std::unique_ptr<ImageBuffer>> descriptors;
  std::vector<std::vector<uint8_t>> planes;
};

TEST(ImageBudget, LimitFromThePropertyValue) {
  struct Case {
    const char* text;
    uint32_t limit;
  };
  const Case cases[] = {{"4M", 4194304},  {"512K", 524288}, {"100", 100},    {"2048M", 77}, {"4G", 77},
                        {nullptr, 77},    {"", 77},         {"  12k", 12288}, {"+3m", 3145728},
                        {"-5", 77},       {"abc", 77},      {"2047M", 2047u << 20}, {"2147483647", 2147483647},
                        {"2147483648", 77}, {"99999999999999999999", 77}, {"1k2", 1024}};  // only the character after the number counts
  for (const Case& c : cases) {
    EXPECT_EQ(lcdui_parseImageBufferLimit(c.text, 77), c.limit) << (c.text ? c.text : "(null)");
  }
}

TEST_F(SinkFixture, NewMutableImagesAreWhiteAndCountedInTheBudget) {
  ImageSink* sink = makeSink(true, 5, 3, false);
  ASSERT_EQ(sink->init(sink, 5, 3), 1);
  const ImageBuffer& b = *sink->descriptor;
  EXPECT_EQ(b.flags, kImageMutable);
  EXPECT_EQ(b.stride, 12u);
  EXPECT_NE(b.bitmap, 0u);
  for (int32_t v : argb(b, nullptr)) EXPECT_EQ(static_cast<uint32_t>(v), 0xFFF8FCF8u);
  EXPECT_EQ(lcdui_imageBudget.used, 36u);
  int32_t w = 0, h = 0;
  sink->getSize(sink, &w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  jpl_lcdui_releaseImageBuffer(sink->descriptor);
  EXPECT_EQ(lcdui_imageBudget.used, 0u);
  EXPECT_EQ(b.bitmap, 0u);
}

TEST_F(SinkFixture, OverTheBudgetRunsOutOfMemoryUntilImagesAreReleased) {
  Vorn_setProperty("com.vorn.imagebufferlimit", "100");
  ImageSink* first = makeSink(false, 10, 4, false);  // 80 bytes
  ASSERT_EQ(first->init(first, 10, 4), 1);
  ImageSink* second = makeSink(false, 10, 2, false);  // 40 more: over
  EXPECT_EQ(thrownBy([&] { second->init(second, 10, 2); }), outOfMemory());
  EXPECT_EQ(second->descriptor->bitmap, 0u);
  EXPECT_EQ(lcdui_imageBudget.used, 80u);
  jpl_lcdui_releaseImageBuffer(first->descriptor);
  ImageSink* third = makeSink(false, 10, 2, false);
  EXPECT_EQ(third->init(third, 10, 2), 1);
  EXPECT_EQ(lcdui_imageBudget.used, 40u);
  // The property is read once.
  Vorn_setProperty("com.vorn.imagebufferlimit", "1M");
  ImageSink* fourth = makeSink(false, 10, 4, false);
  EXPECT_EQ(thrownBy([&] { fourth->init(fourth, 10, 4); }), outOfMemory());
  EXPECT_EQ(lcdui_imageBudget.limit, 100u);
}

TEST_F(SinkFixture, RefusedDibSectionsAndOversizedImages) {
  // More than the low region holds: the platform refuses the section.
  ImageSink* sink = makeSink(true, 65535, 600, false);
  EXPECT_EQ(thrownBy([&] { sink->init(sink, 65535, 600); }), outOfMemory());
  EXPECT_EQ(sink->descriptor->bitmap, 0u);
  EXPECT_EQ(lcdui_imageBudget.used, 0u);
  // The descriptor keeps 16 bits of each size: anything larger is refused before allocating.
  ImageSink* big = makeSink(false, 1, 1, false);
  for (const auto& [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}, std::pair{-1, 1}}) {
    EXPECT_EQ(thrownBy([&, w = w, h = h] { big->init(big, w, h); }), illegalArgument()) << w << "x" << h;
  }
  EXPECT_EQ(big->descriptor->bitmap, 0u);
  // No descriptor: the budget is checked, nothing is made.
  ImageSink* none = ImageSink_create(0, nullptr, dropAlpha, nullptr);
  EXPECT_EQ(none->init(none, 3, 3), 0);
  none->destroy(none);
}

TEST_F(SinkFixture, ArgbImagesClassifyTheirAlpha) {
  struct Case {
    std::vector<uint32_t> pixels;
    uint16_t flags;
    int drops;
  };
  const Case cases[] = {
      {{0xFF112233, 0xFF445566, 0xFFFFFFFF, 0xFF000000}, 0, 1},
      {{0xFF112233, 0x00445566, 0xFFFFFFFF, 0x00000000}, kImageTransparent, 0},
      {{0xFF112233, 0x00445566, 0x80FFFFFF, 0xFF000000}, kImageTransparent | kImageAlphaBlend, 0},
  };
  for (const Case& c : cases) {
    dropped = 0;
    ImageSink* sink = makeSink(false, 2, 2, true);
    ASSERT_EQ(sink->init(sink, 2, 2), 1);
    std::vector<int32_t> in(c.pixels.begin(), c.pixels.end());
    sink->setARGB(sink, in.data(), 2, 2, 1);
    sink->finishAlpha(sink);
    EXPECT_EQ(sink->descriptor->flags, c.flags);
    EXPECT_EQ(dropped, c.drops);
    if (c.drops == 0) {
      const auto out = argb(*sink->descriptor, sink->alpha);
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(out[i]), (c.pixels[i] & 0xFF000000u) | Vorn_rgb565To888(Vorn_rgb888To565(c.pixels[i])));
      }
    }
  }
  // Without processAlpha the image is opaque.
  ImageSink* opaque = makeSink(false, 2, 1, false);
  ASSERT_EQ(opaque->init(opaque, 2, 1), 1);
  const int32_t px[2] = {0x00123456, 0x7F654321};
  opaque->setARGB(opaque, px, 2, 1, 0);
  EXPECT_EQ(opaque->descriptor->flags, 0);
  EXPECT_EQ(static_cast<uint32_t>(argb(*opaque->descriptor, nullptr)[1]), 0xFF604020u);
}

TEST_F(SinkFixture, RowsFromRgbBytesRgb332AndPalettesWithATransparentEntry) {
  ImageSink* sink = makeSink(false, 4, 3, false);
  const uint32_t palette[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  sink->setPalette(sink, palette, 3);
  ASSERT_EQ(sink->init(sink, 4, 3), 1);
  sink->setTransparent(sink, 0x00FFFF00, 1);
  const uint8_t indexed[4] = {0, 1, 2, 1};
  sink->setRowIndexed(sink, 0, indexed);
  const uint8_t rgb[12] = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x40, 0x20};
  sink->setRow(sink, 1, rgb, nullptr, 1);
  sink->setRow(sink, 7, rgb, nullptr, 1);  // beyond the image: ignored
  // Without a palette bytes are RGB 3-3-2.
  const uint32_t none[1] = {0};
  sink->setPalette(sink, none, 0);
  const uint8_t rgb332[4] = {0xE0, 0x1C, 0x03, 0xFF};
  sink->setRowIndexed(sink, 2, rgb332);
  const auto out = argb(*sink->descriptor, nullptr);
  EXPECT_EQ(sink->descriptor->flags, kImageTransparent | kImageKeyColour);
  const uint32_t expected[12] = {0xFFF80000, 0x00F8FC00, 0xFF0000F8, 0x00F8FC00,
                                 0xFF103450, 0xFFF8FCF8, 0xFF000000, 0xFF804020,
                                 0xFFE00000, 0xFF00E000, 0xFF0000C0, 0xFFE0E0C0};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(static_cast<uint32_t>(out[i]), expected[i]) << i;
}

TEST_F(SinkFixture, AlphaRowsAndTheirFinish) {
  struct Case {
    std::vector<uint8_t> alpha;
    uint16_t flags;
    int drops;
  };
  const Case cases[] = {{{255, 255, 255, 255}, 0, 1}, {{0, 255, 0, 255}, kImageTransparent, 0},
                        {{0, 1, 255, 255}, kImageTransparent | kImageAlphaBlend, 0}};
  for (const Case& c : cases) {
    dropped = 0;
    ImageSink* sink = makeSink(false, 2, 2, true);
    ASSERT_EQ(sink->init(sink, 2, 2), 1);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    sink->setRow(sink, 0, data, c.alpha.data(), 1);
    sink->setRow(sink, 1, data, c.alpha.data() + 2, 1);
    EXPECT_EQ(sink->descriptor->flags & kImageTransparent, kImageTransparent);
    sink->finishAlpha(sink);
    EXPECT_EQ(sink->descriptor->flags, c.flags);
    EXPECT_EQ(dropped, c.drops);
  }
  // An empty plane counts as opaque.
  dropped = 0;
  ImageSink* empty = makeSink(false, 0, 0, true);
  empty->descriptor->flags = kImageTransparent;
  empty->finishAlpha(empty);
  EXPECT_EQ(empty->descriptor->flags, 0);
  EXPECT_EQ(dropped, 1);
}

TEST_F(SinkFixture, CopiesKeepPixelsAndTransparency) {
  ImageSink* source = makeSink(false, 3, 2, false);
  ASSERT_EQ(source->init(source, 3, 2), 1);
  const int32_t px[6] = {1, 2, 3, 4, 5, 6};
  source->setARGB(source, px, 3, 2, 0);
  source->setTransparent(source, 0x000000, -1);
  ImageSink* copy = makeSink(false, 3, 2, false);
  ASSERT_EQ(copy->init(copy, 3, 2), 1);
  copy->copyFrom(copy, source->descriptor);
  EXPECT_EQ(copy->descriptor->flags, kImageTransparent | kImageKeyColour);
  EXPECT_EQ(copy->descriptor->key, source->descriptor->key);
  EXPECT_EQ(argb(*copy->descriptor, nullptr), argb(*source->descriptor, nullptr));
  // Different strides copy row by row, the smaller sizes.
  ImageSink* wider = makeSink(false, 5, 1, false);
  ASSERT_EQ(wider->init(wider, 5, 1), 1);
  wider->copyFrom(wider, source->descriptor);
  EXPECT_EQ(std::memcmp(imageRow(*wider->descriptor, 0), imageRow(*source->descriptor, 0), 6), 0);
}

// A transformed copy of a semi-transparent image draws exactly like its source drawn with the
// transform.
TEST_F(SinkFixture, TransformedCopiesBlendLikeTheirSource) {
  const int32_t w = 7, h = 5;
  ImageSink* source = makeSink(false, w, h, true);
  ASSERT_EQ(source->init(source, w, h), 1);
  std::vector<int32_t> px(static_cast<size_t>(w * h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<int32_t>((i * 37 % 256) << 24 | (i * 0x01F3A7));
  source->setARGB(source, px.data(), w, h, 1);
  ASSERT_EQ(source->descriptor->flags, kImageTransparent | kImageAlphaBlend);
  for (int32_t t = 0; t < 8; ++t) {
    const bool swapped = t >= 4;
    ImageSink* copy = makeSink(false, swapped ? 4 : 5, swapped ? 5 : 4, true);
    ASSERT_EQ(copy->init(copy, swapped ? 4 : 5, swapped ? 5 : 4), 1);
    copy->copyRegion(copy, source->descriptor, source->alpha, 1, 1, 5, 4, t);
    copy->finishAlpha(copy);
    EXPECT_EQ(copy->descriptor->flags, source->descriptor->flags);
    test::TestImage viaCopy(12, 12, 0x4208), viaSource(12, 12, 0x4208);
    gfx_drawImage(viaCopy.graphics(), 2, 3, 0, *copy->descriptor, copy->alpha);
    gfx_drawRegion(viaSource.graphics(), *source->descriptor, 2, 3, 0, 1, 1, 5, 4, t, true, false, source->alpha,
                   nullptr);
    EXPECT_EQ(viaCopy.pixels(), viaSource.pixels()) << "transform " << t;
  }
}

}  // namespace
}  // namespace vorn
