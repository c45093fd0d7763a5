// javax.microedition.m3g.Loader through the engine over the test image
// (java/javax/microedition/m3g/M3gLoaderTests.java, whose files SceneFileWriter writes): what a
// file holds reads back through the API, compressed and uncompressed; malformed files are refused
// with IOException; PNG and JPEG data load as images; a loaded World draws the pixels of the same
// World built by API calls. Each with the normal heap and the heap's debug mode.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/m3g/image_codecs.h"
#include "tests/m3g/java_fixture.h"

namespace vorn {
namespace {

constexpr const char* kLoaderTests = "javax/microedition/m3g/M3gLoaderTests";

// Tests that build many files in Java and reach the natives only through what the others cover
// already: the normal heap alone (the debug heap's collection at every allocation makes them
// minutes long without finding more).
class M3gLoaderTest : public M3gJavaTest {};
INSTANTIATE_TEST_SUITE_P(Heap, M3gLoaderTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Normal"; });

// A file with every class (each field away from its default, shared objects, user parameters, an
// animated node, an aligned node) read back getter by getter; the roots are what nothing refers to.
TEST_P(M3gJavaTest, LoaderReadsBackEveryClassOfAnUncompressedFile) {
  EXPECT_EQ(run("fieldsUncompressed", kLoaderTests), 0);
}
TEST_P(M3gJavaTest, LoaderReadsBackEveryClassOfACompressedFile) {
  EXPECT_EQ(run("fieldsCompressed", kLoaderTests), 0);
}

// Sections of 192 KB, compressed and not, read whole (more than the inflater's pieces and the
// loader's first block of output).
TEST_P(M3gLoaderTest, LargeSectionsReadWhole) { EXPECT_EQ(run("largeSections", kLoaderTests), 0); }

// The table of malformed files (SceneFileWriter's files with one fault each: identifier, sections,
// checksums, lengths, the header, object types and lengths, references, values the API refuses,
// counts no file can back, compressed streams): each is refused with IOException.
TEST_P(M3gLoaderTest, LoaderRefusesEachMalformedFileWithIOException) {
  EXPECT_EQ(run("malformedFiles", kLoaderTests), 0);
}

// A header whose file size is a few bytes too large (too few for a section) while every section
// is whole: the file loads to the end of its data; a whole missing section is still refused (in
// the table of malformed files).
TEST_P(M3gLoaderTest, AHeaderTotalOffByLessThanASectionLoadsTheWholeSections) {
  EXPECT_EQ(run("headerTotalOffByLessThanASection", kLoaderTests), 0);
}

// A World with a textured, lit morphing mesh, a skinned mesh whose bone turns, a moving group,
// a camera, a light and a background, animated by keyframe tracks: loaded from a file (compressed
// and not) it draws exactly the pixels of the same World built by API calls, at three times.
TEST_P(M3gLoaderTest, LoadedWorldRendersTheBuiltWorldsPixels) {
  EXPECT_EQ(run("loadedWorldRendersAsBuilt", kLoaderTests), 0);
}

// External references made absolute against the name of the file that holds them; data loaded
// from a byte array has no name and follows absolute references only.
TEST_P(M3gLoaderTest, ExternalReferencesResolveAgainstTheFileThatHoldsThem) {
  EXPECT_EQ(run("referenceNames", kLoaderTests), 0);
}

// PNG and JPEG data (made by libpng and libjpeg) load as one immutable Image2D of the format the
// image's colour type gives; data that is neither a scene file nor an image, or an image that does
// not decode, is refused with IOException.
TEST_P(M3gJavaTest, LoaderTurnsPngAndJpegDataIntoImages) {
  using m3g::testing::Bytes;
  auto png = [](int colorType, int width, int height, int samplesPerPixel) {
    m3g::testing::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = colorType;
    spec.samples.assign(static_cast<size_t>(width * height * samplesPerPixel), 0x5A);
    if (colorType == 3) {
      spec.palette = {1, 2, 3, 4, 5, 6};
      spec.transAlpha = {0x80};
      spec.samples.assign(static_cast<size_t>(width * height), 1);
    }
    return m3g::testing::encodePng(spec);
  };
  auto jpeg = [](int components) {
    m3g::testing::JpegSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.components = components;
    spec.samples.assign(16 * 8 * static_cast<size_t>(components), 0x80);
    return m3g::testing::encodeJpeg(spec);
  };
  Bytes corrupt = png(2, 4, 4, 3);
  corrupt.resize(24);  // the signature and part of the header
  struct Case {
    const char* name;
    Bytes data;
    int32_t expected;
  };
  const auto image = [](int format, int width, int height) { return format << 20 | width << 10 | height; };
  const Case cases[] = {
      {"RGB PNG", png(2, 3, 2, 3), image(99, 3, 2)},
      {"RGBA PNG", png(6, 2, 5, 4), image(100, 2, 5)},
      {"gray PNG", png(0, 7, 1, 1), image(97, 7, 1)},
      {"gray and alpha PNG", png(4, 1, 3, 2), image(98, 1, 3)},
      {"palette PNG with transparency", png(3, 4, 4, 1), image(100, 4, 4)},
      {"colour JPEG", jpeg(3), image(99, 16, 8)},
      {"gray JPEG", jpeg(1), image(97, 16, 8)},
      {"PNG cut inside its header", corrupt, -1},
      {"neither", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, -1},
  };
  for (const Case& c : cases) {
    // Behind a few bytes that are not the image, to load from an offset.
    ArrayObject* array = VornKNI_NewByteArray(static_cast<int32_t>(c.data.size() + 3));
    ASSERT_NE(array, nullptr);
    std::memcpy(array->elements<uint8_t>() + 3, c.data.data(), c.data.size());
    const uint32_t args[2] = {wordFromPointer(array), 3};
    EXPECT_EQ(run("loadImage", kLoaderTests, args), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vorn
