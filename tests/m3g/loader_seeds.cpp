// Writes the seed corpus of the loader's fuzz target (fuzz_m3g_loader) into the folder named on
// the command line: the files SceneFileWriter writes for the loader tests
// (java/javax/microedition/m3g/M3gLoaderTests.java, seed), each behind the target's flags byte.
// A tool, not a test: run it when the writer or the tests' files change, e.g.
//   build/test/tests/m3g/m3g_loader_seeds tests/m3g/loader_corpus
#include <cstdio>
#include <fstream>
#include <string>

#include "kernel/java_throw.h"
#include "kernel/runtime_types.h"
#include "tests/kernel/engine_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  vorn::startVm(false);
  vorn::installRuntimeTypes(vorn::imageDictionary(), &vorn::imageNames().fields);
  vorn::runBootInitialisers();
  const vorn::MethodCode* seed = vorn::methodOf("javax/microedition/m3g/M3gLoaderTests", "seed");
  int k = 0;
  for (;; ++k) {
    const uint32_t args[1] = {static_cast<uint32_t>(k)};
    const auto* bytes = vorn::pointerFromWord<vorn::ArrayObject>(static_cast<uint32_t>(vorn::engine::callJava(seed, args)));
    if (bytes == nullptr) break;
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(k) + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->elements<uint8_t>()), bytes->length);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%d seeds written\n", k);
  vorn::uninstallRuntimeTypes();
  vorn::stopVm();
  return 0;
}
