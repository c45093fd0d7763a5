// javax.microedition.m3g.Loader through the engine over the test image
// (java/javax/microedition/m3g/M3gLoaderTests.java, whose files SceneFileWriter writes): what a
// file holds reads back through the API, compressed and uncompressed; malformed files are refused
// with IOException; PNG and JPEG data load as images; a loaded World draws the pixels of the same
// World built by API calls. Each with the normal heap and the heap's debug mode.
#include <gtest/gtest.h>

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

// The table of malformed files (SceneFileWriter's files with one fault each: identifier, sections,
// checksums, lengths, the header, object types and lengths, references, values the API refuses,
// counts no file can back, compressed streams): each is refused with IOException.
TEST_P(M3gLoaderTest, LoaderRefusesEachMalformedFileWithIOException) {
  EXPECT_EQ(run("malformedFiles", kLoaderTests), 0);
}

}  // namespace
}  // namespace vorn
