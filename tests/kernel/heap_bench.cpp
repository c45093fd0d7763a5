// Heap benchmark (not a test): the allocation fast path, and a full collection and compaction of
// 100,000 small objects, each beside a reference measured in the same run (the C library's malloc
// and free of the same objects, a plain copy of the live bytes). Run it from a build without
// sanitizers:
//   build/<config>/tests/kernel/heap_bench
#include "heap_fixture.h"

#include "kernel/low_memory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    // Reference: malloc of the same blocks, all freed between rounds.
    std::vector<void*> blocks(kPerRound);
    double mallocMillis = 0;
    for (int r = 0; r < kRounds; ++r) {
      const auto start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) blocks[static_cast<size_t>(i)] = std::malloc(32);
      mallocMillis += millisSince(start);
      for (void* b : blocks) std::free(b);
    }
    std::printf("  reference, malloc: %.1f ns per 32-byte block\n",
                mallocMillis * 1e6 / (double(kRounds) * kPerRound));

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
    std::printf("  reference, free() of the %d dead ones: %.2f ms\n", kObjects / 2, referenceFree(kObjects));
    std::printf("compaction of %d live objects: %.2f ms (%u moved)\n", kObjects / 2, compactMillis,
                vorn::heap::state().objectsMoved);
    std::printf("  reference, memcpy of the %d live bytes: %.2f ms\n", kObjects / 2 * 32,
                referenceCopy(kObjects / 2 * 32));

    // The same heap fully live: marking and sliding with nothing to free.
    start = Clock::now();
    vorn::heap::collect(100);
    std::printf("collection and compaction with %d live objects, nothing to free: %.2f ms\n",
                kObjects / 2, millisSince(start));
    head = nullptr;
    stopHeap();

    // Native records from the low-memory region: a working set of 1,000 records of 16 to 256
    // bytes, one freed and one made per step, beside malloc and free doing the same.
    std::printf("low-memory records: %.1f ns per free and allocation\n", recordChurn(Vorn_lowAlloc, Vorn_lowFree));
    std::printf("  reference, malloc and free: %.1f ns\n", recordChurn(std::malloc, std::free));
  }

 private:
  static double recordChurn(void* (*allocate)(size_t), void (*release)(void*)) {
    constexpr size_t kLive = 1000;
    constexpr int kSteps = 1000000;
    std::vector<void*> live(kLive);
    uint32_t random = 12345;
    auto nextSize = [&random] {
      random = random * 1664525u + 1013904223u;
      return 16 + (random >> 24);
    };
    for (void*& p : live) p = allocate(nextSize());
    const auto start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      void*& slot = live[(random >> 8) % kLive];
      release(slot);
      slot = allocate(nextSize());
      if (slot == nullptr) std::abort();
    }
    const double millis = millisSince(start);
    for (void* p : live) release(p);
    return millis * 1e6 / kSteps;
  }

  // The same list of malloc'd nodes: every second one freed by hand.
  static double referenceFree(int objects) {
    std::vector<void*> nodes(static_cast<size_t>(objects));
    for (void*& n : nodes) {
      n = std::malloc(32);
      std::memset(n, 0, 32);
    }
    const auto start = Clock::now();
    for (size_t i = 1; i < nodes.size(); i += 2) std::free(nodes[i]);
    const double millis = millisSince(start);
    for (size_t i = 0; i < nodes.size(); i += 2) std::free(nodes[i]);
    return millis;
  }

  // Moving the live bytes once, without any reference to update.
  static double referenceCopy(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    const double millis = millisSince(start);
    if (to[bytes / 2] != 1) std::abort();
    return millis;
  }
};

}  // namespace

int main() {
  Bench().run();
  return 0;
}
