// Fuzz target: a JAD as the builder reads it: its attributes (and the same text as a manifest's),
// the JAR it names, and the suite it describes, over a small valid JAR made once. A refusal is a
// BuildError; any other exception escaping, or a sanitizer's report, is a finding. A JAR name the
// builder takes never leads out of the JAD's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/builder/class_file.h"
#include "image/builder/suite.h"
#include "tests/image/jar_maker.h"

namespace {

std::vector<uint8_t> smallJar() {
  const std::string jar =
      imagetest::makeJar({{"META-INF/MANIFEST.MF",
                           "Manifest-Version: 1.0\r\nMIDlet-Name: Fuzz\r\nMIDlet-Vendor: Vorn\r\nMIDlet-Version: 1.0\r\n"
                           "MIDlet-1: Fuzz, /icon.png, fuzz.Fuzz\r\n\r\n"},
                          {"fuzz/Fuzz.class", "not read here", false},
                          {"icon.png", "a picture"}})
          .bytes;
  return std::vector<uint8_t>(jar.begin(), jar.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> jar = smallJar();
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    imagebuild::parseAttributes(text, "fuzz.mf", true);
  } catch (const imagebuild::BuildError&) {
  }
  try {
    const imagebuild::Attributes jad = imagebuild::parseAttributes(text, "fuzz.jad", false);
    if (const std::string* url = jad.find("MIDlet-Jar-URL")) {
      const imagebuild::JarUrl jarUrl = imagebuild::parseJarUrl(*url, "fuzz.jad");
      const std::string& file = jarUrl.file;
      if (file.empty() || file == "." || file.find("..") != std::string::npos ||
          file.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        std::abort();
    }
  } catch (const imagebuild::BuildError&) {
  }
  try {
    imagebuild::parseSuite({"fuzz.jar", "fuzz.jad"}, jar, text);
  } catch (const imagebuild::BuildError&) {
  }
  return 0;
}
