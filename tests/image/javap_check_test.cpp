// The builder reads bytecode as javap does: where each instruction starts and where each branch and
// switch goes, over every method of the classes of the project's suites. (javap_corpus_check runs
// the same check by hand over larger corpora: the JDK's modules, the JARs of a machine.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/image/jar_maker.h"
#include "tests/image/javap_corpus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vorn_program.h"

namespace {

// The class files of a JAR written under the folder.
void unpackClasses(const std::string& jar, const std::string& folder) {
  std::ifstream in(jar, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const imagetest::JarMember& m : imagetest::readMembers(bytes)) {
    if (m.name.size() <= 6 || m.name.compare(m.name.size() - 6, 6, ".class") != 0) continue;
    const std::filesystem::path path = std::filesystem::path(folder) / m.name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << m.data;
  }
}

// The legal suite's lookupswitches of 0, 1 and 2 pairs at every alignment, before their targets
// and ending their methods, and javac's; the test suite's classes of every class-file version
// (45.3 to 52), with subroutines and wide instructions; a real obfuscated game; the linkage suite.
// Each method is read alike by both, and the corpus holds what it is meant to.
TEST(Bytecode, TheLengthReaderReadsAsJavapReads) {
  testsupport::TempFolder work;
  ASSERT_FALSE(work.path().empty());
  for (const char* jar : {VORN_SUITES "/legal_suite.jar", VORN_SUITES "/test_suite.jar", VORN_SUITES "/linkage_suite.jar",
                          VORN_OBFUSCATED_SUITE}) {
    unpackClasses(jar, work.file("suites/" + std::filesystem::path(jar).stem().string()));
  }
  const std::vector<std::string> files = imagetest::classFilesUnder(work.file("suites"));
  ASSERT_GT(files.size(), 50u);

  const imagetest::CorpusCheck check = imagetest::checkAgainstJavap(VORN_JAVAP, files);
  std::string differences;
  for (const std::string& d : check.differences) differences += d + "\n";
  EXPECT_TRUE(check.differences.empty()) << differences;
  EXPECT_EQ(check.classes, files.size());
  EXPECT_GT(check.methods, 200u);
  // The legal suite's 24 assembled shapes, 8 of them without pairs, and javac's switch without a
  // case; the suite's dispatch and javac's other switches.
  EXPECT_GE(check.lookupswitchesWithoutPairs, 9u);
  EXPECT_GT(check.switches, 30u);
}

}  // namespace
