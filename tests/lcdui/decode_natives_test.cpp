// Image.createImage from data through the engine: every format decoded from an array, a slice
// and a stream gives the image the decoders give without the VM, with the normal heap and with
// the heap that collects and compacts at every allocation (so the data array moves under the
// decoders while they read it); malformed data throws IllegalArgumentException (IOException from
// a stream), data over the image budget OutOfMemoryError.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kernel/kni.h"
#include "lcdui/lcdui_services.h"
#include "lcdui/raster.h"
#include "port/vorn_properties.h"
#include "tests/lcdui/decode_harness.h"
#include "tests/lcdui/image_writers.h"
#include "tests/lcdui/lcdui_vm.h"

namespace vorn {
namespace {

using test::Bytes;
using test::runInt;
using test::runRef;

constexpr const char* kChecks = "javax/microedition/lcdui/DecodeChecks";
constexpr int kNone = 0, kIllegalArgument = 2, kOutOfMemory = 5, kIO = 6;

Bytes samplePng(int colourType, int depth, bool interlace, std::vector<uint8_t> paletteAlphas = {}) {
  std::mt19937 random(static_cast<uint32_t>(colourType * 100 + depth));
  test::PngImage image;
  image.width = 21;
  image.height = 13;
  image.colourType = colourType;
  image.depth = depth;
  image.interlace = interlace;
  if (colourType == 3) {
    for (int i = 0; i < (1 << depth); ++i) image.palette.push_back(random() & 0xFFFFFF);
    image.paletteAlphas = std::move(paletteAlphas);
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    Bytes row(test::pngRowBytes(image));
    for (uint8_t& b : row) b = static_cast<uint8_t>(random());
    image.rows.push_back(row);
  }
  return test::writePng(image);
}

Bytes sampleGif() {
  test::GifImage g;
  g.screenWidth = 30;
  g.screenHeight = 20;
  g.globalPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  g.transparentIndex = 2;
  g.frame = {2, 3, 25, 15, true, {}, {}};
  for (int i = 0; i < 25 * 15; ++i) g.frame.pixels.push_back(static_cast<uint8_t>((i * 7 / 5) % 4));
  return test::writeGif(g);
}

Bytes sampleJpeg() {
  test::JpegImage j;
  j.width = 40;
  j.height = 30;
  for (int i = 0; i < 40 * 30 * 3; ++i) j.samples.push_back(static_cast<uint8_t>(i * 13 % 256));
  return test::writeJpeg(j);
}

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> samples() {
  return {{"PNG RGBA", samplePng(6, 8, false)},
          {"PNG grey 16 interlaced", samplePng(0, 16, true)},
          {"PNG indexed, alpha plane", samplePng(3, 4, false, {0, 128, 255, 40})},
          {"PNG indexed, key colour", samplePng(3, 8, true, {255, 0, 255})},
          {"GIF", sampleGif()},
          {"WBMP", Bytes{0, 0, 11, 3, 0xA5, 0x40, 0x5A, 0x20, 0xFF, 0xE0}},
          {"JPEG", sampleJpeg()}};
}

// A new Java byte[] of the bytes: its word, for a Java argument.
uint32_t javaBytes(const Bytes& data) {
  ArrayObject* array = VornKNI_NewByteArray(static_cast<int32_t>(data.size()));
  if (array == nullptr) return 0;
  std::memcpy(array->elements<uint8_t>(), data.data(), data.size());
  return wordFromPointer(array);
}

class DecodeNatives : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { test::startLcduiVm(GetParam()); }
  void TearDown() override {
    Vorn_removeProperty("com.vorn.imagebufferlimit");
    test::stopLcduiVm();
  }
};

// The image made through the engine equals the one the decoders make without it.
TEST_P(DecodeNatives, EveryFormatFromAnArrayASliceAndAStream) {
  for (const Sample& s : samples()) {
    const test::Decoded expected = test::decodeOutsideVm(s.data);
    ASSERT_EQ(expected.result, 1) << s.name;
    for (const char* method : {"decode", "decodeSlice", "decodeStream", "decodeMoving"}) {
      SCOPED_TRACE(std::string(s.name) + " through " + method);
      ObjectHeader* image = runRef(kChecks, method, {javaBytes(s.data)});
      ASSERT_NE(image, nullptr);
      ClassObject* imageClass = VornKNI_FindClass("javax/microedition/lcdui/Image");
      const auto field = [&](const char* name) {
        return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(image) + VornKNI_FindField(imageClass, name, "I", 0));
      };
      EXPECT_EQ(field("width"), static_cast<int32_t>(expected.width));
      EXPECT_EQ(field("height"), static_cast<int32_t>(expected.height));
      ImageBuffer* buffer = Vorn_getImageBuffer(image);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(buffer->flags, expected.flags);
      EXPECT_EQ(Vorn_getImageAlpha(buffer, image) != nullptr, expected.alphaPlane);
      std::vector<uint32_t> argb(expected.argb.size());
      ASSERT_EQ(gfx_getRGB(reinterpret_cast<int32_t*>(argb.data()), static_cast<int32_t>(argb.size()), 0, buffer->width, 0,
                           0, buffer->width, buffer->height, *buffer, Vorn_getImageAlpha(buffer, image)),
                kRasterOk);
      EXPECT_TRUE(argb == expected.argb);
    }
  }
}

TEST_P(DecodeNatives, ArgumentChecks) { EXPECT_EQ(runInt(kChecks, "run"), 0); }

// Data no decoder takes: IllegalArgumentException from an array, IOException from a stream.
TEST_P(DecodeNatives, MalformedDataThrows) {
  Bytes png = samplePng(2, 8, false);
  png[png.size() - 20] ^= 0x10;  // inside the image data: its CRC fails
  const Bytes gif = sampleGif();
  Bytes frameBeyond = gif;
  frameBeyond[13 + 12 + 8 + 5] = 40;  // the frame's width reaches past the screen
  const Sample malformed[] = {
      {"PNG with a broken CRC", png},
      {"GIF frame beyond the screen", frameBeyond},
      {"GIF cut in its first sub-block", Bytes(gif.begin(), gif.begin() + 60)},
      {"WBMP short of data", Bytes{0, 0, 11, 3, 0xA5}},
      {"JPEG without an image", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0}},
      {"no format", Bytes{1, 2, 3, 4, 5, 6}},
  };
  for (const Sample& s : malformed) {
    EXPECT_EQ(runInt(kChecks, "decodeThrows", {javaBytes(s.data), 0, static_cast<uint32_t>(s.data.size())}),
              kIllegalArgument)
        << s.name;
    EXPECT_EQ(runInt(kChecks, "streamThrows", {javaBytes(s.data)}), kIO) << s.name;
  }
  // The same data decodes once it is whole again.
  EXPECT_EQ(runInt(kChecks, "decodeThrows", {javaBytes(gif), 0, static_cast<uint32_t>(gif.size())}), kNone);
}

// Over the image budget (after the collections): OutOfMemoryError from every decoder, the JPEG
// decoder's library state released on the way (the leak checker watches).
TEST_P(DecodeNatives, OverTheBudgetRunsOutOfMemory) {
  Vorn_setProperty("com.vorn.imagebufferlimit", "100");
  for (const Sample& s : samples()) {
    if (std::string(s.name) == "WBMP") continue;  // 11 x 3 fits
    EXPECT_EQ(runInt(kChecks, "decodeThrows", {javaBytes(s.data), 0, static_cast<uint32_t>(s.data.size())}), kOutOfMemory)
        << s.name;
    EXPECT_EQ(runInt(kChecks, "streamThrows", {javaBytes(s.data)}), kOutOfMemory) << s.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Heap, DecodeNatives, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
