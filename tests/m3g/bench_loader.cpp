// Loading a scene file (uncompressed and zlib-compressed) beside building the same scene by API
// calls, the reference the loader's cost is judged against: both make the same engine objects
// through the same natives, so the difference is what reading, checking and inflating the file
// costs. The scene is M3gLoaderBench's (java/javax/microedition/m3g). A benchmark, not a test:
// run m3g_loader_bench by hand from an optimised build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/runtime_types.h"
#include "tests/kernel/engine_fixture.h"

namespace {

constexpr const char* kBench = "javax/microedition/m3g/M3gLoaderBench";

// The best of several rounds, in milliseconds; what a round made is collected outside the timing.
double bestOf(int rounds, const std::function<void()>& round) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    round();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    vorn::VornKNI_CollectGarbage(0);
  }
  return best;
}

}  // namespace

int main() {
  using namespace vorn;
  startVm(false);
  installRuntimeTypes(imageDictionary(), &imageNames().fields);
  runBootInitialisers();
  NativeRootScope roots;
  ArrayObject* plain = nullptr;
  ArrayObject* packed = nullptr;
  roots.push(&plain);
  roots.push(&packed);
  try {
    const uint32_t no[1] = {0};
    const uint32_t yes[1] = {1};
    plain = pointerFromWord<ArrayObject>(static_cast<uint32_t>(engine::callJava(methodOf(kBench, "file"), no)));
    packed = pointerFromWord<ArrayObject>(static_cast<uint32_t>(engine::callJava(methodOf(kBench, "file"), yes)));
    auto load = [&](ArrayObject* const* file) {
      const uint32_t args[1] = {wordFromPointer(*file)};
      engine::callJava(methodOf(kBench, "load"), args);
    };
    const int rounds = 15;
    const double loaded = bestOf(rounds, [&] { load(&plain); });
    const double inflated = bestOf(rounds, [&] { load(&packed); });
    const double built = bestOf(rounds, [&] { engine::callJava(methodOf(kBench, "build"), nullptr); });
    std::printf("scene of %d bytes (%d compressed)\n", plain->length, packed->length);
    std::printf("  Loader.load, uncompressed   %8.2f ms  (%.1f MB/s)\n", loaded, plain->length / loaded / 1000.0);
    std::printf("  Loader.load, compressed     %8.2f ms\n", inflated);
    std::printf("  built by API calls          %8.2f ms  (reference)\n", built);
  } catch (const JavaThrow&) {
    std::fprintf(stderr, "the benchmark's Java code threw\n");
    return 1;
  }
  uninstallRuntimeTypes();
  stopVm();
  return 0;
}
