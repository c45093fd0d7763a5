// Checks the builder's reading of bytecode against javap over a corpus: every .class file under
// the folders given (a JAR or a module's jmod extracted there first).
//
//   javap_corpus_check JAVAP FOLDER...
//
// Prints what it read and every difference; exits 1 when there is one.
#include <iostream>

#include "tests/image/javap_corpus.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: javap_corpus_check JAVAP FOLDER...\n";
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::vector<std::string> under = imagetest::classFilesUnder(argv[i]);
    files.insert(files.end(), under.begin(), under.end());
  }
  const imagetest::CorpusCheck check = imagetest::checkAgainstJavap(argv[1], files);
  for (const std::string& d : check.differences) std::cout << d << "\n";
  std::cout << check.classes << " classes, " << check.methods << " methods, " << check.instructions
            << " instructions, " << check.switches << " switches (" << check.lookupswitchesWithoutPairs
            << " lookupswitches without pairs): " << check.differences.size() << " differences\n";
  return check.differences.empty() ? 0 : 1;
}
