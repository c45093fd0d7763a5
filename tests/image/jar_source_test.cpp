// A suite's class files kept as ranges of its JAR's file, read again (and checked against their
// size and CRC) each time the builder reads them: the image is the one built from copies, and a
// JAR whose bytes change, or cannot be read, between its checks and the build refuses the suite
// with the class and the reason, never a wrong image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/builder/image_builder.h"
#include "image/builder/suite.h"

namespace {

using imagebuild::BuildError;
using imagebuild::JarSource;

std::vector<uint8_t> fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The JAR's bytes as its file gives them again: faithfully, with one byte of every range changed,
// or not at all.
class TestSource : public JarSource {
 public:
  enum Mode { kFaithful, kChanged, kUnreadable };
  TestSource(const std::vector<uint8_t>& jar, Mode mode) : jar_(jar), mode_(mode) {}
  bool read(uint64_t at, size_t count, uint8_t* out) const override {
    ++reads;
    if (mode_ == kUnreadable || at + count > jar_.size()) return false;
    std::memcpy(out, jar_.data() + at, count);
    if (mode_ == kChanged && count > 0) out[count / 2] ^= 0x10;
    return true;
  }
  mutable int reads = 0;

 private:
  const std::vector<uint8_t>& jar_;
  Mode mode_;
};

TEST(JarSource, ClassFilesReadAgainFromTheJarBuildTheSameImageOrRefuseTheSuite) {
  const std::vector<uint8_t> jar = fileBytes(VORN_TEST_SUITE_JAR);
  const std::vector<uint8_t> link = fileBytes(VORN_LIBRARY_LINK);
  ASSERT_FALSE(jar.empty());
  ASSERT_FALSE(link.empty());
  const imagebuild::SuiteInput input{"suite.jar", ""};
  const std::vector<uint8_t> expected =
      imagebuild::buildSuiteImage(imagebuild::parseSuite(input, jar, ""), link.data(), link.size()).image;
  ASSERT_FALSE(expected.empty());

  struct Case {
    TestSource::Mode mode;
    const char* what;
    std::vector<std::string> reasons;  // one of them follows the class's path; none: it builds
  };
  const Case cases[] = {
      {TestSource::kFaithful, "read faithfully", {}},
      {TestSource::kChanged, "changed since it was checked", {" fails its CRC check", " does not inflate to its size of "}},
      {TestSource::kUnreadable, "unreadable", {" cannot be read again"}},
  };
  for (const Case& c : cases) {
    // The archive is checked whole over the bytes read first; only the classes are read again.
    const TestSource source(jar, c.mode);
    imagebuild::Suite suite = imagebuild::parseSuite(input, jar, "", &source);
    ASSERT_EQ(source.reads, 0) << c.what;
    ASSERT_FALSE(suite.classes.empty());
    std::string refused;
    std::vector<uint8_t> image;
    try {
      image = imagebuild::buildSuiteImage(std::move(suite), link.data(), link.size()).image;
    } catch (const BuildError& e) {
      refused = e.what();
    }
    EXPECT_GT(source.reads, 0) << c.what;
    if (c.reasons.empty()) {
      EXPECT_EQ(refused, "") << c.what;
      EXPECT_TRUE(image == expected) << c.what;
      continue;
    }
    EXPECT_TRUE(image.empty()) << c.what;
    EXPECT_EQ(refused.rfind("suite.jar!/", 0), 0u) << c.what << ": " << refused;
    bool named = false;
    for (const std::string& reason : c.reasons) named = named || refused.find(".class" + reason) != std::string::npos;
    EXPECT_TRUE(named) << c.what << ": " << refused;
  }
}

}  // namespace
