// Loading a scene file (uncompressed and zlib-compressed) beside building the same scene by API
// calls, the reference the loader's cost is judged against: both make the same engine objects
// through the same natives, so the difference is what reading, checking and inflating the file
// costs. The scene is M3gLoaderBench's (java/javax/microedition/m3g). A benchmark, not a test:
// run m3g_loader_bench by hand from an optimised build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/runtime_types.h"
#include "tests/kernel/engine_fixture.h"

namespace {

constexpr const char* kBench = "javax/microedition/m3g/M3gLoaderBench";

// The time of one round in milliseconds; what it made is collected outside the timing.
double millis(const std::function<void()>& round) {
  const auto start = std::chrono::steady_clock::now();
  round();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  vorn::VornKNI_CollectGarbage(0);
  return took.count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// kind: "plain", "packed" or "build" runs that alone (for a profiler), else all three, their
// rounds interleaved so that a change of the machine's load falls on each alike.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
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
    const int rounds = 31;
    const std::function<void()> kinds[] = {
        [&] { load(&plain); }, [&] { load(&packed); },
        [&] { engine::callJava(methodOf(kBench, "build"), nullptr); }};
    const char* const names[] = {"plain", "packed", "build"};
    std::vector<double> ms[3];
    for (int r = 0; r < rounds; ++r) {
      for (int k = 0; k < 3; ++k) {
        if (only.empty() || only == names[k]) ms[k].push_back(millis(kinds[k]));
      }
    }
    if (!only.empty()) return 0;
    std::printf("scene of %d bytes (%d compressed); medians of %d rounds\n", plain->length, packed->length, rounds);
    std::printf("  Loader.load, uncompressed   %8.2f ms  (%.1f MB/s)\n", median(ms[0]),
                plain->length / median(ms[0]) / 1000.0);
    std::printf("  Loader.load, compressed     %8.2f ms\n", median(ms[1]));
    std::printf("  built by API calls          %8.2f ms  (reference)\n", median(ms[2]));
  } catch (const JavaThrow&) {
    std::fprintf(stderr, "the benchmark's Java code threw\n");
    return 1;
  }
  uninstallRuntimeTypes();
  stopVm();
  return 0;
}
