// Monitors in their single-thread form: enough for one Java thread, until the monitor code with
// thin locks owned by VmThreads, inflation, wait sets and hand-over replaces this file.
//
// A heap object's lock word holds the recursion count << 2 (0 unlocked). The read-only image
// objects carry 2n + 1 in their lock word; their counts live in a side table indexed by n.
#include <cstdint>
#include <vector>

#include "kernel/engine.h"
#include "kernel/exceptions.h"
#include "kernel/java_throw.h"
#include "kernel/monitors.h"

namespace vorn {

namespace {

std::vector<uint32_t>& imageLockCounts() {
  static std::vector<uint32_t> counts;
  return counts;
}

uint32_t* imageCount(uint32_t lockWord) {
  const uint32_t n = lockWord >> 1;
  auto& counts = imageLockCounts();
  if (n >= counts.size()) counts.resize(n + 1, 0);
  return &counts[n];
}

[[noreturn]] void illegalMonitorState() {
  ObjectHeader* e = engine::state().illegalMonitorState;
  if (e == nullptr) VornRT_throwByCode(kRuntimeError3);
  VornRT_throw(e);
}

}  // namespace

void VornRT_monitorEnter(ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  if (object->lockWord & 1) {
    ++*imageCount(object->lockWord);
    return;
  }
  object->lockWord += 4;
}

void VornRT_monitorExit(ObjectHeader* object) {
  if (object == nullptr) VornRT_throwNullPointer();
  if (object->lockWord & 1) {
    uint32_t* count = imageCount(object->lockWord);
    if (*count == 0) illegalMonitorState();
    --*count;
    return;
  }
  if (object->lockWord == 0) illegalMonitorState();
  object->lockWord -= 4;
}

uint32_t monitorDepth(const ObjectHeader* object) {
  if (object->lockWord & 1) return *imageCount(object->lockWord);
  return object->lockWord >> 2;
}

}  // namespace vorn
