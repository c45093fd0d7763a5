// The image builder run in-process: name-length encoding, refusals, determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/builder/image_builder.h"
#include "image/builder/image_model.h"
#include "tests/support/temp_folder.h"

namespace imagebuild {
namespace {

std::vector<std::string> classFilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().extension() == ".class") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

BuildOptions productPlus(const std::string& refuseSet) {
  BuildOptions o;
  o.classFiles = classFilesUnder(VORN_PRODUCT_CLASSES);
  if (!refuseSet.empty()) {
    auto more = classFilesUnder(std::string(VORN_REFUSE_CLASSES) + refuseSet);
    o.classFiles.insert(o.classFiles.end(), more.begin(), more.end());
  }
  // The product's symbol files, separated by spaces.
  std::istringstream symbols(VORN_PRODUCT_SYMBOLS);
  for (std::string file; symbols >> file;) o.symbolFiles.push_back(file);
  o.nativesList = VORN_PRODUCT_NATIVES;
  return o;
}

std::string refusal(const BuildOptions& o) {
  try {
    buildImage(o);
  } catch (const BuildError& e) {
    return e.what();
  }
  return "(built)";
}

TEST(ImageBuilderTest, NameLengthsAreWrittenInSevenBitGroups) {
  struct Case {
    uint32_t length;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{0, {0x80}},          {5, {0x85}},           {127, {0xff}},
                        {128, {0x01, 0x80}},  {200, {0x01, 0xc8}},   {16383, {0x7f, 0xff}},
                        {16384, {0x01, 0x00, 0x80}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    appendNameLength(out, c.length);
    EXPECT_EQ(out, c.bytes) << c.length;
  }
}

// Chunks filed as they are finished keep their sizes and their relocations (to chunks and to
// symbols) whatever their number, across the blocks they are kept in, and take nothing more.
TEST(ImageBuilderTest, FiledChunksKeepTheirRelocations) {
  const size_t counts[] = {1, 3, 0, 16383, 2, 40000, 5, 16384, 16385};
  Image image;
  std::vector<int> chunks;
  for (size_t n : counts) {
    const int c = image.newChunk(kPlaceCode1);
    image.put32(c, 7);
    for (size_t k = 0; k < n; ++k)
      image.putRef(c, k % 3 == 0 ? Target{-1, "sym" + std::to_string(k % 5), static_cast<uint32_t>(k)}
                                 : Target{static_cast<int>(k % 11), "", static_cast<uint32_t>(k * 7 + n)});
    chunks.push_back(c);
  }
  for (int c : chunks) image.file(c);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const size_t n = counts[i];
    EXPECT_EQ(image.size(chunks[i]), 4 + 4 * n) << n;
    const std::span<const Reloc> relocs = image.relocs(chunks[i]);
    ASSERT_EQ(relocs.size(), n);
    for (size_t k = 0; k < n; ++k) {
      const Reloc& r = relocs[k];
      ASSERT_EQ(r.at, 4 + 4 * k) << n << " " << k;
      if (k % 3 == 0) {
        ASSERT_EQ(r.chunk(), -1);
        ASSERT_EQ(image.symbolOf(r), "sym" + std::to_string(k % 5));
        ASSERT_EQ(r.addend, k);
      } else {
        ASSERT_EQ(r.chunk(), static_cast<int>(k % 11));
        ASSERT_EQ(image.symbolOf(r), "");
        ASSERT_EQ(r.addend, k * 7 + n);
      }
    }
  }
  EXPECT_THROW(image.put32(chunks[0], 0), BuildError);
}

// The header word of the name table with that label in the image's assembly.
uint32_t nameTableHeader(const BuiltImage& image, const std::string& label) {
  const std::string mark = label + ":\n\t.long ";
  const size_t at = image.assembly.find(mark);
  if (at == std::string::npos) return 0;
  return static_cast<uint32_t>(std::stoul(image.assembly.substr(at + mark.size(), 12), nullptr, 0));
}

TEST(ImageBuilderTest, ANameTableGrowsToTheNamesItHolds) {
  // Eight more packages hash into the bucket of java/lang and java/io, where a chain of the
  // product's table (eight buckets, three position bits) holds seven names: the table takes more
  // buckets and keeps its chains short. The product alone keeps its eight buckets.
  const uint32_t product = nameTableHeader(buildImage(productPlus("")), "vorn_image_package_names");
  EXPECT_EQ(product & 0xff, 0x33u);
  const uint32_t grown = nameTableHeader(buildImage(productPlus("overflow")), "vorn_image_package_names");
  EXPECT_GT(grown & 0xf, 3u);
  EXPECT_EQ((grown >> 4) & 0xf, 3u);
  EXPECT_EQ(grown >> 8, product >> 8) << "the run-time extension and the base flag stay";
}

TEST(ImageBuilderTest, RefusesANativeWithoutItsSymbol) {
  const std::string message = refusal(productPlus("native"));
  EXPECT_NE(message.find("refused/Missing.nowhere(I)I needs the symbol Missing_nowhere"), std::string::npos)
      << message;
  // Without the symbol check the same classes build.
  BuildOptions unchecked = productPlus("native");
  unchecked.checkSymbols = false;
  EXPECT_EQ(refusal(unchecked), "(built)");
}

TEST(ImageBuilderTest, NativesListLinesTakeOnlyTheStubMarkerAfterTheSymbol) {
  // The stub natives' kind in the built code is checked by the engine tests on the test image.
  const testsupport::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string list = folder.file("natives.txt");
  struct Case {
    const char* line;
    bool builds;
  };
  const Case cases[] = {{"com/vorn/io/CharConv.charConvDecode OPL_os_charConvDecode stub", true},
                        {"com/vorn/io/CharConv.charConvDecode OPL_os_charConvDecode stubs", false},
                        {"com/vorn/io/CharConv.charConvDecode OPL_os_charConvDecode stub stub", false},
                        {"com/vorn/io/CharConv.charConvDecode", false}};
  // The product's list with the decode line replaced by the case.
  std::vector<std::string> rest;
  {
    std::ifstream product(VORN_PRODUCT_NATIVES);
    for (std::string line; std::getline(product, line);) {
      if (line.rfind("com/vorn/io/CharConv.charConvDecode", 0) != 0) rest.push_back(line);
    }
  }
  for (const Case& c : cases) {
    std::FILE* f = std::fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", c.line);
    for (const std::string& line : rest) std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
    BuildOptions o = productPlus("");
    o.nativesList = list;
    const std::string message = refusal(o);
    if (c.builds) {
      EXPECT_EQ(message, "(built)") << c.line;
    } else {
      EXPECT_NE(message.find(":1: expected \"class.method[(descriptor)] symbol [stub]\""), std::string::npos)
          << c.line << ": " << message;
    }
  }
}

TEST(ImageBuilderTest, TheProductImageBuildsTheSameTwice) {
  const BuildOptions o = productPlus("");
  const BuiltImage a = buildImage(o);
  EXPECT_EQ(a, buildImage(o));
  EXPECT_NE(a.assembly.find("vorn_image:"), std::string::npos);
}

TEST(ImageBuilderTest, NativesOfOneShapeShareACaller) {
  const std::string callers = buildImage(productPlus("")).nativeCallers;
  // Each shape has one caller, whatever number of natives have it: Object.getClass and
  // Class.getName both take their receiver and return a reference.
  // Stub natives (the 3D engine's) have callers of their own, one per result type.
  std::set<std::string> shapes;
  size_t count = 0;
  for (const std::string kind : {"&vorn::callNative<", "&vorn::callStubNative<"}) {
    for (size_t at = callers.find(kind); at != std::string::npos; at = callers.find(kind, at + 1)) {
      ++count;
      EXPECT_TRUE(shapes.insert(callers.substr(at, callers.find('\n', at) - at)).second)
          << "a shape with two callers: " << callers.substr(at, callers.find('\n', at) - at);
    }
  }
  for (const char* caller : {
           "&vorn::callNative<vorn::ObjectHeader*>,",  // getClass, getName
           "&vorn::callNative<int32_t>,",              // hashCode
           "&vorn::callNative<void, int32_t, int32_t, int32_t, int32_t>,",  // drawLine, fillRect, ...
           // charConvDecode(int, byte[], int, int, char[], int, int[]) int
           "&vorn::callNative<int32_t, int32_t, vorn::ObjectHeader*, int32_t, int32_t, vorn::ObjectHeader*, "
           "int32_t, vorn::ObjectHeader*>,",
       }) {
    EXPECT_NE(callers.find(caller), std::string::npos) << caller << "\n" << callers;
  }
  EXPECT_NE(callers.find("&vorn::callStubNative<void>,"), std::string::npos) << callers;
  EXPECT_NE(callers.find("vorn_image_native_caller_count = " + std::to_string(count) + ";"), std::string::npos)
      << callers;
}

}  // namespace
}  // namespace imagebuild
