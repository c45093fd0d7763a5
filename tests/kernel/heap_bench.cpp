// Heap benchmark (not a test): the allocation fast path, and a full collection and compaction of
// 100,000 small objects. Run it from a build without sanitizers:
//   build/<config>/tests/kernel/heap_bench
#include "heap_fixture.h"

#include <chrono>
#include <cstdio>

namespace {

using vorn::ObjectHeader;
using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Bench : public vorn::testing::HeapFixture {
 public:
  void run() {
    vorn::testing::TestBlocks::defaultSize = 16 * 1024 * 1024;
    startHeap(false);
    ObjectHeader* small = nullptr;
    NativeRootScope roots;
    roots.push(&small);

    // Fast path: 32-byte objects, the heap emptied between rounds so that no slow path runs.
    constexpr int kRounds = 20;
    constexpr int kPerRound = 100000;
    double fastMillis = 0;
    for (int r = 0; r < kRounds; ++r) {
      const auto start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) small = vorn::heap::VornRT_newObject(node);
      fastMillis += millisSince(start);
      small = nullptr;
      vorn::heap::collect(100);
    }
    std::printf("fast path: %.1f ns per 32-byte object (%d allocations)\n",
                fastMillis * 1e6 / (double(kRounds) * kPerRound), kRounds * kPerRound);

    // 100,000 small objects in one list, every second one garbage: collect and compact.
    constexpr int kObjects = 100000;
    ObjectHeader* head = nullptr;
    roots.push(&head);
    ObjectHeader* tail = nullptr;
    for (int i = 0; i < kObjects; ++i) {
      ObjectHeader* n = vorn::heap::VornRT_newObject(node);
      tagOf(n) = static_cast<uint32_t>(i);
      if (i % 2 == 0) {
        if (tail == nullptr) {
          head = n;
        } else {
          field(tail, 0x0c) = n;
        }
        tail = n;
      }
    }
    tail = nullptr;
    auto start = Clock::now();
    vorn::heap::runCollector();
    const double collectMillis = millisSince(start);
    start = Clock::now();
    vorn::heap::state().compactor->run();
    const double compactMillis = millisSince(start);
    std::printf("collection of %d objects (%d live): %.2f ms\n", kObjects, kObjects / 2, collectMillis);
    std::printf("compaction of %d live objects: %.2f ms (%u moved)\n", kObjects / 2, compactMillis,
                vorn::heap::state().objectsMoved);

    // The same heap fully live: marking and sliding with nothing to free.
    start = Clock::now();
    vorn::heap::collect(100);
    std::printf("collection and compaction with %d live objects, nothing to free: %.2f ms\n",
                kObjects / 2, millisSince(start));
    head = nullptr;
    stopHeap();
  }
};

}  // namespace

int main() {
  Bench().run();
  return 0;
}
