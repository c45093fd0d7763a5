// Writes the scene files of the loader tests (java/javax/microedition/m3g/M3gLoaderTests.java,
// written by SceneFileWriter): with "seeds FOLDER" the seed corpus of the loader's fuzz target
// (fuzz_m3g_loader), each file behind the target's flags byte; with "suite FOLDER" the resources of
// the scene demo suite (the scene the loader tests render, its texture as a PNG beside it, and files
// that refer to each other). A tool, not a test: the build writes the suite's resources, and the
// seeds are written again by hand when the writer or the tests' files change:
//   build/test/tests/m3g/m3g_scene_files seeds tests/m3g/loader_corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/java_throw.h"
#include "kernel/runtime_types.h"
#include "tests/kernel/engine_fixture.h"

namespace {

bool write(const std::filesystem::path& path, const vorn::ArrayObject* bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->elements<uint8_t>()), bytes->length);
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

vorn::ObjectHeader* call(const char* method, int k) {
  const uint32_t args[1] = {static_cast<uint32_t>(k)};
  const uint64_t result = vorn::engine::callJava(vorn::methodOf("javax/microedition/m3g/M3gLoaderTests", method), args);
  return vorn::pointerFromWord<vorn::ObjectHeader>(static_cast<uint32_t>(result));
}

// An ASCII Java string.
std::string text(const vorn::ObjectHeader* s) {
  const auto* string = reinterpret_cast<const vorn::StringObject*>(s);
  return std::string(string->chars(), string->chars() + string->count);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "seeds" && mode != "suite") {
    std::fprintf(stderr, "usage: %s seeds FOLDER | suite FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  vorn::startVm(false);
  vorn::installRuntimeTypes(vorn::imageDictionary(), &vorn::imageNames().fields);
  vorn::runBootInitialisers();
  bool ok = true;
  int k = 0;
  for (; ok; ++k) {
    if (mode == "seeds") {
      const auto* seed = reinterpret_cast<vorn::ArrayObject*>(call("seed", k));
      if (seed == nullptr) break;
      ok = write(folder / ("seed" + std::to_string(k) + ".bin"), seed);
    } else {
      const auto* entry = reinterpret_cast<vorn::ArrayObject*>(call("suiteFile", k));
      if (entry == nullptr) break;
      const uint32_t* words = entry->elements<uint32_t>();
      ok = write(folder / text(vorn::pointerFromWord<vorn::ObjectHeader>(words[0])),
                 vorn::pointerFromWord<vorn::ArrayObject>(words[1]));
    }
  }
  std::printf("%d files written\n", k);
  vorn::uninstallRuntimeTypes();
  vorn::stopVm();
  return ok ? 0 : 1;
}
