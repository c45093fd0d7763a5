// The cost of verifying suites, in an optimised build (a benchmark, not a test: run it by hand from
// build/release with VORN_TESTS=ON):
//   1. the builder making the images of the test suites over the class library (the suite of 1,000
//      classes, the test suite with every class-file version and subroutines, a second suite),
//      with the suites' verification off (the builder as it was) and on;
//   2. the verifier over the class library's own 1,000 classes as if a suite brought them,
//      type-checked with their StackMapTables and inferred with the stack maps dropped (as old
//      classes come), beside the flow analysis that the builder runs on every method anyway;
//   3. the hostile inputs of the verifier tests: what each costs until it is refused or verified.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/code_flow.h"
#include "image/builder/image_builder.h"
#include "image/builder/suite.h"
#include "tests/image/class_assembler.h"
#include "tests/image/verifier_fixtures.h"

namespace {

using namespace imagebuild;
using namespace verifytest;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const char* const kSuiteJars[] = {VORN_BIG_SUITE_JAR, VORN_TEST_SUITE_JAR, VORN_OTHER_SUITE_JAR};

std::vector<uint8_t> libraryLink() {
  std::ifstream in(VORN_LIBRARY_LINK, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The images of the three suites over the class library, as installs make them.
void buildSuites(const std::vector<uint8_t>& link, bool verify) {
  for (const char* jar : kSuiteJars) buildSuiteImage(readSuite(SuiteInput{jar, ""}), link.data(), link.size(), verify);
}

// The builder's peak memory (measured first, in a child of a parent that has built nothing yet)
// and its best wall time over five runs, with the suites' verification off and on.
struct Timed {
  double seconds[2];
  long growthMb[2];
};

Timed builder() {
  Timed t{{1e9, 1e9}, {0, 0}};
  const std::vector<uint8_t> link = libraryLink();
  for (int v = 0; v < 2; ++v) {
    t.growthMb[v] = measured([&]() {
                      buildSuites(link, v == 1);
                      return std::string();
                    }).growthMb;
  }
  for (int run = 0; run < 5; ++run) {
    for (int v = 0; v < 2; ++v) {
      const auto start = Clock::now();
      buildSuites(link, v == 1);
      t.seconds[v] = std::min(t.seconds[v], seconds(start));
    }
  }
  return t;
}

// The suites' classes verified alone, as the builder verifies them (best of five).
double suitesVerified(size_t* classCount) {
  std::vector<Assembled> suite;
  for (const char* jar : kSuiteJars)
    for (const JarEntry& e : readSuite(SuiteInput{jar, ""}).classes)
      suite.push_back(Assembled{e.name.substr(0, e.name.size() - 6), unpack(e.packed, e.name)});
  Classes classes(suite);
  *classCount = suite.size();
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    Verifier verifier(classes);
    const auto start = Clock::now();
    for (const ClassInfo* c : classes.model.loaded)
      if (c->suite >= 0) verifier.verify(*c);
    best = std::min(best, seconds(start));
  }
  return best;
}

// Verifies every class of the model that has code as a suite's would be; the classes refused.
std::vector<std::string> verifyAll(Classes& classes, double* verifySeconds, double* flowSeconds, uint64_t* codeBytes) {
  std::vector<std::string> refused;
  Verifier verifier(classes);
  auto start = Clock::now();
  for (const ClassInfo* c : classes.model.loaded) {
    try {
      verifier.verify(*c);
    } catch (const BuildError& e) {
      refused.push_back(e.what());
    }
  }
  *verifySeconds = seconds(start);
  *codeBytes = 0;
  start = Clock::now();
  for (const ClassInfo* c : classes.model.loaded) {
    for (const MemberInfo& m : c->file->methods) {
      if (!m.hasCode) continue;
      *codeBytes += m.code().code.size();
      const MethodFlow flow = analyseMethod(*c->file, m, (m.access & vorn::kAccStatic) != 0, c->name);
      FlowFrames frames(*c->file, m, flow, c->name);
      for (uint32_t i = 0; i < flow.code.size(); ++i) frames.at(i);
    }
  }
  *flowSeconds = seconds(start);
  return refused;
}

}  // namespace

int main() {
  std::printf("1. The builder making the images of three suites over the class library (1,000 classes; every "
              "class-file version and subroutines; a second suite)\n");
  const Timed t = builder();
  size_t suiteClasses = 0;
  const double verifying = suitesVerified(&suiteClasses);
  std::printf("   without verification (the reference): %.3f s, %ld MB\n", t.seconds[0], t.growthMb[0]);
  std::printf("   with verification:                    %.3f s, %ld MB (%+.1f %%)\n", t.seconds[1], t.growthMb[1],
              100.0 * (t.seconds[1] - t.seconds[0]) / t.seconds[0]);
  std::printf("   the verification of the suites' %zu classes alone: %.3f s\n", suiteClasses, verifying);

  std::printf("2. The class library's classes verified as a suite's\n");
  Classes library({});
  for (bool dropMaps : {false, true}) {
    if (dropMaps) dropStackMaps(library);
    double verifySeconds = 0, flowSeconds = 0;
    uint64_t codeBytes = 0;
    const std::vector<std::string> refused = verifyAll(library, &verifySeconds, &flowSeconds, &codeBytes);
    std::printf("   %s: %zu classes, %.1f KB of code: verified in %.3f s (%.1f MB/s), refused %zu; "
                "the flow analysis (the reference) %.3f s\n",
                dropMaps ? "inferred without stack maps" : "type-checked with StackMapTables",
                library.model.loaded.size(), static_cast<double>(codeBytes) / 1024, verifySeconds,
                static_cast<double>(codeBytes) / verifySeconds / (1 << 20), refused.size(), flowSeconds);
    for (size_t i = 0; i < refused.size() && i < 10; ++i) std::printf("     %s\n", refused[i].c_str());
  }

  std::printf("3. Hostile and heavy code, until refused or verified and analysed\n");
  struct Case {
    const char* name;
    std::vector<std::string> sources;
  };
  std::vector<Case> cases = {
      {"a frame of 65,535 locals over 65,535 bytes", {hugeFrames()}},
      {"the largest frames over 16,000 blocks", {bigFrames()}},
      {"a fan-out of subroutines 18 deep", {jsrFanOut(18)}},
      {"65,535 handlers over 1,000 calls", {handlerTable()}},
      {"a data flow that takes too long to settle", {slowToSettle(250, "Slow")}},
      {"100 methods of the largest frames", manyMethods(10, 10)},
  };
  const char* const box = ".class public v/helper/Box\n.method public static run()V\n return\n.end method\n";
  for (const Case& c : cases) {
    std::vector<Assembled> suite{assembled(box)};
    for (const std::string& s : c.sources) suite.push_back(assembled(s));
    Classes classes(suite);
    const Cost cost = measured([&]() {
      std::string said;
      for (size_t i = 1; i < suite.size(); ++i) said = verifyAndAnalyse(classes, suite[i].name);
      return said;
    });
    std::printf("   %s: %.2f s, %ld MB: %.120s\n", c.name, cost.cpuSeconds, cost.growthMb, cost.said.c_str());
  }
  std::vector<Assembled> chain;
  for (const std::string& s : interfaceChain(6000)) chain.push_back(assembled(s));
  const Cost cost = layoutCost(chain);
  std::printf("   a chain of 6,000 interfaces (with the library's loading): %.2f s, %ld MB: %s\n", cost.cpuSeconds,
              cost.growthMb, cost.said.c_str());
  return 0;
}
