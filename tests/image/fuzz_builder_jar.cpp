// Fuzz target: a MIDlet suite's JAR as the builder reads it: the archive, its manifest and the
// suite's checks (parseSuite), then every class entry through the class-file reader (the entries
// of an archive that is no suite too). A refusal is a BuildError; any other exception escaping,
// or a sanitizer's report, is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/builder/class_file.h"
#include "image/builder/suite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> jar(data, data + size);
  std::vector<imagebuild::JarEntry> classes;
  try {
    classes = imagebuild::parseSuite({"fuzz.jar", ""}, jar, "").classes;
  } catch (const imagebuild::BuildError&) {
    try {
      for (imagebuild::JarEntry& e : imagebuild::parseJar("fuzz.jar", jar))
        if (imagebuild::isClassEntry(e.name)) classes.push_back(std::move(e));
    } catch (const imagebuild::BuildError&) {
      return 0;
    }
  }
  for (const imagebuild::JarEntry& e : classes) {
    try {
      // parseSuite keeps its class entries packed: each is unpacked (and checked) as the loader does.
      const std::string path = "fuzz.jar!/" + e.name;
      imagebuild::parseClassFile(path, e.packed.empty() ? e.bytes : imagebuild::unpack(e.packed, path));
    } catch (const imagebuild::BuildError&) {
    }
  }
  return 0;
}
