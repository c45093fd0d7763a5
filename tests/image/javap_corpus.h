// The builder's reader of bytecode (instructionLength, branchTargets) beside javap over the same
// class files: where each instruction starts and where each branch and switch goes, method by
// method. The test runs it over the project's suites; javap_corpus_check runs it by hand over any
// corpus (the JDK's modules, the JARs of a machine).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace imagetest {

struct CorpusCheck {
  size_t classes = 0, methods = 0, instructions = 0, switches = 0, lookupswitchesWithoutPairs = 0;
  // What differs, each naming the class file, the method (by its place among the methods with
  // code) and the offset; the first few hundred only.
  std::vector<std::string> differences;
};

// Reads every class file given (any class-file version: only the methods' code is read) and runs
// javap -c -p over them in batches.
CorpusCheck checkAgainstJavap(const std::string& javap, const std::vector<std::string>& classFiles);

// The .class files under a folder, sorted (module-info and package-info, which hold no code, left
// out).
std::vector<std::string> classFilesUnder(const std::string& folder);

}  // namespace imagetest
